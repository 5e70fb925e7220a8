// run --web with --gdb: the thermometer's real image on the emulated board,
// gdb-multiarch and the JSON API driving the one core. Halted in the
// debugger the page says so and stays live; the debugger's continue runs
// the page, and the page's pause gives a waiting debugger its stop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "gdb/debug_session.h"
#include "support/outside_tools.h"
#include "support/web_run.h"

namespace vistrel::test {
namespace {

using namespace std::chrono_literals;

const std::string kImage = std::string(VISTREL_FIRMWARE_DIR) + "/Thermometer.elf";
const std::string kThermometer =
    kImage + " --board " + VISTREL_SOURCE_DIR + "/examples/thermometer/vistrel-board.yaml --gdb 0";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Where GDB's script and the test meet: GDB marks that it reached a gate and
// waits there, at its prompt, until the test opens it.
class Gates {
 public:
  Gates() : directory_(std::filesystem::temp_directory_path() / ("vistrel-gates-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(directory_);
  }
  ~Gates() { std::filesystem::remove_all(directory_); }

  // GDB's command that marks `name` reached and waits, 30 s at most, for it
  // to open or for the gates to go.
  std::string wait_at(const std::string& name) const {
    const std::string at = (directory_ / name).string();
    return "shell touch '" + at + ".reached'; for i in $(seq 1500); do [ -e '" + at + ".open' ] && break; [ -d '" +
           directory_.string() + "' ] || break; sleep 0.02; done";
  }
  bool reached(const std::string& name) const { return std::filesystem::exists(directory_ / (name + ".reached")); }
  void open(const std::string& name) const { std::ofstream(directory_ / (name + ".open")); }
  // Whether GDB reached `name` within `bound`, doing `meanwhile` each look.
  bool await(const std::string& name, const std::function<void()>& meanwhile = {}) const {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!reached(name) && std::chrono::steady_clock::now() < deadline) {
      if (meanwhile) meanwhile();
      std::this_thread::sleep_for(100ms);
    }
    return reached(name);
  }

 private:
  std::filesystem::path directory_;
};

bool in_mode(const nlohmann::json& state, const std::string& mode) { return state["mode"] == mode; }

// Whether the core runs, as the page says and as its emulated time shows.
bool runs(const SimOnTheWeb& sim) {
  if (!sim.wait_for([](const nlohmann::json& state) { return in_mode(state, "running"); })) return false;
  const double from = sim.state()["time_us"].get<double>();
  return sim.wait_for([from](const nlohmann::json& state) { return state["time_us"].get<double>() > from; });
}

// Whether the page says the core is held in `mode` for a reason holding
// `why`, in its state and its event stream, its time standing still, and
// the page live all the while.
bool held(const SimOnTheWeb& sim, const std::string& mode, const std::string& why) {
  if (!sim.wait_for([&](const nlohmann::json& state) {
        return in_mode(state, mode) && contains(state["why"].get<std::string>(), why);
      }))
    return false;
  const nlohmann::json before = sim.state();
  std::this_thread::sleep_for(200ms);
  const nlohmann::json after = sim.state();
  return after["time_us"] == before["time_us"] && in_mode(after, mode) && in_mode(sim.first_event(), mode) &&
         sim.get("/api/panel.png").status == 200 && sim.get("/api/pins").status == 200 &&
         sim.post("/api/parts/knob", R"({"control": "volts", "value": 1.5})").status == 200;
}

TEST(WebWithGdb, EitherSideHaltsTheCoreAndEitherResumesBoth) {
  REQUIRE_TOOL("gdb-multiarch");
  // a test that fails ends the run and the gates before it waits for GDB
  std::future<std::string> gdb;
  const Gates gates;
  SimOnTheWeb sim(kThermometer);
  ASSERT_NE(sim.port(), 0) << sim.output();
  const int gdb_port = sim.port_after(kGdbSays);
  ASSERT_NE(gdb_port, 0) << sim.output();
  // the core waits at the reset vector for a debugger, as under --gdb alone
  EXPECT_TRUE(held(sim, "halted", "reset vector")) << sim.state().dump();
  EXPECT_EQ(sim.state()["time_us"], 0);

  gdb = std::async(std::launch::async, [&gates, gdb_port] {
    return run_gdb(
        gdb_port,
        {"break TIM2_IRQHandler", "continue", gates.wait_at("breakpoint"), "stepi", gates.wait_at("stepped"), "delete",
         "watch ticks", "continue", gates.wait_at("watched"), "delete", "continue", gates.wait_at("paused"), "continue",
         gates.wait_at("paused again"), "continue", gates.wait_at("paused at last"), "detach"},
        kImage);
  });
  // a breakpoint: the page says where, and stays live
  ASSERT_TRUE(gates.await("breakpoint")) << sim.output();
  EXPECT_TRUE(held(sim, "halted", "a breakpoint at 0x")) << sim.state().dump();
  EXPECT_TRUE(contains(sim.state()["why"].get<std::string>(), " in TIM2_IRQHandler")) << sim.state().dump();
  const std::string at_breakpoint = sim.state()["where"];
  // GDB steps this core onto a breakpoint of its own on the next instruction
  gates.open("breakpoint");
  ASSERT_TRUE(gates.await("stepped")) << sim.output();
  EXPECT_TRUE(held(sim, "halted", "a breakpoint at 0x")) << sim.state().dump();
  EXPECT_NE(sim.state()["where"], at_breakpoint) << sim.state().dump();
  gates.open("stepped");
  // GDB steps past the write it was told of, onto a breakpoint of its own
  ASSERT_TRUE(gates.await("watched")) << sim.output();
  EXPECT_TRUE(held(sim, "halted", " in TIM2_IRQHandler")) << sim.state().dump();
  // the debugger's continue runs the page; the page's pause is the debugger's stop
  gates.open("watched");
  EXPECT_TRUE(runs(sim)) << sim.state().dump();
  sim.post("/api/run", R"({"action": "pause"})");
  ASSERT_TRUE(gates.await("paused")) << sim.output();
  EXPECT_TRUE(held(sim, "paused", "")) << sim.state().dump();
  // the debugger's continue resumes what the page paused; the page's pause
  // stops both again (asked until the continue has come and been stopped)
  gates.open("paused");
  EXPECT_TRUE(gates.await("paused again", [&] { sim.post("/api/run", R"({"action": "pause"})"); }));
  // the page's resume runs the core the debugger holds at its prompt; the
  // debugger's continue joins the run, and the page's pause stops both
  EXPECT_EQ(sim.post("/api/run", R"({"action": "resume"})").status, 200);
  EXPECT_TRUE(runs(sim)) << sim.state().dump();
  gates.open("paused again");
  EXPECT_TRUE(gates.await("paused at last", [&] { sim.post("/api/run", R"({"action": "pause"})"); }));
  EXPECT_TRUE(in_mode(sim.state(), "paused")) << sim.state().dump();
  gates.open("paused at last");
  const std::string out = gdb.get();
  EXPECT_TRUE(contains(out, "Breakpoint 1, TIM2_IRQHandler")) << out;
  EXPECT_TRUE(contains(out, "Hardware watchpoint 2: ticks")) << out;
  EXPECT_TRUE(contains(out, "Old value = 0\nNew value = 1")) << out;
  std::size_t interrupts = 0;
  for (std::size_t at = 0; (at = out.find("received signal SIGINT", at)) != std::string::npos; ++at) ++interrupts;
  EXPECT_EQ(interrupts, 3u) << out;
  // the page's own pause outlasts the debugger that detached
  EXPECT_TRUE(held(sim, "paused", "")) << sim.state().dump();
}

// Ctrl-C in GDB is the interrupt byte during its continue.
TEST(WebWithGdb, TheDebuggersInterruptHaltsThePage) {
  SimOnTheWeb sim(kThermometer);
  ASSERT_NE(sim.port(), 0) << sim.output();
  RawClient gdb(sim.port_after(kGdbSays));
  gdb.send(RawClient::packet("c"));
  EXPECT_TRUE(runs(sim)) << sim.state().dump();
  gdb.send("\x03");
  EXPECT_EQ(gdb.reply().substr(0, 3), "T02");
  EXPECT_TRUE(held(sim, "halted", "the debugger's interrupt")) << sim.state().dump();
  // gone without detaching, the debugger lets the core go
  gdb.close();
  EXPECT_TRUE(runs(sim)) << sim.state().dump();
}

}  // namespace
}  // namespace vistrel::test
