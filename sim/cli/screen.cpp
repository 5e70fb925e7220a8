#include "screen.h"

#include "view/bitmap_files.h"
#include "view/panel_png.h"
#include "view/terminal_view.h"

namespace vistrel::cli {

Screen::Screen(const ScreenSettings& settings, link::BusyLine* busy) : settings_(settings), fonts_(settings.fonts) {
  const module::Timing timing = settings.timing.empty() ? module::Timing{} : module::Timing::parse(settings.timing);
  module_ = std::make_unique<module::Module>(fonts_, timing, busy);
  if (!settings.bitmaps.empty()) view::load_bitmaps(settings.bitmaps, module_->bitmaps());
}

void Screen::show(std::ostream& out) const {
  module_->throw_font_error();  // a picture without a text the firmware sent is no result
  const module::Panel shown = module_->shown();
  if (!settings_.png.empty()) view::write_panel_png(settings_.png, shown, module_->state().brightness, settings_.scale);
  out << view::terminal_picture(shown) << std::flush;
}

}  // namespace vistrel::cli
