/*
 * Builds two XML documents for the debugger, one listing the core's registers and one the board's
 * memory regions, and serves them in pieces. Each document is made on the first call of its
 * accessor and kept for the rest of the run. xfer_part then cuts whichever document it is given,
 * using only the offset and length of the request, so no position is remembered between requests.
 */
#include "target_description.h"

#include <cstdio>

#include "board/board.h"
#include "packet.h"

namespace vistrel::gdb {

namespace {

using board::Board;

std::string make_target_xml() {
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<target version=\"1.0\">\n"
      "<architecture>arm</architecture>\n"
      "<feature name=\"org.gnu.gdb.arm.m-profile\">\n";
  // GDB numbers registers in the order they are listed, as none has a regnum: r0 to r12 take 0 to
  // 12, sp, lr, pc and xpsr 13 to 16, and msp to control 17 to 22. Moving or inserting a line
  // renumbers all that follow.
  for (int r = 0; r <= 12; ++r) xml += "<reg name=\"r" + std::to_string(r) + "\" bitsize=\"32\" type=\"uint32\"/>\n";
  xml +=
      "<reg name=\"sp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
      "<reg name=\"lr\" bitsize=\"32\"/>\n"
      "<reg name=\"pc\" bitsize=\"32\" type=\"code_ptr\"/>\n"
      "<reg name=\"xpsr\" bitsize=\"32\"/>\n"
      "</feature>\n"
      // the stack pointers and masks: what unwinds a backtrace through an exception frame
      "<feature name=\"org.gnu.gdb.arm.m-system\">\n"
      "<reg name=\"msp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
      "<reg name=\"psp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
      "<reg name=\"primask\" bitsize=\"32\" type=\"uint32\"/>\n"
      "<reg name=\"basepri\" bitsize=\"32\" type=\"uint32\"/>\n"
      "<reg name=\"faultmask\" bitsize=\"32\" type=\"uint32\"/>\n"
      "<reg name=\"control\" bitsize=\"32\" type=\"uint32\"/>\n"
      "</feature>\n"
      "</target>\n";
  return xml;
}

// An empty `inside` gives a self-closing element, anything else is wrapped between the opening and
// closing tags.
std::string region(const char* type, std::uint32_t start, std::uint32_t length, const std::string& inside = "") {
  char head[96];
  std::snprintf(head, sizeof head, "<memory type=\"%s\" start=\"0x%08x\" length=\"0x%x\"", type, start, length);
  return std::string(head) + (inside.empty() ? "/>\n" : ">" + inside + "</memory>\n");
}

// Flash at its own address, and seen at 0 (read only there); RAM; and the
// peripheral windows, which the debugger reads and writes as memory.
std::string make_memory_map_xml() {
  char block[64];
  // GDB rounds its flash erases to this block size.
  std::snprintf(block, sizeof block, "<property name=\"blocksize\">0x%x</property>", kFlashBlockSize);
  // Once GDB has a memory map it refuses, by default, addresses outside every region, so a window
  // the debugger should reach needs an entry here.
  return "<?xml version=\"1.0\"?>\n"
         "<memory-map>\n" +
         region("rom", 0, Board::kFlashSize) + region("flash", Board::kFlashBase, Board::kFlashSize, block) +
         region("ram", Board::kRamBase, Board::kRamSize) +
         region("ram", Board::kPeripheralBase, Board::kPeripheralSize) +
         region("ram", Board::kDebugBlocksBase, Board::kDebugBlocksSize) +
         region("ram", Board::kSystemControlBase, Board::kSystemControlSize) + "</memory-map>\n";
}

}  // namespace

const std::string& target_xml() {
  static const std::string xml = make_target_xml();
  return xml;
}

const std::string& memory_map_xml() {
  static const std::string xml = make_memory_map_xml();
  return xml;
}

std::string xfer_part(const std::string& document, std::uint32_t offset, std::uint32_t length) {
  // Also keeps substr from throwing, which it does for an offset past the end.
  if (offset >= document.size()) return "l";
  const std::string part = document.substr(offset, length);
  // Offsets count unescaped bytes, so the size compared is the one before escaping. With 1000
  // bytes and requests of 600, offset 0 gives 'm' and 600 bytes, and offset 600 gives 'l' and the
  // last 400.
  return (offset + part.size() < document.size() ? "m" : "l") + escape_binary(part);
}

}  // namespace vistrel::gdb
