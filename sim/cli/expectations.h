// What a run or a decode must show for a CI job to pass: the panel equal to
// a picture dot for dot, texts drawn, texts never drawn. A forbidden text
// ends the command where it is drawn: the frames after it are not taken.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link/frame.h"
#include "module/module.h"
#include "output_file.h"
#include "text_watch.h"
#include "view/panel_picture.h"

namespace vistrel::cli {

struct ExpectSettings {
  std::string png;                      // --expect-png; empty: no picture to compare with
  bool update = false;                  // --update-expected: write the picture instead
  std::vector<std::string> texts;       // --expect-text, UTF-8
  std::vector<std::string> fail_texts;  // --fail-text, UTF-8
};

// The difference picture written beside an expected picture: <stem>.diff.png.
std::string difference_path(const std::string& expected);

// The files the checks read and write, for refuse_overwriting.
void add_expectation_files(const ExpectSettings& settings, std::vector<CommandFile>& inputs,
                           std::vector<CommandFile>& outputs);

class Expectations : public link::FrameSink {
 public:
  // Frames and faults pass on to `next` until a forbidden text is drawn;
  // then `stop`, if given, is called. Reads the expected picture now, and
  // adds the picture written (the difference, or the expected picture
  // itself) to `outputs`; throws for a picture that is no panel's, or a text
  // that is not UTF-8.
  Expectations(const ExpectSettings& settings, module::Module& module, link::FrameSink& next, Outputs& outputs,
               std::function<void()> stop = {});
  ~Expectations() override { module_.set_text_sink(nullptr); }
  Expectations(const Expectations&) = delete;
  Expectations& operator=(const Expectations&) = delete;

  void frame(const link::Frame& frame) override;
  void fault(const link::LinkFault& fault) override;
  void notice(const link::LinkFault& notice) override;

  bool stopped() const { return stopped_at_.has_value(); }
  // "--fail-text 'X' was drawn by the frame at 12.345 ms"
  std::string why_stopped() const;

  // Compares the texts drawn with those expected and the panel as shown with
  // the expected picture; writes each check that fails to `report` and
  // returns whether all hold. With --update-expected the picture is written
  // instead, at `scale` (the PNG view's), and only when `run_passed` (no
  // fault, every check of the command's own held, the run ended as a passing
  // one) and the texts' checks hold too: a failed run records no golden
  // picture. The pictures are written, not yet put in place.
  bool hold(const module::Panel& shown, std::uint8_t brightness, int scale, bool run_passed, std::ostream& report);
  // Once the outputs were put in place (`committed`) or failed to be: whether
  // the picture --update-expected wrote is in place. Said only then, as an
  // output failing puts none of them in place.
  void report_update(bool committed, std::ostream& report) const;

 private:
  bool picture_holds(const module::Panel& shown, std::uint8_t brightness, int scale, bool run_passed,
                     std::ostream& report);
  void remove_made_directories() const;

  const ExpectSettings& settings_;
  module::Module& module_;
  link::FrameSink& next_;
  TextWatch watch_;
  const std::function<void()> stop_;
  std::optional<board::Picoseconds> stopped_at_;
  std::optional<view::PanelPicture> expected_;  // none: no picture to compare with
  OutputFile* written_ = nullptr;               // the difference picture, or the picture updated
  bool updated_ = false;                        // the picture updated was written, to be put in place
  std::filesystem::path made_below_;            // updating: the directory under which those made for it lie
};

}  // namespace vistrel::cli
