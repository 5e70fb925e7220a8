// vistrel-sim: runs the firmware on the emulated board with the simulated
// display module on its link, or decodes a recorded waveform of the link, and
// shows what crossed it and what the screen shows.
#include <CLI/CLI.hpp>
#include <iostream>

#include "decode_command.h"
#include "run_command.h"

namespace {

void add_screen_options(CLI::App* command, vistrel::cli::ScreenSettings& screen) {
  command->add_option("--png", screen.png, "write the panel as a PNG file");
  command->add_option("--scale", screen.scale, "image pixels per dot of the PNG")->check(CLI::Range(1, 32));
  command->add_option("--bitmaps", screen.bitmaps, "load the module's stored bitmaps from N.png / N.pbm files");
  command->add_option("--timing", screen.timing,
                      "the module's BUSY time table, e.g. glyph=200us,dot=2us (keys: boot, frame, glyph, dot, "
                      "bitmap_dot, clear)");
  command->add_option("--fonts", screen.fonts, "directory of the X11 bitmap fonts");
}

}  // namespace

int main(int argc, char** argv) try {
  CLI::App app{"Runs firmware for the display module on an emulated STM32F103C8, or decodes a recorded link."};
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
  add_screen_options(run_cmd, run.screen);

  vistrel::cli::DecodeSettings decode;
  CLI::App* decode_cmd = app.add_subcommand("decode", "decode a recorded waveform FILE.vcd and render it");
  decode_cmd->add_option("vcd", decode.vcd, "value change dump of the link")->required();
  decode_cmd->add_option("--clock", decode.signals.clock, "name of the clock signal (default: SCL, CLK, ...)");
  decode_cmd->add_option("--data", decode.signals.data, "name of the data signal (default: SDA, DAT, ...)");
  decode_cmd->add_option("--busy", decode.signals.busy, "name of the BUSY signal (default: BUSY, if present)");
  decode_cmd->add_option("--frames", decode.frames, "write the frame log to this file too");
  decode_cmd->add_option("--half-period", decode.half_period_us, "shortest clock phase allowed, in us")
      ->check(CLI::PositiveNumber);
  add_screen_options(decode_cmd, decode.screen);

  CLI11_PARSE(app, argc, argv);

  if (run_cmd->parsed()) return vistrel::cli::run_command(run);
  if (decode_cmd->parsed()) return vistrel::cli::decode_command(decode);
  return 0;
} catch (const std::exception& error) {
  std::cerr << "vistrel-sim: " << error.what() << '\n';
  return 2;
}
