// Debugging the firmware on the emulated board: gdb-multiarch in batch mode
// against `vistrel-sim run --gdb`, a raw client of the protocol, and the
// board's debugger side on its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>

#include "gdb/debug_session.h"
#include "gdb/disassembly.h"
#include "support/command.h"
#include "support/outside_tools.h"
#include "support/test_rig.h"

namespace vistrel {
namespace {

using board::Board;
using board::Picoseconds;
using board::SysTick;
using test::RawClient;
using test::SimUnderDebugger;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every "emulated time N ms" that `monitor time` printed, in picoseconds.
std::vector<std::uint64_t> monitor_times(const std::string& output) {
  std::vector<std::uint64_t> times;
  const std::regex time("emulated time ([0-9]+)\\.([0-9]{9}) ms");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), time); it != std::sregex_iterator(); ++it)
    times.push_back(std::stoull((*it)[1]) * board::kPicosPerMilli + std::stoull((*it)[2]));
  return times;
}

TEST(GdbSession, ReadsTheArgumentsOfBrightnessAndTheDelayFactorsByName) {
  REQUIRE_TOOL("gdb-multiarch");
  SimUnderDebugger sim(VISTREL_ELF);
  ASSERT_NE(sim.port(), 0) << sim.output();
  const std::string out =
      test::run_gdb(sim.port(), {"break brightness", "continue", "printf \"address=%d n=%d\\n\", $r0, $r1", "finish",
                                 "printf \"fac_us=%d fac_ms=%d\\n\", fac_us, fac_ms", "detach"});
  EXPECT_TRUE(contains(out, "Breakpoint 1, brightness")) << out;
  EXPECT_TRUE(contains(out, "address=0 n=255")) << out;
  EXPECT_TRUE(contains(out, "fac_us=9 fac_ms=9000")) << out;
  EXPECT_EQ(sim.wait(), 0) << sim.output();
}

TEST(GdbSession, AWatchpointOnFacUsStopsInDelayInit) {
  REQUIRE_TOOL("gdb-multiarch");
  SimUnderDebugger sim(VISTREL_ELF);
  ASSERT_NE(sim.port(), 0) << sim.output();
  const std::string out = test::run_gdb(sim.port(), {"break main", "continue", "watch fac_us", "continue",
                                                     "info symbol $pc", "printf \"fac_us=%d\\n\", fac_us", "detach"});
  EXPECT_TRUE(contains(out, "Hardware watchpoint 2: fac_us")) << out;
  EXPECT_TRUE(contains(out, "Delay_Init + ")) << out;
  EXPECT_TRUE(contains(out, "fac_us=9")) << out;
  EXPECT_EQ(sim.wait(), 0) << sim.output();
}

// In a handler GDB shows the system registers and unwinds the exception
// frame, through EXC_RETURN, to the code the interrupt came in.
TEST(GdbSession, ABacktraceFromAnInterruptHandlerReachesTheInterruptedCode) {
  REQUIRE_TOOL("gdb-multiarch");
  const std::string tick = std::string(VISTREL_FIRMWARE_DIR) + "/Exceptions_tick.elf";
  SimUnderDebugger sim(tick);
  ASSERT_NE(sim.port(), 0) << sim.output();
  const std::string out = test::run_gdb(
      sim.port(),
      {"break SysTick_Handler", "continue", "bt", "printf \"ipsr=%d control=%d\\n\", $xpsr & 0x1ff, $control",
       "printf \"lr=0x%x msp_is_sp=%d\\n\", $lr, $msp == $sp", "finish", "continue", "stepi 5",
       "printf \"after the return: ipsr=%d t=%d\\n\", $xpsr & 0x1ff, ($xpsr >> 24) & 1", "delete", "detach"},
      tick);
  EXPECT_TRUE(contains(out, "Breakpoint 1, SysTick_Handler")) << out;
  EXPECT_TRUE(contains(out, "<signal handler called>")) << out;
  EXPECT_TRUE(contains(out, " in __WFI () at")) << out;  // the core header's, inlined into the delay
  EXPECT_TRUE(contains(out, "delay_ticks (n=10) at")) << out;
  EXPECT_TRUE(contains(out, "main () at")) << out;
  EXPECT_TRUE(contains(out, "ipsr=15 control=0")) << out;
  EXPECT_TRUE(contains(out, "lr=0xfffffff9 msp_is_sp=1")) << out;
  // finish returns to the interrupted WFI of the delay
  EXPECT_TRUE(contains(out, "__STATIC_FORCEINLINE void __WFI(void)")) << out;
  // stepping the handler's five instructions steps over its return, into the interrupted code
  EXPECT_TRUE(contains(out, "after the return: ipsr=0 t=1")) << out;
  EXPECT_EQ(sim.wait(), 0) << sim.output();
}

// A watchpoint reports on the instruction right after the access, as GDB
// shows a precise watchpoint: the old and new value of a write, the value
// of a read, in the function that made the access.
struct WatchCase {
  const char* name;
  std::vector<std::string> commands;  // up to the stop
  std::vector<std::string> said;
  const char* function;  // where the access was made
  const char* access;    // the mnemonic of the instruction before the PC
};

TEST(GdbSession, AWatchpointStopsOnTheInstructionAfterTheAccess) {
  REQUIRE_TOOL("gdb-multiarch");
  const test::Disassembly disassembly(VISTREL_ELF);
  const std::vector<WatchCase> cases = {
      {"the start-up zeroes fac_ms", {"watch fac_ms", "continue"}, {"Old value = ", "New value = 0"}, "Reset_Handler",
       "str"},
      {"Delay_Init sets fac_ms",
       {"watch fac_ms", "continue", "continue"},
       {"Old value = 0", "New value = 9000"},
       "Delay_Init",
       "str"},
      {"Delay_us reads fac_us", {"break main", "continue", "rwatch fac_us", "continue"}, {"Value = 9"},
       "Delay_us", "ldr"},
  };
  for (const WatchCase& watch : cases) {
    SimUnderDebugger sim(VISTREL_ELF);
    ASSERT_NE(sim.port(), 0) << sim.output();
    std::vector<std::string> commands = watch.commands;
    commands.insert(commands.end(), {"printf \"pc=%x\\n\", $pc", "detach"});
    const std::string out = test::run_gdb(sim.port(), commands);
    for (const std::string& said : watch.said) EXPECT_TRUE(contains(out, said)) << watch.name << ": " << out;
    EXPECT_FALSE(contains(out, "SIGTRAP")) << watch.name << ": " << out;
    std::smatch pc;
    ASSERT_TRUE(std::regex_search(out, pc, std::regex("pc=([0-9a-f]+)"))) << out;
    const auto& instructions = disassembly.instructions();
    const auto at = instructions.find(static_cast<std::uint32_t>(std::stoul(pc[1], nullptr, 16)));
    ASSERT_TRUE(at != instructions.end() && at != instructions.begin()) << watch.name << ": pc=" << pc[1];
    const auto& before = std::prev(at)->second;
    EXPECT_EQ(before.function, watch.function) << watch.name;
    EXPECT_EQ(before.text.rfind(watch.access, 0), 0u) << watch.name << ": " << before.text;
    EXPECT_EQ(sim.wait(), 0) << sim.output();
  }
}

// Stepping through the link code: `next` over the bit's two branches and
// `finish` out of I2C_Send stop where GDB expects, never with a signal;
// `finish` on the instruction after the call.
TEST(GdbSession, NextAndFinishThroughI2cSendStopWhereGdbExpects) {
  REQUIRE_TOOL("gdb-multiarch");
  const std::uint32_t after_call = test::Disassembly(VISTREL_ELF).after_call("open_frame(unsigned char)", "I2C_Send");
  ASSERT_NE(after_call, 0u);
  for (const char* options : {"", "--exact"}) {
    SimUnderDebugger sim(std::string(VISTREL_ELF) + " " + options);
    ASSERT_NE(sim.port(), 0) << sim.output();
    const std::string out =
        test::run_gdb(sim.port(), {"break I2C_Send", "continue", "next", "next", "next", "next", "next", "next",
                                   "next", "next", "finish", "printf \"pc=%x\\n\", $pc", "detach"});
    EXPECT_FALSE(contains(out, "SIGTRAP")) << options << out;
    EXPECT_TRUE(contains(out, "44\t    I2C_Clock();")) << "next goes line by line: " << out;
    char pc[32];
    std::snprintf(pc, sizeof pc, "pc=%x\n", after_call);
    EXPECT_TRUE(contains(out, pc)) << options << out;
    EXPECT_EQ(sim.wait(), 0) << sim.output();
  }
}

TEST(GdbSession, StepiMovesThePcToTheNextInstruction) {
  REQUIRE_TOOL("gdb-multiarch");
  SimUnderDebugger sim(VISTREL_ELF);
  ASSERT_NE(sim.port(), 0) << sim.output();
  const std::string out = test::run_gdb(
      sim.port(), {"break Delay_Init", "continue", "x/2i $pc", "stepi", "printf \"pc=0x%x\\n\", $pc", "detach"});
  // the line after "=> ADDR <...>:" of x/2i starts with the next instruction's address
  std::smatch next, pc;
  ASSERT_TRUE(std::regex_search(out, next, std::regex("=> 0x[0-9a-f]+ <[^\n]*\n\\s+0x([0-9a-f]+) <"))) << out;
  ASSERT_TRUE(std::regex_search(out, pc, std::regex("pc=0x([0-9a-f]+)"))) << out;
  EXPECT_EQ(pc[1], next[1]) << out;
  EXPECT_EQ(sim.wait(), 0) << sim.output();
}

TEST(GdbSession, MonitorTimeAdvancesOnlyWhileTheCoreRuns) {
  REQUIRE_TOOL("gdb-multiarch");
  SimUnderDebugger sim(VISTREL_ELF);
  ASSERT_NE(sim.port(), 0) << sim.output();
  const std::string out = test::run_gdb(
      sim.port(), {"monitor time", "x/x 0xE000E018", "monitor time", "stepi", "monitor time", "break brightness",
                   "continue", "monitor time", "info registers", "monitor time", "detach"});
  const std::vector<std::uint64_t> t = monitor_times(out);
  ASSERT_EQ(t.size(), 5u) << out;
  EXPECT_EQ(t[0], 0u) << "the core waits at the reset vector";
  EXPECT_EQ(t[1], t[0]) << "a halted core reads the same time";
  EXPECT_GT(t[2], t[1]) << "stepi runs one instruction";
  EXPECT_GT(t[3], t[2] + board::millis(1000)) << "brightness comes after the one second of idle link";
  EXPECT_EQ(t[4], t[3]) << out;
  EXPECT_EQ(sim.wait(), 0) << sim.output();
}

TEST(GdbSession, MonitorResetStartsTheBoardAndTheModuleFromPowerOn) {
  REQUIRE_TOOL("gdb-multiarch");
  const std::filesystem::path& dir = test::process_directory("gdb_reset");
  const std::string reset_frames = (dir / "reset_frames.txt").string();
  const std::string plain_frames = (dir / "plain_frames.txt").string();
  SimUnderDebugger sim(std::string(VISTREL_ELF) + " --frames " + reset_frames);
  ASSERT_NE(sim.port(), 0) << sim.output();
  const std::string out = test::run_gdb(
      sim.port(), {"break print_string_16_xy", "continue", "monitor frames", "monitor reset", "monitor time",
                   "monitor frames", "flushregs", "info symbol $pc", "delete", "continue", "detach"});
  EXPECT_TRUE(contains(out, "00 13 FF")) << "brightness had been sent: " << out;
  EXPECT_TRUE(contains(out, "no frames decoded yet")) << out;
  EXPECT_EQ(monitor_times(out), std::vector<std::uint64_t>{0}) << out;
  EXPECT_TRUE(contains(out, "Reset_Handler in section .text")) << out;
  EXPECT_TRUE(contains(out, "the firmware is idle")) << out;
  EXPECT_EQ(sim.wait(), 0) << sim.output();
  // the frame log is the one of the run from the reset on
  const test::CommandResult plain = test::run_sim(std::string("run ") + VISTREL_ELF + " --frames " + plain_frames);
  ASSERT_EQ(plain.status, 0) << plain.output;
  EXPECT_EQ(read_file(reset_frames), read_file(plain_frames));
}

struct TraceCase {
  const char* name;
  const char* options;
};

class GdbTrace : public testing::TestWithParam<TraceCase> {};

// Stops at breakpoints, a step, a watchpoint and a load of the image change
// nothing on the link: the debugged run writes the files of the plain one.
TEST_P(GdbTrace, ContinuingToTheEndGivesTheTraceOfARunWithoutTheDebugger) {
  REQUIRE_TOOL("gdb-multiarch");
  const std::string dir = (test::process_directory("gdb_trace") / GetParam().name).string();
  std::filesystem::create_directories(dir);
  const auto outputs = [&](const std::string& run) {
    return " --frames " + dir + "/" + run + ".txt --vcd " + dir + "/" + run + ".vcd --png " + dir + "/" + run +
           ".png " + GetParam().options;
  };
  // the run without the debugger goes on beside the debugged one
  std::future<test::CommandResult> plain_run = std::async(
      std::launch::async, [&] { return test::run_sim(std::string("run ") + VISTREL_ELF + outputs("plain")); });

  SimUnderDebugger sim(VISTREL_ELF + outputs("debugged"));
  ASSERT_NE(sim.port(), 0) << sim.output();
  const std::string out =
      test::run_gdb(sim.port(), {"load", "break print_string_16_xy", "continue", "stepi", "continue", "rwatch fac_us",
                                 "continue", "delete", "continue", "detach"});
  EXPECT_TRUE(contains(out, "Breakpoint 1, print_string_16_xy")) << out;
  EXPECT_TRUE(contains(out, "Hardware read watchpoint 2: fac_us")) << out;
  EXPECT_TRUE(contains(out, "the firmware is idle")) << out;
  EXPECT_EQ(sim.wait(), 0) << sim.output();
  const test::CommandResult plain = plain_run.get();
  ASSERT_EQ(plain.status, 0) << plain.output;
  for (const char* file : {".txt", ".vcd", ".png"})
    EXPECT_TRUE(read_file(dir + "/debugged" + file) == read_file(dir + "/plain" + file)) << file;
}

INSTANTIATE_TEST_SUITE_P(Modes, GdbTrace, testing::Values(TraceCase{"FastForward", ""}, TraceCase{"Exact", "--exact"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Exchange {
  const char* what;
  std::string sent;
  std::string answer;  // every byte that comes back
};

// In the order sent: the client stays in ack mode until it asks otherwise.
const std::vector<Exchange> kExchanges = {
    {"bad checksum", "$g#00", "-"},
    {"checksum not hex", "$g#zz", "-"},
    {"noise between packets", std::string("garbage\0\xff", 9), ""},
    {"unknown packet", RawClient::packet("qNoSuchThing"), "+" + RawClient::packet("")},
    {"malformed memory read", RawClient::packet("mzz,4"), "+" + RawClient::packet("E01")},
    {"memory nothing answers for", RawClient::packet("m30000000,4"), "+" + RawClient::packet("E02")},
    {"memory write of the wrong length", RawClient::packet("M20000000,4:00"), "+" + RawClient::packet("E01")},
    {"register out of range", RawClient::packet("p99"), "+" + RawClient::packet("E02")},
    {"unknown point kind", RawClient::packet("Z9,0,0"), "+" + RawClient::packet("")},
    {"malformed resume", RawClient::packet("vCont;x"), "+" + RawClient::packet("E01")},
    {"oversized packet", RawClient::packet(std::string(0x5000, 'A')), "+" + RawClient::packet("E01")},
    {"memory write", RawClient::packet("M20000000,4:deadbeef"), "+" + RawClient::packet("OK")},
    {"memory read", RawClient::packet("m20000000,4"), "+" + RawClient::packet("deadbeef")},
    {"no-ack mode", RawClient::packet("QStartNoAckMode"), "+" + RawClient::packet("OK")},
    {"no ack after it", RawClient::packet("qC"), RawClient::packet("QC1")},
};

TEST(GdbProtocol, AnswersWhatTheProtocolSaysAndTheRunGoesOnWhenTheDebuggerGoesMidRun) {
  SimUnderDebugger sim(std::string(VISTREL_ELF) + " --exact");
  ASSERT_NE(sim.port(), 0) << sim.output();
  RawClient client(sim.port());
  for (const Exchange& exchange : kExchanges) {
    client.send(exchange.sent);
    EXPECT_EQ(client.receive(exchange.answer.size()), exchange.answer) << exchange.what;
  }
  client.send(RawClient::packet("c"));
  client.close();
  EXPECT_EQ(sim.wait(), 0) << sim.output();
  EXPECT_TRUE(contains(sim.output(), "6 frames, 126 bytes")) << sim.output();
}

TEST(GdbProtocol, CtrlCHaltsTheRunningCoreAndKillEndsTheRunThere) {
  // no module: the firmware waits for BUSY for as long as the run lasts
  SimUnderDebugger sim(std::string(VISTREL_ELF) + " --no-module --quiet 86400000 --until 86400000");
  ASSERT_NE(sim.port(), 0) << sim.output();
  RawClient client(sim.port());
  client.send(RawClient::packet("c"));
  EXPECT_EQ(client.receive(1), "+");
  client.send("\x03");
  EXPECT_EQ(client.reply(), "T02thread:1;");
  client.send(RawClient::packet("?"));
  EXPECT_EQ(client.reply(), "T02thread:1;");
  client.send(RawClient::packet("k"));
  EXPECT_EQ(sim.wait(), 3) << sim.output();
  EXPECT_TRUE(contains(sim.output(), "the debugger halted the core")) << sim.output();
}

TEST(GdbProtocol, AFirmwareFaultStopsWithSigsegvAndItsText) {
  SimUnderDebugger sim(VISTREL_ELF);
  ASSERT_NE(sim.port(), 0) << sim.output();
  RawClient client(sim.port());
  client.send(RawClient::packet("Pf=00000030"));  // PC 0x30000000: nothing is mapped there
  EXPECT_EQ(client.reply(), "OK");
  client.send(RawClient::packet("c"));
  EXPECT_EQ(client.reply(), "T0bthread:1;");
  EXPECT_TRUE(contains(client.console(), "CFSR IBUSERR), taken at 0x30000000")) << client.console();
  client.send(RawClient::packet("D"));
  EXPECT_EQ(client.reply(), "OK");
  EXPECT_EQ(sim.wait(), 1) << sim.output();
  EXPECT_TRUE(contains(sim.output(), "firmware fault")) << sim.output();
}

// A check that fails ends the run where it would end without the debugger:
// the same frames, waveform and end, however the debugger goes on.
TEST(GdbProtocol, AFailedCheckEndsTheRunAsWithoutTheDebugger) {
  const std::filesystem::path dir = test::process_directory("vistrel-gdb-check");
  auto options = [&](const std::string& name) {
    return std::string(VISTREL_ELF) + " --fail-text '8*16' --frames " + (dir / (name + ".txt")).string() + " --vcd " +
           (dir / (name + ".vcd")).string();
  };
  const test::CommandResult plain = test::run_sim("run " + options("plain"));
  ASSERT_EQ(plain.status, 4) << plain.errors;
  SimUnderDebugger sim(options("debugged"));
  ASSERT_NE(sim.port(), 0) << sim.output();
  RawClient client(sim.port());
  for (const char* resume : {"c", "c", "s"}) {
    client.send(RawClient::packet(resume));
    EXPECT_EQ(client.reply(), "T05thread:1;") << resume;
  }
  EXPECT_TRUE(contains(client.console(), "the run has ended at ")) << client.console();
  EXPECT_TRUE(contains(client.console(), "--fail-text '8*16' was drawn by the frame at ")) << client.console();
  client.send(RawClient::packet("D"));
  EXPECT_EQ(client.reply(), "OK");
  EXPECT_EQ(sim.wait(), 4) << sim.output();
  auto end = [](const std::string& errors) {
    const std::size_t from = errors.find(" frames, ");
    return errors.substr(from, errors.find('\n', from) - from);
  };
  EXPECT_EQ(end(sim.output()), end(plain.errors));
  EXPECT_EQ(read_file((dir / "debugged.vcd").string()), read_file((dir / "plain.vcd").string()));
  EXPECT_EQ(read_file((dir / "debugged.txt").string()), read_file((dir / "plain.txt").string()));
}

// A connection that goes without a word leaves the core at the reset vector
// for the next; once a debugger that spoke has gone, the run goes on, and
// another may connect to it.
TEST(GdbProtocol, ANewDebuggerMayConnectOnceTheOneBeforeHasGone) {
  // no module: the firmware waits for BUSY for as long as the run lasts
  SimUnderDebugger sim(std::string(VISTREL_ELF) + " --no-module --quiet 86400000 --until 86400000");
  ASSERT_NE(sim.port(), 0) << sim.output();
  RawClient(sim.port()).close();
  {
    RawClient second(sim.port());
    second.send(RawClient::packet("?"));
    EXPECT_EQ(second.reply(), "T05thread:1;");
    second.send(RawClient::packet("c"));
    EXPECT_EQ(second.receive(1), "+");
  }
  RawClient third(sim.port());
  third.send(RawClient::packet("?"));
  EXPECT_EQ(third.reply(), "T02thread:1;");  // halted where the run had come to
  third.send(RawClient::packet("k"));
  EXPECT_EQ(sim.wait(), 3) << sim.output();
}

// A debugger that says nothing for --gdb-timeout, while the core waits for
// it, is let go, and the run goes on to its end as without it.
TEST(GdbProtocol, ADebuggerSilentForTheTimeoutIsLetGo) {
  SimUnderDebugger sim(std::string(VISTREL_ELF) + " --gdb-timeout 0.3");
  ASSERT_NE(sim.port(), 0) << sim.output();
  RawClient client(sim.port());
  client.send(RawClient::packet("?"));
  EXPECT_EQ(client.reply(), "T05thread:1;");
  EXPECT_EQ(sim.wait(), 0) << sim.output();
  EXPECT_TRUE(contains(sim.output(), "the debugger said nothing for 0.3 s: the run goes on without it"))
      << sim.output();
  EXPECT_TRUE(contains(sim.output(), "6 frames, 126 bytes")) << sim.output();
}

// What the debugger writes is its own: a write the chip ignores is listed as
// the debugger's, and a PC written after the run's end is not where it ended.
TEST(GdbProtocol, TheDebuggersWritesAreNotTheFirmwares) {
  SimUnderDebugger sim(std::string(VISTREL_ELF) + " --report-ignored-writes");
  ASSERT_NE(sim.port(), 0) << sim.output();
  RawClient client(sim.port());
  client.send(RawClient::packet("M4001080c,4:01000000"));  // GPIOA ODR, its clock still off
  EXPECT_EQ(client.reply(), "OK");
  client.send(RawClient::packet("c"));
  EXPECT_EQ(client.reply(), "T05thread:1;");
  client.send(RawClient::packet("Pf=00000008"));
  EXPECT_EQ(client.reply(), "OK");
  client.send(RawClient::packet("D"));
  EXPECT_EQ(client.reply(), "OK");
  EXPECT_EQ(sim.wait(), 0) << sim.output();
  EXPECT_TRUE(contains(sim.output(), "ignored write at 0.000 ms, by the debugger: 0x00000001 to GPIOA"))
      << sim.output();
  EXPECT_FALSE(contains(sim.output(), "0xFFFFFFFF")) << sim.output();
  EXPECT_FALSE(contains(sim.output(), "g_vectors")) << sim.output();
}

// SIGINT or SIGTERM while the server waits leaves no temporary beside an output.
TEST(GdbProtocol, ASignalWhileWaitingLeavesNoTemporaries) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::filesystem::path dir = test::process_directory("vistrel-gdb-signal") / std::to_string(signal);
    std::filesystem::create_directories(dir);
    SimUnderDebugger sim(std::string(VISTREL_ELF) + " --frames " + (dir / "frames.txt").string() + " --vcd " +
                         (dir / "link.vcd").string() + " --png " + (dir / "screen.png").string());
    ASSERT_NE(sim.port(), 0) << sim.output();
    sim.signal(signal);
    EXPECT_EQ(sim.wait(), -1) << sim.output();  // ended by the signal
    EXPECT_TRUE(std::filesystem::is_empty(dir));
  }
}

struct BadServerOption {
  const char* options;
  const char* message;
};

TEST(GdbServerOptions, AnAddressOrPortItCannotListenOnIsBadInput) {
  for (const BadServerOption& bad : {BadServerOption{"--gdb 0 --gdb-address 256.1.1.1", "cannot listen on 256.1.1.1:0"},
                                     BadServerOption{"--gdb-address 127.0.0.1", "--gdb-address requires --gdb"},
                                     BadServerOption{"--gdb 70000", "'70000' is not a whole number"}}) {
    const test::CommandResult result = test::run_sim(std::string("run ") + VISTREL_ELF + " " + bad.options);
    EXPECT_EQ(result.status, 2) << bad.options;
    EXPECT_TRUE(contains(result.errors, bad.message)) << result.errors;
  }
}

// An address beyond loopback is warned of; with no debugger by --gdb-timeout
// the run goes on to its end as without one.
TEST(GdbServerOptions, AnAddressBeyondLoopbackIsWarnedOf) {
  const struct {
    const char* address;
    const char* shown;
    bool warned;
  } cases[] = {{"127.0.0.1", "127.0.0.1:", false},
               {"0.0.0.0", "0.0.0.0:", true},
               {"::", "[::]:", true},
               {"::1", "[::1]:", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const test::CommandResult result =
        test::run_sim(std::string("run ") + VISTREL_ELF + " --gdb 0 --gdb-address " + c.address + " --gdb-timeout 0.1");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(contains(result.errors, std::string("waiting for GDB on ") + c.shown)) << result.errors;
    EXPECT_EQ(contains(result.errors, "beyond this machine: whoever reaches it can drive the board"), c.warned)
        << result.errors;
    EXPECT_TRUE(contains(result.errors, "no debugger came in 0.1 s: the run goes on without one")) << result.errors;
    EXPECT_TRUE(contains(result.errors, "6 frames, 126 bytes")) << result.errors;
  }
}

// The board's debugger side, without a debugger.

TEST(BoardDebugger, ReadsSysTickCtrlWithoutClearingCountflag) {
  test::TestRig rig;
  Board& board = rig.board();
  board.debug_write(Board::kSysTickBase + SysTick::LOAD, 10);
  board.debug_write(Board::kSysTickBase + SysTick::CTRL, SysTick::ENABLE | SysTick::CLKSOURCE);
  board.idle_until(board.now() + board::micros(10));
  const auto peek = [&] {
    const std::vector<std::uint8_t> bytes = board.debug_read(Board::kSysTickBase + SysTick::CTRL, 4);
    EXPECT_EQ(bytes.size(), 4u);
    return bytes.size() < 4 ? 0u
                            : bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  };
  EXPECT_TRUE(peek() & SysTick::COUNTFLAG);
  EXPECT_TRUE(peek() & SysTick::COUNTFLAG) << "a debugger's read leaves COUNTFLAG set";
  EXPECT_TRUE(*board.systick().read(SysTick::CTRL) & SysTick::COUNTFLAG);
  EXPECT_FALSE(peek() & SysTick::COUNTFLAG) << "the core's read clears it";
}

// Fast-forward never skips across a halt: a breakpoint in a delay's polling
// loop stops at each iteration, one loop period apart, and the run still
// ends on the cycle of a run with no breakpoint.
// The core stays in the Thumb state whatever the debugger writes to the PC.
TEST(BoardDebugger, AnEvenPcKeepsTheThumbState) {
  const board::ElfImage image = board::ElfImage::load(VISTREL_ELF);
  Board board(image);
  board.set_debug_register(15, Board::kFlashBase + 0x100);
  EXPECT_EQ(board.debug_register(15), Board::kFlashBase + 0x100);
  EXPECT_NE(board.debug_register(16) & (1u << 24), 0u) << "xPSR.T";
}

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A debugger that sets and removes a breakpoint again and again while the
// core is halted costs no memory, and the breakpoint still stops the core.
TEST(BoardDebugger, ABreakpointSetAndRemovedAgainAndAgainHoldsNoMemory) {
  const board::ElfImage image = board::ElfImage::load(VISTREL_ELF);
  rig::Rig rig(image);
  Board& board = rig.board();
  const std::uint32_t address = image.symbol("count_down(unsigned long)")->address;
  const std::size_t before = resident_bytes();
  for (int i = 0; i < 50'000; ++i) {
    ASSERT_TRUE(board.set_breakpoint(address));
    board.clear_breakpoint(address);
  }
  EXPECT_LT(resident_bytes(), before + (4u << 20));
  ASSERT_TRUE(board.set_breakpoint(address));
  EXPECT_EQ(rig.run(board::millis(5000), board::millis(2000)), rig::RunEnd::Halted);
  EXPECT_EQ(board.pc(), address & ~1u);
}

TEST(BoardDebugger, ABreakpointInAPollingLoopStopsAtEveryIteration) {
  const board::ElfImage image = board::ElfImage::load(VISTREL_ELF);
  const Picoseconds until = board::millis(5000), quiet = board::millis(2000);
  rig::Rig plain(image);
  ASSERT_EQ(plain.run(until, quiet), rig::RunEnd::Idle);

  rig::Rig rig(image);
  Board& board = rig.board();
  ASSERT_TRUE(board.set_breakpoint(image.symbol("count_down(unsigned long)")->address));
  ASSERT_EQ(rig.run(until, quiet), rig::RunEnd::Halted);
  board.clear_breakpoints_and_watchpoints();
  // the first read of CTRL after the countdown starts is the loop's
  ASSERT_TRUE(board.set_watchpoint(Board::kSysTickBase + SysTick::CTRL, 4, board::WatchKind::Read));
  board.halt();
  ASSERT_EQ(rig.run(until, quiet), rig::RunEnd::Halted);
  ASSERT_TRUE(board.watch_hit().has_value());
  const std::uint32_t in_loop = board.pc();
  board.clear_breakpoints_and_watchpoints();
  ASSERT_TRUE(board.set_breakpoint(in_loop));

  std::vector<Picoseconds> stops;
  for (int i = 0; i < 5; ++i) {
    board.halt();
    ASSERT_EQ(rig.run(until, quiet), rig::RunEnd::Halted);
    EXPECT_EQ(board.pc(), in_loop);
    stops.push_back(board.now());
  }
  // the same number of cycles each time: the same time to the picosecond it rounds to
  for (std::size_t i = 2; i < stops.size(); ++i)
    EXPECT_NEAR(static_cast<double>(stops[i] - stops[i - 1]), static_cast<double>(stops[1] - stops[0]), 1.0);
  EXPECT_LT(stops[1] - stops[0], board::micros(1)) << "one iteration of a few instructions";

  board.clear_breakpoints_and_watchpoints();
  board.halt();
  EXPECT_EQ(rig.run(until, quiet), rig::RunEnd::Idle);
  EXPECT_EQ(board.now(), plain.board().now());
}

// The ITE that picks the bit GPIO_ReadInputDataBit answers, in BUSY's polling loop.
std::uint32_t ite_in_busy_poll(const board::ElfImage& image, Board& board) {
  const std::uint32_t function = image.symbol("GPIO_ReadInputDataBit")->address;
  const std::vector<std::uint8_t> code = board.debug_read(function, 16);
  for (std::uint32_t i = 0; i + 1 < code.size(); i += 2)
    if (code[i + 1] == 0xBF && (code[i] & 0xF) != 0) return function + i;
  return 0;
}

// The core executes an IT block as one: it halts before or after the block,
// and every instruction of it counts.
struct ItCase {
  const char* name;
  std::uint32_t breakpoint_after_ite;  // 0: on the ITE, then a step; 4: its EQ move, taken with BUSY low
};

class ItBlock : public testing::TestWithParam<ItCase> {};

TEST_P(ItBlock, HaltsAfterTheBlockAndLosesNoCycle) {
  const board::ElfImage image = board::ElfImage::load(VISTREL_ELF);
  const Picoseconds until = board::millis(5000), quiet = board::millis(2000);
  rig::Rig plain(image);
  ASSERT_EQ(plain.run(until, quiet), rig::RunEnd::Idle);

  rig::Rig rig(image);
  Board& board = rig.board();
  const std::uint32_t ite = ite_in_busy_poll(image, board);
  ASSERT_NE(ite, 0u);
  ASSERT_TRUE(board.set_breakpoint(ite + GetParam().breakpoint_after_ite));
  ASSERT_EQ(rig.run(until, quiet), rig::RunEnd::Halted);
  board.clear_breakpoints_and_watchpoints();
  board.halt();
  if (GetParam().breakpoint_after_ite == 0) board.step();
  EXPECT_EQ(board.pc(), ite + 6) << "after the ITE and its two instructions";
  board.halt();
  EXPECT_EQ(rig.run(until, quiet), rig::RunEnd::Idle);
  EXPECT_EQ(board.now(), plain.board().now());
}

INSTANTIATE_TEST_SUITE_P(BoardDebugger, ItBlock,
                         testing::Values(ItCase{"StepFromTheIte", 0}, ItCase{"BreakpointInsideTheBlock", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BoardDebugger, WritesTheFlashImageAndRefusesWhatIsNeitherMemoryNorARegister) {
  test::TestRig rig;
  Board& board = rig.board();
  const std::vector<std::uint8_t> word = {0x12, 0x34, 0x56, 0x78};
  EXPECT_TRUE(board.debug_write(Board::kFlashBase + 0x8000, word));
  EXPECT_EQ(board.debug_read(0x8000, 4), word) << "the flash is also seen at 0";
  EXPECT_FALSE(board.debug_write(0x3000'0000, word));
  EXPECT_FALSE(board.debug_write(Board::kSysTickBase + SysTick::CTRL + 1, word)) << "registers are written whole";
  EXPECT_TRUE(board.debug_read(0x3000'0000, 4).empty());
  EXPECT_EQ(board.debug_read(Board::kRamBase + Board::kRamSize - 2, 4).size(), 2u) << "RAM ends there";
  EXPECT_TRUE(board.faults().empty()) << "a debugger's access is no firmware fault";
}

}  // namespace
}  // namespace vistrel
