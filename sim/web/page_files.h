// The page's files, built into the program from sim/web/page/: the page
// works with no network, everything it needs served by the program.
#pragma once

#include <span>
#include <string_view>

namespace vistrel::web {

struct PageFile {
  std::string_view path;  // "/", "/page.js"
  std::string_view type;  // its media type, all of them UTF-8 text
  std::string_view body;
};

std::span<const PageFile> page_files();

}  // namespace vistrel::web
