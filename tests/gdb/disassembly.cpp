/*
 * Turns objdump's listing of an image into two tables, the address range of each function and the
 * instructions by address, and answers questions about calls and breakpoint places from them. The
 * constructor does all the parsing, and the other methods only look things up. Branches and calls
 * are recognised by their text, so the patterns depend on how objdump writes them. Listing an
 * archive's functions is separate and reads nm's output.
 */
#include "gdb/disassembly.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include "support/command.h"

namespace vistrel::test {

namespace {

// The mnemonic must be followed by a space, so returns such as "bx lr" don't count: their text
// names no target.
bool is_branch(const std::string& text) {
  static const std::regex branch("^(b(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le)?(\\.n|\\.w)?|cbn?z|bl)\\s");
  return std::regex_search(text, branch);
}

// The address a branch's text names: "beq.n 800022c <I2C_Send+0x2c>".
std::uint32_t branch_target(const std::string& text) {
  static const std::regex target("\\s([0-9a-f]+) <");
  std::smatch match;
  return std::regex_search(text, match, target) ? static_cast<std::uint32_t>(std::stoul(match[1], nullptr, 16)) : 0;
}

}  // namespace

Disassembly::Disassembly(const std::string& image) {
  const CommandResult listing = run_shell("arm-none-eabi-objdump -d -C '" + image + "'");
  static const std::regex function("^([0-9a-f]+) <(.+)>:$");
  static const std::regex line("^ *([0-9a-f]+):\t([0-9a-f ]+?) *\t(.*)$");
  std::istringstream lines(listing.output);
  std::string text, current;
  while (std::getline(lines, text)) {
    std::smatch match;
    if (std::regex_match(text, match, function)) {
      current = match[2];
      const auto start = static_cast<std::uint32_t>(std::stoul(match[1], nullptr, 16));
      // The range starts empty and grows with the lines below. A name that appears twice keeps the
      // range of its last appearance.
      functions_[current] = {start, start};
    } else if (std::regex_match(text, match, line) && !current.empty()) {
      std::string bytes = match[2];
      std::erase(bytes, ' ');
      const auto address = static_cast<std::uint32_t>(std::stoul(match[1], nullptr, 16));
      // Two hex digits make a byte: "b510" has size 2, "f000 f812" without its space has size 4.
      const auto size = static_cast<std::uint32_t>(bytes.size() / 2);
      // Moved before literal pools are skipped, so the range covers them although instructions_
      // has no entry there.
      functions_[current].end = address + size;
      std::string instruction = match[3];
      if (instruction.empty() || instruction[0] == '.') continue;  // .word, .short: a literal pool
      std::replace(instruction.begin(), instruction.end(), '\t', ' ');
      instructions_[address] = {size, instruction, current};
    }
  }
}

// The address where the first such call returns to, or 0 if there is none. The angle brackets make
// the name match whole, so a longer name that contains it is passed over.
std::uint32_t Disassembly::after_call(const std::string& caller, const std::string& callee) const {
  for (const std::uint32_t address : calls(caller)) {
    const DisassembledInstruction& call = instructions_.at(address);
    if (call.text.find("<" + callee + ">") != std::string::npos) return address + call.size;
  }
  return 0;
}

std::vector<std::uint32_t> Disassembly::calls(const std::string& function) const {
  std::vector<std::uint32_t> addresses;
  // The space after "bl" keeps out "bls" and "blx". Addresses come out in ascending order.
  for (const auto& [address, instruction] : instructions_)
    if (instruction.function == function && instruction.text.rfind("bl ", 0) == 0) addresses.push_back(address);
  return addresses;
}

std::set<std::uint32_t> Disassembly::breakpoint_sample(const std::string& function) const {
  std::set<std::uint32_t> sample;
  const auto range = functions_.find(function);
  if (range == functions_.end()) return sample;
  // Accepts only the start of a listed instruction within the function. This drops literal pools,
  // targets in other functions, and the 0 that branch_target gives when the text names none.
  const auto inside = [&](std::uint32_t address) {
    return address >= range->second.start && address < range->second.end && instructions_.count(address);
  };
  int index = 0;
  for (auto it = instructions_.lower_bound(range->second.start);
       it != instructions_.end() && it->first < range->second.end; ++it, ++index) {
    const auto& [address, instruction] = *it;
    // Takes every fourth instruction, and adds the places where control arrives: branch targets,
    // and the instruction behind a four-byte branch, which is where a bl returns.
    if (index % 4 == 0) sample.insert(address);
    if (!is_branch(instruction.text)) continue;
    if (inside(branch_target(instruction.text))) sample.insert(branch_target(instruction.text));
    if (instruction.size == 4 && inside(address + 4)) sample.insert(address + 4);
  }
  return sample;
}

std::vector<std::string> archive_functions(const std::string& archive) {
  const CommandResult listing = run_shell("arm-none-eabi-nm -C --defined-only '" + archive + "'");
  // T and t are global and local code symbols, W weak ones. Data symbols don't match and are left
  // out.
  static const std::regex symbol("^[0-9a-f]+ [TtW] (.+)$");
  std::vector<std::string> names;
  std::istringstream lines(listing.output);
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    if (std::regex_match(text, match, symbol)) names.push_back(match[1]);
  }
  return names;
}

}  // namespace vistrel::test
