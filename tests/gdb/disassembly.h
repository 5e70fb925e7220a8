// An image's disassembly as the cross toolchain's objdump shows it: each
// instruction's address, size and text, by function.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vistrel::test {

struct DisassembledInstruction {
  std::uint32_t size;
  std::string text;  // mnemonic and operands
  std::string function;
};

struct DisassembledFunction {
  std::uint32_t start;
  std::uint32_t end;
};

class Disassembly {
 public:
  // Empty when objdump cannot read the image.
  explicit Disassembly(const std::string& image);

  // Instructions only: data the listing shows as .word and the like is left out.
  const std::map<std::uint32_t, DisassembledInstruction>& instructions() const { return instructions_; }
  const std::map<std::string, DisassembledFunction>& functions() const { return functions_; }
  // The instruction after the first call of `callee` in `caller`; 0 when there is none.
  std::uint32_t after_call(const std::string& caller, const std::string& callee) const;
  // The addresses of the calls (BL) a function makes, in the order they lie.
  std::vector<std::uint32_t> calls(const std::string& function) const;
  // What a test breaks on in a function: its entry, every branch target in
  // it, the instruction after every 32-bit branch, and every fourth
  // instruction besides.
  std::set<std::uint32_t> breakpoint_sample(const std::string& function) const;

 private:
  std::map<std::uint32_t, DisassembledInstruction> instructions_;
  std::map<std::string, DisassembledFunction> functions_;
};

// The functions an archive of the firmware build defines, by their demangled names.
std::vector<std::string> archive_functions(const std::string& archive);

}  // namespace vistrel::test
