// vistrel-sim: runs the firmware on the emulated board and shows what crosses
// the link.
#include <CLI/CLI.hpp>
#include <iostream>

#include "run_command.h"

int main(int argc, char** argv) {
  CLI::App app{"Runs firmware for the display module on an emulated STM32F103C8 and decodes the link."};
  app.require_subcommand(1);

  vistrel::cli::RunSettings run;
  CLI::App* run_cmd = app.add_subcommand("run", "run IMAGE.elf from reset and print each decoded frame");
  run_cmd->add_option("image", run.image, "firmware image (ELF)")->required();
  run_cmd->add_option("--vcd", run.vcd, "write the clock, data and BUSY lines as a VCD file");
  run_cmd->add_option("--frames", run.frames, "write the frame log to this file too");
  run_cmd->add_option("--until", run.until_ms, "stop at this emulated time, in ms")->check(CLI::PositiveNumber);
  run_cmd->add_option("--quiet", run.quiet_ms, "stop once no line has changed for this long, in ms")
      ->check(CLI::PositiveNumber);
  run_cmd->add_flag("--no-crystal", run.no_crystal, "the crystal never starts: the clock stays on HSI");

  CLI11_PARSE(app, argc, argv);

  try {
    if (run_cmd->parsed()) return vistrel::cli::run_command(run);
  } catch (const std::exception& error) {
    std::cerr << "vistrel-sim: " << error.what() << '\n';
    return 2;
  }
  return 0;
}
