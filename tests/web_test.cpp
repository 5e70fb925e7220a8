// run --web: the JSON API's answers to bad requests, and a live session of
// the thermometer example driven through the API as a script would, the
// real image on the emulated board behind it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "support/command.h"
#include "support/golden.h"
#include "support/test_rig.h"
#include "support/web_run.h"
#include "view/image_files.h"
#include "view/panel_png.h"

namespace vistrel::test {
namespace {

const std::string kThermometer = std::string(VISTREL_FIRMWARE_DIR) + "/Thermometer.elf --board " + VISTREL_SOURCE_DIR +
                                 "/examples/thermometer/vistrel-board.yaml";

TEST(WebApi, RefusesABadRequestWithAMessage) {
  const SimOnTheWeb sim(kThermometer);
  ASSERT_NE(sim.port(), 0) << sim.output();
  const struct {
    const char* method;
    const char* path;
    std::string body;
    int status;
    const char* message;
  } cases[] = {
      {"POST", "/api/parts/nothing", R"({"control": "pressed", "value": 1})", 404, "no part has the id nothing"},
      {"POST", "/api/parts/select", R"({"control": "on", "value": 1})", 400, "its control is pressed"},
      {"POST", "/api/parts/select", R"({"control": "pressed", "value": 2})", 400, "select"},
      {"POST", "/api/parts/select", R"({"control": "pressed", "value": "1"})", 400, "(a number)"},
      {"POST", "/api/parts/select", R"({"value": 1})", 400, "names no"},
      {"POST", "/api/parts/knob", R"({"control": "volts", "value": 9})", 400, "knob"},
      {"POST", "/api/parts/select", "not json", 400, "not a JSON object"},
      {"POST", "/api/parts/select", "[1, 2]", 400, "not a JSON object"},
      {"POST", "/api/serial/4", R"({"text": "x"})", 404, "the ports are USART 1, 2 and 3"},
      {"POST", "/api/serial/1", R"({"text": 5})", 400, "(a string)"},
      {"POST", "/api/run", R"({"action": "fly"})", 400, "pause, resume, step or restart"},
      {"POST", "/api/run", R"({})", 400, "pause, resume, step or restart"},
      {"POST", "/api/run", R"({"speed": 0})", 400, "speed: a number above 0"},
      {"POST", "/api/run", R"({"speed": "fast"})", 400, "speed: a number above 0"},
      {"GET", "/api/panel.png?scale=0", "", 400, "scale=0: a whole number from 1 to 16"},
      {"GET", "/api/panel.png?scale=4x", "", 400, "scale=4x"},
      {"GET", "/api/panel.png?form=colour", "", 400, "form=colour"},
      {"GET", "/api/parts/select/memory", "", 404, "no part with a memory has the id select"},
      {"GET", "/api/parts/nothing/memory", "", 404, "no part with a memory has the id nothing"},
      {"GET", "/api/parts/%FF/memory", "", 404, "no part with a memory has the id \ufffd"},
      {"POST", "/api/parts/%FF", R"({"control": "pressed", "value": 1})", 404, "no part has the id \ufffd"},
      {"GET", "/api/nothing", "", 404, "GET /api/nothing: no such page or request"},
      {"POST", "/api/state", "{}", 404, "POST /api/state: no such page or request"},
      {"POST", "/api/serial/1", std::string(70 * 1024, 'x'), 413, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body.substr(0, 40));
    const WebAnswer answer = std::string(c.method) == "GET" ? sim.get(c.path) : sim.post(c.path, c.body);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_NE(answer.body.find(c.message), std::string::npos) << answer.body;
  }
  // none of them stopped the run
  EXPECT_TRUE(sim.wait_for([](const nlohmann::json& state) { return state["mode"] == "running"; }));
}

TEST(WebApi, RefusesAnAddressItCannotServeOn) {
  const struct {
    const char* web;  // what --web is given, and the options after it
    const char* error;
  } cases[] = {{"70000", "70000: the port is a whole number from 0 to 65535"},
               {"http", "http: the port is a whole number from 0 to 65535"},
               {":8080", ":8080: no address before the colon"},
               {"127.0.0.1:-1", "the port is a whole number"},
               {"256.1.1.1:0", "--web 256.1.1.1:0: cannot listen there"},
               {"0 --live", "--live excludes --web"},
               // the page's resume lets the core go
               {"0 --gdb 0 --gdb-timeout 1", "--gdb-timeout excludes --web"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.web);
    const CommandResult run = run_sim("run " + kThermometer + " --web " + c.web);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
  }
}

TEST(WebApi, WarnsWhenThePageIsServedBeyondThisMachine) {
  const SimOnTheWeb sim(kThermometer, "0.0.0.0:0");
  ASSERT_NE(sim.port(), 0) << sim.output();
  EXPECT_NE(sim.output().find("warning: the web page is served on http://0.0.0.0:"), std::string::npos) << sim.output();
  EXPECT_EQ(sim.get("/api/state").status, 200);
  const SimOnTheWeb local(kThermometer);
  ASSERT_NE(local.port(), 0) << local.output();
  EXPECT_EQ(local.output().find("warning"), std::string::npos) << local.output();
}

TEST(WebApi, EventStreamsThatGoAwayLeaveTheRunAndTheirPlaceFree) {
  const SimOnTheWeb sim(kThermometer);
  ASSERT_NE(sim.port(), 0) << sim.output();
  const auto served_one = [&] { return sim.first_event().is_object(); };
  // more streams than the server keeps open at once, one after another
  int served = 0;
  for (int i = 0; i < 12; ++i) served += served_one() ? 1 : 0;
  EXPECT_GE(served, 4);
  // the server finds each one gone and gives its place to the next
  bool again = false;
  for (int i = 0; i < 100 && !again; ++i) {
    again = served_one();
    if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(again) << "no event stream is served any more";
  const nlohmann::json before = sim.state();
  EXPECT_TRUE(sim.wait_for([&](const nlohmann::json& s) { return s["time_us"] > before["time_us"]; }));
}

// The level PA0 had last in the pins' history, as the logic analyzer shows it.
int last_level(const nlohmann::json& pins, const std::string& wire) {
  for (const nlohmann::json& w : pins["wires"])
    if (w["name"] == wire) return w["changes"].empty() ? w["from"].get<int>() : w["changes"].back()[1].get<int>();
  return -1;
}

TEST(WebApi, DrivesTheThermometerLiveTheButtonOnItsPinAndTheBarOnTheScreen) {
  const SimOnTheWeb sim(kThermometer);
  ASSERT_NE(sim.port(), 0) << sim.output();
  ASSERT_TRUE(sim.wait_for([](const nlohmann::json& s) { return serial_holds(s, "1", "chip 25.0 C, PA1 1650 mV"); }))
      << sim.state().dump();
  // the reading's frames, under the link's lines as the decoder names them, within the time the pins reach
  nlohmann::json pins;
  const nlohmann::json* chip = nullptr;
  for (int i = 0; i < 200 && !chip; ++i) {
    pins = nlohmann::json::parse(sim.get("/api/pins").body, nullptr, false);
    if (pins.is_object() && pins["frames"].is_array())
      for (const nlohmann::json& frame : pins["frames"])
        if (frame["bytes"] == "00 20 04 08 26 43 68 69 70 00") chip = &frame;
    if (!chip) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(chip, nullptr) << pins.dump().substr(0, 2000);
  EXPECT_EQ((*chip)["command"], R"(print_string_8x16_xy x=4 y=8 "Chip")");
  EXPECT_EQ((*chip)["name"], "print_string_8x16_xy");
  EXPECT_LT((*chip)["start_us"], (*chip)["end_us"]);
  EXPECT_LE((*chip)["end_us"], pins["now_us"]);

  EXPECT_EQ(sim.post("/api/parts/knob", R"({"control": "volts", "value": 2.5})").status, 200);
  ASSERT_TRUE(sim.wait_for([](const nlohmann::json& s) { return serial_holds(s, "1", "PA1 2500 mV"); }));

  EXPECT_EQ(sim.post("/api/parts/select", R"({"control": "pressed", "value": 1})").status, 200);
  // the button pulls PA0 low once its bounce is over, and the page's pins show it
  bool low = false;
  for (int i = 0; i < 100 && !low; ++i) {
    const nlohmann::json pins = nlohmann::json::parse(sim.get("/api/pins").body, nullptr, false);
    low = last_level(pins, "PA0") == 0;
  }
  EXPECT_TRUE(low) << sim.get("/api/pins").body.substr(0, 2000);
  EXPECT_TRUE(sim.wait_for([](const nlohmann::json& s) {
    for (const nlohmann::json& part : s["parts"])
      if (part["id"] == "select") return part["level"] == 1;
    return false;
  }));
  EXPECT_EQ(sim.post("/api/parts/select", R"({"control": "pressed", "value": 0})").status, 200);
  // the bar, as the scenario beside the example sees it
  const module::Panel bar =
      view::panel_from_dots(view::read_png(std::string(VISTREL_GOLDEN_DIR) + "/example_thermometer.png"));
  module::Panel shown;
  for (int i = 0; i < 200 && !(shown == bar); ++i) {
    shown = sim.panel();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  expect_golden(shown, "example_thermometer");

  // paused, emulated time stands still; resumed, it goes on
  EXPECT_EQ(sim.post("/api/run", R"({"action": "pause"})").status, 200);
  // the state the run publishes as it pauses, which may come after the answer
  EXPECT_TRUE(sim.wait_for([](const nlohmann::json& s) { return s["mode"] == "paused"; }));
  const double paused_at = sim.state()["time_us"];
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(sim.state()["time_us"], paused_at);
  EXPECT_EQ(sim.state()["mode"], "paused");
  // a step runs to the end of the next frame, no further
  const int frames = sim.state()["frames"];
  EXPECT_EQ(sim.post("/api/run", R"({"action": "step"})").status, 200);
  EXPECT_TRUE(sim.wait_for([&](const nlohmann::json& s) { return s["mode"] == "paused" && s["frames"] != frames; }));
  EXPECT_EQ(sim.state()["frames"], frames + 1);
  EXPECT_EQ(sim.post("/api/run", R"({"action": "resume"})").status, 200);
  EXPECT_TRUE(sim.wait_for([&](const nlohmann::json& s) { return s["time_us"] > paused_at; }));
  // a restart runs the image from reset again
  EXPECT_EQ(sim.post("/api/run", R"({"action": "restart"})").status, 200);
  EXPECT_TRUE(sim.wait_for([&](const nlohmann::json& s) { return s["time_us"] < paused_at; }));
}

// The byte at 0x00 of the EEPROM's memory as the API gives it, and how many
// times the run saw the memory change; -1 for no answer.
std::pair<int, int> counted(const SimOnTheWeb& sim) {
  const nlohmann::json memory = nlohmann::json::parse(sim.get("/api/parts/memory/memory").body, nullptr, false);
  if (!memory.is_object() || memory["hex"].get<std::string>().size() != 512) return {-1, -1};
  const std::string hex = memory["hex"];
  EXPECT_EQ(hex.substr(2), std::string(510, 'F')) << "only the count is written";
  return {std::stoi(hex.substr(0, 2), nullptr, 16), memory["changes"]};
}

// A 24C02 on the board, its memory in the state and whole from its own
// request, changing as the firmware counts in its first byte.
TEST(WebApi, ShowsAnEepromsMemoryAsTheFirmwareWritesIt) {
  const auto board = process_directory("web_eeprom") / "vistrel-board.yaml";
  std::ofstream(board) << "parts:\n  - {id: memory, type: 24c02, bus: I2C1}\n";
  const SimOnTheWeb sim(test_image("I2c_eeprom_count") + " --board " + board.string());
  ASSERT_NE(sim.port(), 0) << sim.output();
  ASSERT_TRUE(sim.wait_for([](const nlohmann::json& s) {
    for (const nlohmann::json& part : s["parts"])
      if (part["id"] == "memory") return part["memory"]["bytes"] == 256 && part["memory"]["changes"] >= 2;
    return false;
  })) << sim.state().dump();
  const auto [count, changes] = counted(sim);
  ASSERT_GT(count, 0);
  // later, the count has gone on, and the memory's changes with it
  std::pair<int, int> later = {count, changes};
  for (int i = 0; i < 200 && later.first == count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    later = counted(sim);
  }
  EXPECT_GT(later.first, count);
  EXPECT_GT(later.second, changes);
}

}  // namespace
}  // namespace vistrel::test
