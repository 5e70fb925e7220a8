#include "expectations.h"

#include <filesystem>

#include "view/panel_picture.h"
#include "view/panel_png.h"

namespace vistrel::cli {

namespace fs = std::filesystem;

std::string difference_path(const std::string& expected) {
  const fs::path path(expected);
  return (path.parent_path() / (path.stem().string() + ".diff.png")).string();
}

void add_expectation_files(const ExpectSettings& settings, std::vector<CommandFile>& inputs,
                           std::vector<CommandFile>& outputs) {
  if (settings.png.empty()) return;
  if (settings.update) {
    outputs.push_back({"--expect-png", settings.png});
  } else {
    inputs.push_back({"--expect-png", settings.png});
    outputs.push_back({"the difference picture", difference_path(settings.png)});
  }
}

Expectations::Expectations(const ExpectSettings& settings, module::Module& module, link::FrameSink& next,
                           Outputs& outputs, std::function<void()> stop)
    : settings_(settings),
      module_(module),
      next_(next),
      watch_(settings.texts, settings.fail_texts),
      stop_(std::move(stop)) {
  const std::string& path = settings.png;
  if (!path.empty() && settings.update) {
    const fs::path directory = fs::path(path).parent_path();
    if (!directory.empty()) {
      made_below_ = directory;
      while (!made_below_.empty() && !fs::exists(made_below_)) made_below_ = made_below_.parent_path();
      fs::create_directories(directory);  // throws, naming it, when it cannot be made
    }
    written_ = &outputs.add(path);
  } else if (!path.empty()) {
    std::error_code error;  // a place that cannot be looked at is reported by the read
    if (fs::exists(path, error) || error) expected_ = view::read_panel_picture(path);
    written_ = &outputs.add(difference_path(path));
  }
  module_.set_text_sink(&watch_);
}

void Expectations::frame(const link::Frame& frame) {
  if (stopped()) return;
  next_.frame(frame);
  if (!watch_.forbidden_drawn()) return;
  stopped_at_ = frame.start;
  if (stop_) stop_();
}

void Expectations::fault(const link::LinkFault& fault) {
  if (!stopped()) next_.fault(fault);
}

void Expectations::notice(const link::LinkFault& notice) {
  if (!stopped()) next_.notice(notice);
}

std::string Expectations::why_stopped() const {
  return "--fail-text '" + *watch_.forbidden_drawn() + "' was drawn by the frame at " +
         board::milliseconds_text(stopped_at_.value_or(0));
}

bool Expectations::hold(const module::Panel& shown, std::uint8_t brightness, int scale, bool run_passed,
                        std::ostream& report) {
  bool all = true;
  for (const std::string& text : watch_.missing()) {
    report << "vistrel-sim: --expect-text '" << text << "' was not drawn; of the " << watch_.count()
           << " characters drawn, the last: '" << watch_.last_drawn() << "'\n";
    all = false;
  }
  if (stopped()) {
    report << "vistrel-sim: " << why_stopped() << '\n';
    all = false;
  }
  return picture_holds(shown, brightness, scale, run_passed && all, report) && all;
}

void Expectations::report_update(bool committed, std::ostream& report) const {
  if (!updated_) return;
  report << "vistrel-sim: --update-expected: "
         << (committed ? "wrote " + settings_.png : settings_.png + " not written: an output failed to be written")
         << '\n';
}

bool Expectations::picture_holds(const module::Panel& shown, std::uint8_t brightness, int scale, bool run_passed,
                                 std::ostream& report) {
  const std::string& path = settings_.png;
  if (path.empty()) return true;
  if (settings_.update && !run_passed) {
    written_->discard();
    remove_made_directories();
    report << "vistrel-sim: --update-expected: " << path
           << " not written: the run did not pass, and a golden picture is the screen of one that does\n";
    return false;
  }
  if (settings_.update) {
    view::write_png(written_->stream(), path, view::render_panel(shown, brightness, scale));
    updated_ = true;
    return true;
  }
  if (!expected_) {
    written_->discard();
    report << "vistrel-sim: --expect-png " << path
           << ": no such file, so no picture to compare with; --update-expected writes it\n";
    return false;
  }
  const module::Panel& expected = expected_->dots;
  if (expected == shown) {
    written_->remove_target();  // the difference of an earlier failure is stale now
    return true;
  }

  int only_expected = 0, only_shown = 0;
  for (int y = 0; y < module::Panel::kHeight; ++y)
    for (int x = 0; x < module::Panel::kWidth; ++x) {
      only_expected += expected.dot(x, y) && !shown.dot(x, y);
      only_shown += !expected.dot(x, y) && shown.dot(x, y);
    }
  const std::string diff = difference_path(path);
  view::write_png(written_->stream(), diff, view::difference_picture(expected, shown, expected_->scale()));
  report << "vistrel-sim: --expect-png " << path << ": " << only_expected + only_shown << " dots differ ("
         << only_expected << " lit only in the picture, " << only_shown << " lit only on the panel); " << diff
         << " shows them in red and green\n";
  return false;
}

// The directories made for a picture not written after all, from the
// deepest up; one that holds anything else now stays.
void Expectations::remove_made_directories() const {
  std::error_code error;
  for (fs::path directory = fs::path(settings_.png).parent_path(); !directory.empty() && directory != made_below_;
       directory = directory.parent_path())
    if (!fs::remove(directory, error)) return;
}

}  // namespace vistrel::cli
