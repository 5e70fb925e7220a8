#include "usb_control.h"

#include <utility>

namespace vistrel::rig {

ControlTransfer control_request(std::string what, std::uint8_t request_type, std::uint8_t request, std::uint16_t value,
                                std::uint16_t index, std::uint16_t length, std::vector<std::uint8_t> data) {
  ControlTransfer transfer;
  transfer.what = std::move(what);
  transfer.setup = {request_type,
                    request,
                    static_cast<std::uint8_t>(value),
                    static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(index),
                    static_cast<std::uint8_t>(index >> 8),
                    static_cast<std::uint8_t>(length),
                    static_cast<std::uint8_t>(length >> 8)};
  transfer.data = std::move(data);
  transfer.stage = ControlTransfer::Stage::Setup;
  return transfer;
}

}  // namespace vistrel::rig
