// What both commands put at the far end of the link: the simulated module
// with its fonts and stored bitmaps, and the views of its panel.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "module/module.h"
#include "output_file.h"
#include "picture_choice.h"

namespace vistrel::cli {

struct ScreenSettings {
  std::string png;      // empty: no PNG
  std::string bitmaps;  // empty: no stored bitmaps
  std::string timing;   // empty: the module's standard time table
  std::string fonts;    // empty: the fonts built in
  int scale = 4;
  std::string picture = "auto";  // the terminal picture's form, see choose_picture
};

// The check of refuse_overwriting, with the files the screen reads (bitmap
// files, fonts) and writes (the PNG) added to the command's own.
void check_command_files(std::vector<CommandFile> inputs, std::vector<CommandFile> outputs,
                         const ScreenSettings& screen);

class Screen {
 public:
  // busy: the line the module drives, or null when it only listens. Prints a
  // warning for each bitmap file passed over. The PNG, if asked for, is one
  // of `outputs`.
  Screen(const ScreenSettings& settings, link::BusyLine* busy, Outputs& outputs);

  module::Module& module() { return *module_; }
  // The form of the terminal picture, none when none fits standard output.
  std::optional<view::PictureForm> picture_form() const { return picture_.form; }
  // Writes the PNG, if asked for, and prints the terminal picture; throws the
  // FontError of a font a text needed that could not be loaded.
  void show(std::ostream& out);

 private:
  ScreenSettings settings_;
  std::unique_ptr<module::FontSet> font_directory_;  // when the settings name one
  const module::FontSet& fonts_;
  std::unique_ptr<module::Module> module_;
  OutputFile* png_ = nullptr;
  PictureChoice picture_;
};

}  // namespace vistrel::cli
