// run --web: the JSON API's answers to bad requests, and a live session of
// the thermometer example driven through the API as a script would, the
// real image on the emulated board behind it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/golden.h"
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
  const double paused_at = sim.state()["time_us"];
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(sim.state()["time_us"], paused_at);
  EXPECT_EQ(sim.state()["mode"], "paused");
  EXPECT_EQ(sim.post("/api/run", R"({"action": "resume"})").status, 200);
  EXPECT_TRUE(sim.wait_for([&](const nlohmann::json& s) { return s["time_us"] > paused_at; }));
  // a restart runs the image from reset again
  EXPECT_EQ(sim.post("/api/run", R"({"action": "restart"})").status, 200);
  EXPECT_TRUE(sim.wait_for([&](const nlohmann::json& s) { return s["time_us"] < paused_at; }));
}

}  // namespace
}  // namespace vistrel::test
