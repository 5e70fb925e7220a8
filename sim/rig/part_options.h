// The NAME=VALUE options of one part, taken one by one by the part's maker:
// each value checked as it is taken, and any option left over refused with
// the names the kind allows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/time.h"
#include "part.h"

namespace vistrel::rig {

// yes/no, true/false, on/off or 1/0, as a part's options and the board file
// write a choice of two; nullopt for anything else.
std::optional<bool> parse_flag(const std::string& text);

class PartOptions {
 public:
  explicit PartOptions(const PartRequest& request) : request_(request) {}

  const PartRequest& request() const { return request_; }

  std::optional<std::string> text(const std::string& name);
  // An integer, decimal or 0x hex, from `low` to `high`.
  std::optional<std::uint32_t> number(const std::string& name, std::uint32_t low, std::uint32_t high);
  std::optional<double> real(const std::string& name, double low, double high);
  // As parse_flag reads it.
  std::optional<bool> flag(const std::string& name);
  // One of `allowed`.
  std::optional<std::string> choice(const std::string& name, const std::vector<std::string>& allowed);
  // A time such as 5ms, 250us or 1.5s, from `low` to `high`.
  std::optional<board::Picoseconds> time(const std::string& name, board::Picoseconds low, board::Picoseconds high);
  // A rate such as 100kHz, 1MHz or 400000 (Hz), from `low` to `high` Hz.
  std::optional<double> rate(const std::string& name, double low, double high);
  // Bytes as hexadecimal digits, two a byte: "0102AB"; 1 to `most` bytes.
  std::optional<std::vector<std::uint8_t>> bytes(const std::string& name, std::size_t most);
  // Throws for an option not taken.
  void finish() const;
  // std::invalid_argument with the part's text and `what`.
  [[noreturn]] void fail(const std::string& what) const;

 private:
  std::optional<std::string> take(const std::string& name);

  const PartRequest& request_;
  std::vector<std::string> taken_;
};

}  // namespace vistrel::rig
