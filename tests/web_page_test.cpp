// The live page in a real browser, Debian's headless Chromium: the
// thermometer example's first reading on the page's canvas, the button
// pressed with the mouse on the page and the bar drawn as the example's
// golden picture has it, text typed on the serial terminal sent to RX, the
// frames named under the link's lines; an EEPROM's memory as a hex view
// that follows the firmware's writes. A screenshot of the thermometer's page
// is left in the build tree, test-artifacts/.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/command.h"
#include "support/outside_tools.h"
#include "support/test_rig.h"
#include "support/web_browser.h"
#include "support/web_run.h"
#include "view/image_files.h"
#include "view/panel_png.h"

namespace vistrel::test {
namespace {

using namespace std::chrono_literals;

const std::string kThermometer = std::string(VISTREL_FIRMWARE_DIR) + "/Thermometer.elf --board " + VISTREL_SOURCE_DIR +
                                 "/examples/thermometer/vistrel-board.yaml";

// Whether `script`, run in the page, returns true within `bound`.
bool page_comes_to(HeadlessBrowser& browser, const std::string& script, std::chrono::milliseconds bound = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (browser.run(script) == true) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The panel canvas's pixels as RGB, for a comparison with a rendered panel.
view::RgbImage canvas_pixels(HeadlessBrowser& browser) {
  const nlohmann::json pixels = browser.run(
      "const canvas = document.getElementById('panel');"
      "const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;"
      "const rgb = [];"
      "for (let i = 0; i < data.length; i += 4) rgb.push(data[i], data[i + 1], data[i + 2]);"
      "return {width: canvas.width, height: canvas.height, rgb: rgb};");
  view::RgbImage image;
  if (!pixels.is_object() || !pixels.contains("rgb")) return image;
  image.width = pixels["width"];
  image.height = pixels["height"];
  for (const int value : pixels["rgb"]) image.rgb.push_back(static_cast<std::uint8_t>(value));
  return image;
}

TEST(WebPage, TheThermometerInHeadlessChromiumReadsPressesAndTypes) {
  REQUIRE_TOOL("chromium");
  REQUIRE_TOOL("chromedriver");
  const SimOnTheWeb sim(kThermometer);
  ASSERT_NE(sim.port(), 0) << sim.output();
  HeadlessBrowser browser(1400, 1100);
  ASSERT_TRUE(browser.ready()) << browser.failure();
  browser.open(sim.url() + "/");

  // the first reading, in the terminal and on the canvas as the board has it
  ASSERT_TRUE(page_comes_to(browser,
                            "const t = document.getElementById('serial-1');"
                            "return t !== null && t.textContent.includes('chip 25.0 C, PA1 1650 mV');"))
      << browser.run("return document.body.innerText;").dump();
  // the reading's frames follow its line on the serial port: the canvas comes to the board's panel
  EXPECT_TRUE(page_comes_to(browser, "return document.getElementById('panel').width === 512;"));
  bool same = false;
  for (int i = 0; i < 100 && !same; ++i) {
    const view::RgbImage canvas = canvas_pixels(browser);
    same = canvas.width == 512 && canvas.rgb == view::render_panel(sim.panel(), 255, 4).rgb;
    if (!same) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(same) << "the canvas is not the panel the board shows";

  // the analyzer zoomed out to seconds: the reading's frames under the link's lines, by their driver call
  for (int i = 0; i < 8; ++i) browser.click("#zoom-out");
  EXPECT_TRUE(page_comes_to(browser,
                            "return document.getElementById('analyzer').textContent.includes("
                            "'00 20 04 08 26 43 68 69 70 00: print_string_8x16_xy x=4 y=8 \"Chip\"');"))
      << browser.run("return document.getElementById('analyzer').textContent;").dump();

  // the knob turned on its slider, then the button pressed with the mouse
  browser.run(
      "const knob = document.getElementById('part-knob');"
      "knob.value = 2.5; knob.dispatchEvent(new Event('input'));");
  ASSERT_TRUE(
      page_comes_to(browser, "return document.getElementById('serial-1').textContent.includes('PA1 2500 mV');"));
  browser.click("#part-select");
  const module::Panel bar =
      view::panel_from_dots(view::read_png(std::string(VISTREL_GOLDEN_DIR) + "/example_thermometer.png"));
  const view::RgbImage drawn_bar = view::render_panel(bar, 255, 4);
  bool shown = false;
  for (int i = 0; i < 100 && !shown; ++i) {
    shown = canvas_pixels(browser).rgb == drawn_bar.rgb;
    if (!shown) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(shown) << "the page's canvas does not show the bar of the golden picture";

  // typed on the terminal, sent to USART1's RX: the box empties once it went
  browser.type("#serial-in-1", "hello\n");
  EXPECT_TRUE(page_comes_to(browser, "return document.getElementById('serial-in-1').value === '';"));
  EXPECT_TRUE(page_comes_to(browser, "return document.getElementById('status').className === 'status running';"));

  const std::filesystem::path artifacts = std::filesystem::path(VISTREL_BUILD_DIR) / "test-artifacts";
  std::filesystem::create_directories(artifacts);
  const std::string png = browser.screenshot();
  EXPECT_EQ(png.substr(0, 4), "\x89PNG");
  std::ofstream(artifacts / "web-thermometer.png", std::ios::binary) << png;
}

// The count the firmware keeps at 0x00 of a 24C02, in the page's hex view:
// its first row once written, then a later count marked as a change.
TEST(WebPage, AnEepromsMemoryFollowsTheFirmwaresWritesInItsHexView) {
  REQUIRE_TOOL("chromium");
  REQUIRE_TOOL("chromedriver");
  const auto board = process_directory("web_page_eeprom") / "vistrel-board.yaml";
  std::ofstream(board) << "parts:\n  - {id: memory, type: 24c02, bus: I2C1}\n";
  const SimOnTheWeb sim(test_image("I2c_eeprom_count") + " --board " + board.string());
  ASSERT_NE(sim.port(), 0) << sim.output();
  HeadlessBrowser browser(1400, 1100);
  ASSERT_TRUE(browser.ready()) << browser.failure();
  browser.open(sim.url() + "/");
  const std::string first_row = "const row = document.querySelector('#memory-memory div');";
  ASSERT_TRUE(page_comes_to(browser, first_row +
                                         "return row !== null && /^0000  [0-9A-F]{2}( FF){15}  /.test(row.textContent)"
                                         " && !row.textContent.startsWith('0000  FF');"))
      << browser.run("return document.body.innerText;").dump();
  const std::string count = browser.run(first_row + "return row.textContent.substr(6, 2);");
  EXPECT_TRUE(page_comes_to(browser, first_row +
                                         "const changed = row.querySelector('.changed');"
                                         "return changed !== null && changed.textContent !== '" +
                                         count + "';"))
      << browser.run("return document.getElementById('memory-memory').innerHTML;").dump();
}

}  // namespace
}  // namespace vistrel::test
