#include "screen.h"

#include <iostream>

#include "view/bitmap_files.h"
#include "view/panel_png.h"
#include "view/terminal_view.h"

namespace vistrel::cli {

void check_command_files(std::vector<CommandFile> inputs, std::vector<CommandFile> outputs,
                         const ScreenSettings& screen) {
  if (!screen.bitmaps.empty())
    for (const view::BitmapFile& file : view::list_bitmap_files(screen.bitmaps).files)
      inputs.push_back({"the bitmap file", file.path});
  if (!screen.fonts.empty())
    for (const std::string& file : module::FontSet::files(screen.fonts)) inputs.push_back({"the font file", file});
  outputs.push_back({"--png", screen.png});
  refuse_overwriting(inputs, outputs);
}

Screen::Screen(const ScreenSettings& settings, link::BusyLine* busy, Outputs& outputs)
    : settings_(settings),
      font_directory_(settings.fonts.empty() ? nullptr : std::make_unique<module::FontSet>(settings.fonts)),
      fonts_(font_directory_ ? *font_directory_ : module::FontSet::built_in()),
      picture_(choose_picture(settings.picture, room_of_stdout())) {
  const module::Timing timing = settings.timing.empty() ? module::Timing{} : module::Timing::parse(settings.timing);
  module_ = std::make_unique<module::Module>(fonts_, timing, busy);
  if (!settings.bitmaps.empty())
    for (const std::string& warning : view::load_bitmaps(settings.bitmaps, module_->bitmaps()).warnings)
      std::cerr << "vistrel-sim: " << warning << '\n';
  if (!settings.png.empty()) png_ = &outputs.add(settings.png);
}

void Screen::show(std::ostream& out) {
  module_->throw_font_error();  // a picture without a text the firmware sent is no result
  const module::Panel shown = module_->shown();
  if (png_)
    view::write_png(png_->stream(), settings_.png,
                    view::render_panel(shown, module_->state().brightness, settings_.scale));
  out << (picture_.form ? view::terminal_picture(shown, *picture_.form) : picture_.note) << std::flush;
}

}  // namespace vistrel::cli
