// What the debugger is told about the target: the core's registers as an
// M-profile ARM, and the memory map of the board, whose flash it writes with
// its flash commands.
#pragma once

#include <cstdint>
#include <string>

namespace vistrel::gdb {

inline constexpr std::uint32_t kFlashBlockSize = 0x400;  // one erase page of the STM32F103C8

// r0 to r12, sp, lr, pc and xpsr, numbered 0 to 16 as the board numbers them.
const std::string& target_xml();
const std::string& memory_map_xml();

// The part of `document` a qXfer read asks for: 'm' and the data when more
// follows, 'l' and the data for the last part.
std::string xfer_part(const std::string& document, std::uint32_t offset, std::uint32_t length);

}  // namespace vistrel::gdb
