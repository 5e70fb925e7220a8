/*
 * Maps each link line to its fixed label, or "?" for other values.
 */
#include "line.h"

namespace vistrel::link {

const char* line_name(Line line) {
  switch (line) {
    case Line::Clock:
      return "clock";
    case Line::Data:
      return "data";
    case Line::Busy:
      return "BUSY";
  }
  return "?";
}

}  // namespace vistrel::link
