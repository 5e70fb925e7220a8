// `vistrel-sim run`: the firmware image from reset on the emulated board, the
// simulated module on its link.
#pragma once

#include <string>

#include "board_file.h"
#include "expectations.h"
#include "pin_drive.h"
#include "profile_outputs.h"
#include "rig/part.h"
#include "screen.h"
#include "serial_options.h"

namespace vistrel::cli {

struct RunSettings {
  std::string image;
  std::string vcd;        // empty: no waveform file
  std::string frames;     // empty: frame log on standard output only
  std::string flash_out;  // empty: the flash as the run left it is not written
  double until_ms = 60'000;
  double quiet_ms = 2'000;
  board::Picoseconds run_for = 0;       // above 0: run this long, and pass if the checks hold
  std::vector<PinDrive> drives;         // inputs driven from outside
  std::vector<rig::PartRequest> parts;  // parts on the chip's buses
  bool no_crystal = false;
  bool no_module = false;
  bool exact = false;
  bool lockstep = false;  // the own core, each instruction checked against Unicorn
  std::string link;  // "SCL=PA5,SDA=PA6,BUSY=PA7"; empty: the pins the image's record names
  bool report_ignored_writes = false;
  double hse_startup_us = 1'000;  // the crystal's start-up time
  std::string ram = "pattern";    // RAM at power-on: "pattern" or "zero"
  std::string engine = "core";    // what executes the firmware: "core" or "unicorn"
  int gdb_port = -1;              // the GDB server's port; -1: none, 0: any free one
  int web_port = -1;              // the web page's port; -1: none, 0: any free one
  std::string gdb_address = "127.0.0.1";
  std::string web_address = "127.0.0.1";
  double gdb_timeout_s = -1;    // host seconds a debugger may take to come or to speak; -1: for ever
  bool live = false;            // the screen redrawn as frames arrive, paced to emulated time
  double speed = 1;             // of a live run: emulated time per host time; infinity: no pacing
  bool end_process = false;     // the process ends with the run, its outputs written: no tear-down
  bool can_no_ack = false;      // --can-no-ack: no other node on the CAN bus acknowledges
  std::string can_log;          // --can: every frame on the CAN bus, as a candump log
  std::string can_in;           // --can-in: a candump log the other node sends
  ScreenSettings screen;
  ExpectSettings expect;
  SerialSettings serial;
  std::string board_file;                  // --board; empty: vistrel-board.yaml beside the image, if there is one
  std::vector<rig::PinPart> pin_parts;     // the board file's, and the LED on PC13
  std::optional<SerialTerminal> terminal;  // the board file's serial terminal
  std::string scenario;  // empty: the run goes by its stop rules, not by a scenario's steps
  ProfileSettings profile;
};

// Process exit statuses of the commands.
inline constexpr int kExitClean = 0;
inline constexpr int kExitFault = 1;     // a firmware fault, a link fault, or a frame the module refused
inline constexpr int kExitBadInput = 2;  // an unreadable image, waveform or file, or a bad option
inline constexpr int kExitNotIdle = 3;   // the run stopped before the firmware reached its idle loop (or --run-for)
inline constexpr int kExitCheck = 4;     // a check of --expect-png, --expect-text, --fail-text, --expect-serial,
                                         // --fail-serial or --stack-margin failed, or a step of --scenario

int run_command(const RunSettings& settings);

}  // namespace vistrel::cli
