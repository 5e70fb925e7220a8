#include "i2c_controller.h"

#include <algorithm>
#include <cstdio>

namespace vistrel::rig {

namespace {

std::string hex_bytes(const std::vector<std::uint8_t>& bytes, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && i < bytes.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02X", bytes[i]);
    text += (text.empty() ? "" : " ") + std::string(byte);
  }
  return text;
}

}  // namespace

std::optional<PlannedI2cTransfer> ScriptedI2cController::next() {
  if (done_ == plan_.count.value_or(plan_.every ? ~0u : 1u)) return std::nullopt;
  PlannedI2cTransfer planned{start_, plan_.bit, {}};
  planned.transfer.address = plan_.address;
  planned.transfer.write = plan_.write;
  planned.transfer.read = plan_.read;
  return planned;
}

std::string ScriptedI2cController::done(const board::I2cTransferResult& result, Picoseconds now) {
  ++done_;
  if (plan_.every)
    while (start_ < now) start_ += *plan_.every;
  char line[64];
  std::snprintf(line, sizeof line, "0x%02X:", plan_.address);
  std::string text = line;
  if (!result.address_ack) return text + " address nack";
  const std::vector<std::uint8_t>& write = plan_.write;
  if (!write.empty()) {
    const bool all = result.written == write.size();
    text += " write " + hex_bytes(write, result.written + 1) + (all ? " ack" : " nack");
    if (!all) return text;
  }
  if (plan_.read != 0) {
    if (!write.empty() && !result.read_address_ack) return text + ", read address nack";
    text += (write.empty() ? " read " : ", read ") + hex_bytes(result.read, result.read.size());
  }
  if (write.empty() && plan_.read == 0) text += " ack";
  return text;
}

}  // namespace vistrel::rig
