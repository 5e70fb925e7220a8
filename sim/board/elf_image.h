// A firmware image read from an ELF file: the bytes to place in flash and the
// symbol table.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vistrel::board {

class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Segment {
  std::uint32_t address;  // load address
  std::vector<std::uint8_t> bytes;
};

// A stretch of Thumb code, [start, end).
struct CodeRange {
  std::uint32_t start;
  std::uint32_t end;
};

struct Symbol {
  std::string name;  // demangled
  std::uint32_t address;
  std::uint32_t size;
  std::string linkage_name = {};  // as the symbol table has it, mangled
};

class ElfImage {
 public:
  // Reads a 32-bit little-endian ARM executable; throws ImageError naming the
  // file for anything else.
  static ElfImage load(const std::string& path);

  const std::string& path() const { return path_; }
  const std::vector<Segment>& segments() const { return segments_; }
  std::optional<Symbol> symbol(const std::string& name) const;
  // The name of the symbol that covers `address`, or "" when none does.
  std::string symbol_at(std::uint32_t address) const;
  // Where the image holds code, in address order: the stretches its mapping
  // symbols mark as Thumb code, or its functions when it has none.
  const std::vector<CodeRange>& code() const { return code_; }
  // The functions (STT_FUNC) and data objects (STT_OBJECT), each in address
  // order, one name an address: a strong one rather than its weak aliases.
  const std::vector<Symbol>& functions() const { return functions_; }
  const std::vector<Symbol>& objects() const { return objects_; }

 private:
  std::string path_;
  std::vector<Segment> segments_;
  std::map<std::string, Symbol> by_name_;
  std::map<std::uint32_t, Symbol> by_address_;
  std::vector<CodeRange> code_;
  std::vector<Symbol> functions_;
  std::vector<Symbol> objects_;
};

}  // namespace vistrel::board
