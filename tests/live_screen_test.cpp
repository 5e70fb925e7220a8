// `run --live`: the pacing to emulated time on a clock the test holds, the
// picture taken off and drawn again around the frame log on a terminal, and
// the whole command on a terminal and off one. No test here waits on the
// host's clock.
#include "cli/live_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <vector>

#include "cli/pacer.h"
#include "cli/terminal_text.h"
#include "support/command.h"
#include "support/outside_tools.h"
#include "support/test_rig.h"
#include "view/terminal_view.h"

namespace vistrel::test {
namespace {

using namespace std::chrono_literals;
using board::millis;

// A clock that only moves when it is slept on, or moved by the test.
struct FakeClock : cli::HostClock {
  std::chrono::nanoseconds time = 5s;  // any start
  std::vector<std::chrono::nanoseconds> sleeps;
  std::chrono::nanoseconds now() override { return time; }
  void sleep_until(std::chrono::nanoseconds until) override {
    sleeps.push_back(until);
    time = until;
  }
};

TEST(Pacer, WaitsUntilTheHostTimeTheEmulatedTimeAsksForAtTheSpeed) {
  const double kMax = std::numeric_limits<double>::infinity();
  const struct {
    double speed;
    std::chrono::nanoseconds host_at_300ms;  // after the start; 0: no wait
  } cases[] = {{1, 300ms}, {2, 150ms}, {0.5, 600ms}, {1000, 300us}, {kMax, 0ns}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    FakeClock clock;
    const auto start = clock.time;
    cli::Pacer pacer(clock, c.speed);
    pacer.wait_for(millis(300));
    if (c.host_at_300ms == 0ns) {
      EXPECT_TRUE(clock.sleeps.empty());
    } else {
      EXPECT_EQ(clock.sleeps, std::vector<std::chrono::nanoseconds>{start + c.host_at_300ms});
    }
  }
}

TEST(Pacer, DoesNotWaitWhenTheHostIsAlreadyPastTheEmulatedTime) {
  FakeClock clock;
  cli::Pacer pacer(clock, 1);
  clock.time += 2s;  // the emulation ran slower than real time
  pacer.wait_for(millis(1500));
  EXPECT_TRUE(clock.sleeps.empty());
  pacer.wait_for(millis(2500));
  EXPECT_EQ(clock.sleeps, std::vector<std::chrono::nanoseconds>{5s + 2500ms});
}

// A frame of draw_fill_rectangle(0, 0, 0, 9, 9).
const link::Frame kSquare{millis(40), millis(41), {0x00, 0x36, 0, 0, 9, 9}};

// A terminal of `columns` by `rows` (0: as many as are written) after
// `stream`: text, newlines, carriage returns, cursor up (ESC [ n A) and clear
// to the end of the screen (ESC [ J), the only control sequences a live
// screen writes. A character takes a column; a line wider than the terminal
// wraps, a newline on its last row scrolls the top row off, and clearing the
// whole screen puts it in the scrollback, as tmux does.
struct Terminal {
  std::vector<std::string> scrolled_off;  // the scrollback, oldest first
  int clamped = 0;                        // moves up past the top row: what they meant to reach had scrolled off
  std::string shows;                      // the rows on the screen, from the top, each ended but the cursor's
};

Terminal play(const std::string& stream, int columns = 0, int rows = 0) {
  Terminal terminal;
  std::vector<std::string> screen(1);
  std::size_t row = 0;
  int column = 0;
  auto line_feed = [&] {
    column = 0;
    if (++row < screen.size()) return;
    screen.emplace_back();
    if (rows == 0 || screen.size() <= static_cast<std::size_t>(rows)) return;
    terminal.scrolled_off.push_back(screen.front());
    screen.erase(screen.begin());
    --row;
  };
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const char c = stream[i];
    if (c == '\x1b') {
      const std::size_t end = stream.find_first_of("AJ", i);
      if (end == std::string::npos) break;
      if (stream[end] == 'A') {
        const std::size_t up = std::stoul(stream.substr(i + 2, end - i - 2));
        terminal.clamped += up > row;
        row -= std::min(row, up);
      } else {
        // the live screen clears from the start of a row; the whole screen
        // cleared goes to the scrollback, as some terminals keep it
        if (row == 0 && rows != 0)
          terminal.scrolled_off.insert(terminal.scrolled_off.end(), screen.begin(), screen.end());
        screen.resize(row + 1);
        screen[row].clear();
      }
      i = end;
    } else if (c == '\n') {
      line_feed();
    } else if (c == '\r') {
      column = 0;
    } else {
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {  // a character's first byte
        if (columns != 0 && column == columns) line_feed();
        ++column;
      }
      screen[row] += c;
    }
  }
  for (std::size_t r = 0; r + 1 < screen.size(); ++r) terminal.shows += screen[r] + '\n';
  terminal.shows += screen.back();
  return terminal;
}

std::string terminal_shows(const std::string& stream) { return play(stream).shows; }

TEST(LiveScreen, OnATerminalKeepsOnePictureBelowTheLogAndTakesItOffAtTheEnd) {
  module::Module module(test_fonts(), module::Timing{}, nullptr);
  FakeClock clock;
  std::ostringstream out;
  cli::LiveScreen live(out, {std::nullopt, std::nullopt, true}, module, cli::Pacer(clock, 2),
                       view::PictureForm::HalfBlock);
  const std::string blank = view::terminal_picture(module.shown());

  live.start();
  EXPECT_EQ(out.str(), blank);
  live.before_log().frame(kSquare);
  out << "log line\n";  // what the frame log writes between the two
  module.frame(kSquare);
  live.after_module().frame(kSquare);
  const std::string square = view::terminal_picture(module.shown());
  ASSERT_NE(square, blank);
  EXPECT_EQ(out.str(), blank + "\x1b[34A\x1b[J" + "log line\n" + square);
  EXPECT_EQ(terminal_shows(out.str()), "log line\n" + square);
  EXPECT_EQ(clock.sleeps, std::vector<std::chrono::nanoseconds>{5s + 20500us});  // the frame's end at twice real time

  live.finish();
  EXPECT_EQ(terminal_shows(out.str()), "log line\n");
}

TEST(LiveScreen, OffATerminalWritesNothingAndStillPaces) {
  module::Module module(test_fonts(), module::Timing{}, nullptr);
  FakeClock clock;
  std::ostringstream out;
  cli::LiveScreen live(out, {}, module, cli::Pacer(clock, 1), view::PictureForm::HalfBlock);
  live.start();
  live.before_log().frame(kSquare);
  module.frame(kSquare);
  live.after_module().frame(kSquare);
  live.before_log().notice({millis(50), "a stop outside a frame"});
  live.after_module().notice({millis(50), "a stop outside a frame"});
  EXPECT_FALSE(live.serial_line(1, millis(60), "up")) << "the frame log takes it";
  live.finish();
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::nanoseconds>{5s + 41ms, 5s + 50ms, 5s + 60ms}));
}

// On a terminal of few lines the picture takes what fits, the console the
// lines it leaves, a line staying free for the cursor; console lines are cut
// to the terminal's width. At the end the console fits below the reports.
TEST(LiveScreen, DrawsNoMoreLinesThanTheTerminalHas) {
  const struct {
    const char* name;
    cli::TerminalRoom room;
    view::PictureForm form;
    int picture_lines;        // drawn
    int console_lines;        // drawn, of the ten sent
    int final_console_lines;  // below the last picture, under a report of two rows
  } cases[] = {
      {"80 by 24, braille", {80, 24, true}, view::PictureForm::Braille, 18, 4, 3},
      {"80 by 21", {80, 21, true}, view::PictureForm::Braille, 18, 1, 0},
      {"80 by 20", {80, 20, true}, view::PictureForm::Braille, 18, 0, 0},
      {"80 by 10, half blocks asked for: two rows a line", {80, 10, true}, view::PictureForm::HalfBlock, 4, 0, 0},
      {"lines unknown", {80, std::nullopt, true}, view::PictureForm::Braille, 18, 8, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    module::Module module(test_fonts(), module::Timing{}, nullptr);
    FakeClock clock;
    std::ostringstream out;
    out << "$ vistrel-sim run --live\n";  // the command, above what is drawn
    cli::LiveScreen live(out, c.room, module, cli::Pacer(clock, 1), c.form);
    live.start();
    for (int n = 1; n <= 10; ++n) {
      EXPECT_TRUE(live.serial_line(1, millis(n), "line " + std::to_string(n) + std::string(100, '.')));
      const Terminal terminal = play(out.str(), c.room.columns.value_or(0), c.room.lines.value_or(0));
      EXPECT_EQ(terminal.clamped, 0);
      EXPECT_TRUE(terminal.scrolled_off.empty());
    }
    const int columns = c.room.columns.value_or(0);
    const std::string shows = play(out.str(), columns).shows.substr(out.str().find('\n') + 1);
    const std::string picture = view::terminal_picture(module.shown(), c.form);
    std::size_t picture_end = 0;
    for (int line = 0; line < c.picture_lines; ++line) picture_end = picture.find('\n', picture_end) + 1;
    const std::string drawn = play(picture.substr(0, picture_end), columns).shows;
    ASSERT_EQ(shows.substr(0, drawn.size()), drawn);
    const std::string console = shows.substr(drawn.size());
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), c.console_lines) << console;
    if (c.console_lines > 0) {
      EXPECT_NE(console.find("line 10."), std::string::npos);
      EXPECT_EQ(console.find("line " + std::to_string(10 - c.console_lines) + "."), std::string::npos);
      EXPECT_EQ(console.find('\n'), 80u) << "cut to the terminal's width";
    }
    const std::string last = live.console("vistrel-sim: a report the terminal wraps" + std::string(100, '.') + "\n");
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), c.final_console_lines) << last;
  }
}

// The room text takes on a terminal, and reports broken between words to
// fit it, the rest of a line indented.
TEST(TerminalText, CountsColumnsAndBreaksReportsBetweenWords) {
  EXPECT_EQ(cli::text_columns("up 00:00:12"), 11);
  EXPECT_EQ(cli::text_columns("\u2800\u2502"), 2);
  EXPECT_EQ(cli::text_columns("中文显示"), 8);
  EXPECT_EQ(cli::cut_to_columns("中文显示", 5), "中文");
  EXPECT_EQ(cli::text_rows("one\n" + std::string(81, 'x') + "\n", 80), 3);
  const struct {
    std::string text;
    int columns;
    std::string wrapped;
  } cases[] = {
      {"short\n", 20, "short\n"},
      {"the firmware is idle at 0x08000240 in main\n", 20, "the firmware is idle\n  at 0x08000240 in\n  main\n"},
      {"one\ntwo words\n", 5, "one\ntwo\n  words\n"},
      {"no-space-to-break-at\n", 10, "no-space-to-break-at\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::wrap_at_spaces(c.text, c.columns), c.wrapped) << c.text;
}

const std::string kDrawing = std::string(VISTREL_FIRMWARE_DIR) + "/Drawing.elf";

// Off a terminal the output is that of a run without --live: the frame log,
// the serial lines in it, then the last picture, and no control sequence.
TEST(LiveRun, OffATerminalPrintsWhatARunWithoutItPrints) {
  for (const std::string& image : {kDrawing, std::string(VISTREL_FIRMWARE_DIR) + "/Clock.elf"}) {
    SCOPED_TRACE(image);
    const CommandResult plain = run_sim("run " + image);
    const CommandResult live = run_sim("run " + image + " --live --speed max");
    ASSERT_EQ(plain.status, 0) << plain.errors;
    EXPECT_EQ(live.status, 0) << live.errors;
    EXPECT_EQ(live.output, plain.output);
    EXPECT_EQ(live.output.find('\x1b'), std::string::npos);
  }
}

// A command on a pseudo-terminal of script(1) of `columns` by `lines`,
// standard output and standard error both, with no $COLUMNS or $LINES; a
// line as a shell's prompt is above it.
CommandResult on_a_terminal(const std::string& command, int columns = 200, int lines = 60) {
  return run_shell("script -qec 'stty cols " + std::to_string(columns) + " rows " + std::to_string(lines) +
                   "; echo \\$; env -u COLUMNS -u LINES " + command + "' /dev/null < /dev/null");
}

// On a terminal the picture is redrawn at each frame, and the terminal ends
// showing what a run without --live shows: the frame log, the summary on
// standard error, the last picture.
TEST(LiveRun, OnATerminalEndsShowingWhatARunWithoutItShows) {
  REQUIRE_TOOL("script");
  const CommandResult plain = on_a_terminal(VISTREL_SIM " run " + kDrawing);
  const CommandResult live = on_a_terminal(VISTREL_SIM " run " + kDrawing + " --live --speed max");
  ASSERT_EQ(plain.status, 0) << plain.errors;
  ASSERT_EQ(live.status, 0) << live.errors;
  EXPECT_NE(plain.output.find("vistrel-sim: 20 frames"), std::string::npos);
  std::size_t redraws = 0;
  for (std::size_t at = 0; (at = live.output.find("\x1b[34A\x1b[J", at)) != std::string::npos; ++at) ++redraws;
  EXPECT_EQ(redraws, 22u);  // the first picture, one after each of the 20 frames and the boot notice
  EXPECT_EQ(terminal_shows(live.output), terminal_shows(plain.output));
}

// Serial lines on a terminal of 80 by 24: nothing drawn ever scrolls away
// (no picture in the scrollback, no move up past the top), and the terminal
// ends showing the summary, the whole last picture and the last serial lines.
TEST(LiveRun, OnASmallTerminalThePictureAndConsoleStayOnTheScreen) {
  if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "script not installed";
  const std::string clock = std::string(VISTREL_FIRMWARE_DIR) + "/Clock.elf";
  const CommandResult live = on_a_terminal(VISTREL_SIM " run " + clock + " --live --speed max", 80, 24);
  ASSERT_EQ(live.status, 0) << live.errors;
  const Terminal terminal = play(live.output, 80, 24);
  EXPECT_EQ(terminal.clamped, 0);
  for (const std::string& row : terminal.scrolled_off) EXPECT_EQ(row.find("\u2800"), std::string::npos) << row;
  const std::string& shows = terminal.shows;
  const std::size_t summary = shows.find("vistrel-sim: 14 frames"), top = shows.find("\u250C"),
                    bottom = shows.find("\u2514"), last_line = shows.find("USART1: up 00:00:12");
  ASSERT_NE(summary, std::string::npos) << shows;
  EXPECT_LT(summary, top);
  EXPECT_LT(top, bottom);
  EXPECT_LT(bottom, last_line);
  EXPECT_NE(last_line, std::string::npos) << shows;
  EXPECT_EQ(std::count(shows.begin(), shows.end(), '\n'), 23);
}

// The picture's form for where it is drawn, told by what only that form has:
// the top border's width (128 or 64 across), and the blank braille cell.
TEST(PictureOfARun, FitsTheRoomItIsDrawnIn) {
  REQUIRE_TOOL("script");
  std::string wide = "\u250C", narrow = "\u250C";
  for (int x = 0; x < 128; ++x) wide += "\u2500";
  for (int x = 0; x < 64; ++x) narrow += "\u2500";
  narrow += "\u2510";
  const std::string blank_braille = "\u2800";
  const std::string demo = std::string(VISTREL_SIM) + " run " + VISTREL_ELF;
  const struct {
    const char* name;
    CommandResult result;
    const char* form;  // half-block, quadrant, braille, or none
  } cases[] = {
      {"a pipe", run_shell("env -u COLUMNS " + demo), "half-block"},
      {"a pipe, $COLUMNS 80", run_shell("COLUMNS=80 " + demo), "quadrant"},
      {"a pipe, $COLUMNS 40", run_shell("COLUMNS=40 " + demo), "none"},
      {"a pipe, $COLUMNS 40, braille asked for", run_shell("COLUMNS=40 " + demo + " --picture braille"), "braille"},
      {"a terminal of 200 by 60", on_a_terminal(demo), "half-block"},
      {"a terminal of 120 by 40", on_a_terminal(demo, 120, 40), "quadrant"},
      {"a terminal of 80 by 24", on_a_terminal(demo, 80, 24), "braille"},
      {"a terminal of 80 by 24, live", on_a_terminal(demo + " --live --speed max", 80, 24), "braille"},
      {"a terminal of 60 by 40", on_a_terminal(demo, 60, 40), "none"},
      {"a terminal of 60 by 40, half blocks asked for", on_a_terminal(demo + " --picture half-block", 60, 40),
       "half-block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& out = c.result.output;
    EXPECT_EQ(c.result.status, 0) << c.result.errors;
    const std::string form = out.find(wide) != std::string::npos            ? "half-block"
                             : out.find(narrow) == std::string::npos        ? "none"
                             : out.find(blank_braille) != std::string::npos ? "braille"
                                                                            : "quadrant";
    EXPECT_EQ(form, c.form);
    if (form == "none") {
      EXPECT_NE(out.find("the screen is not drawn: it needs 66 columns"), std::string::npos) << out;
    }
  }
}

// The README's sample is the end of the demonstration as a terminal of 80 by
// 24 shows it: the rows above the cursor's, from the sample's first.
TEST(PictureOfARun, TheReadmeSampleIsWhatATerminalOf80By24Shows) {
  if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "script not installed";
  std::ifstream in(std::string(VISTREL_SOURCE_DIR) + "/README.md");
  const std::string readme(std::istreambuf_iterator<char>(in), {});
  const std::size_t heading = readme.find("on a terminal of 80 \u00D7 24:\n\n```text\n");
  ASSERT_NE(heading, std::string::npos);
  const std::size_t from = readme.find("```text\n", heading) + 8;
  const std::string sample = readme.substr(from, readme.find("```\n", from) - from);
  const std::string frames = (process_directory("vistrel-live") / "frames.txt").string();
  const CommandResult demo = on_a_terminal(VISTREL_SIM " run " VISTREL_ELF " --frames " + frames, 80, 24);
  ASSERT_EQ(demo.status, 0) << demo.errors;
  const std::string shows = play(demo.output, 80, 24).shows;
  ASSERT_GE(shows.size(), sample.size() + 1);
  EXPECT_EQ(shows.substr(shows.size() - sample.size()), sample) << shows;
  std::ifstream file(frames);
  const std::string log(std::istreambuf_iterator<char>(file), {});
  EXPECT_NE(log.find(" us  00 20 00 37 24 35 2A 37 20 20 46 6F 6E 74 73 20 31 32 33 34 35 36 41 42 43 44 00\n"),
            std::string::npos)
      << "the file takes each line whole\n"
      << log;
}

TEST(LiveRun, RefusesASpeedItCannotTakeOrWithoutLive) {
  const struct {
    const char* options;
    const char* error;
  } cases[] = {{"--live --speed 0", "'0' is neither max nor a speed"},
               {"--live --speed fast", "'fast' is neither max nor a speed"},
               {"--live --speed nan", "'nan' is neither max nor a speed"},
               {"--speed 2", "--speed requires --live"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const CommandResult run = run_sim("run " + kDrawing + " " + c.options);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
  }
}

}  // namespace
}  // namespace vistrel::test
