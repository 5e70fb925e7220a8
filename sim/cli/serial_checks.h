// The checks of `run` on what the USARTs and the ITM's stimulus port 0
// send: texts that must be sent, and texts whose sending fails the run at
// once. A text may span lines; it is looked for in each source's bytes as
// sent, never across two sources.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "board/serial_source.h"
#include "rig/serial_port.h"

namespace vistrel::cli {

class SerialChecks : public rig::SerialSink {
 public:
  // Bytes of each USART a failed --expect-serial shows: the last ones sent,
  // where the text looked for would have been.
  static constexpr std::size_t kShownTail = 40;

  // Texts in UTF-8 (throws for one that is not); `stop` is called when a
  // forbidden text has been sent.
  SerialChecks(const std::vector<std::string>& expected, const std::vector<std::string>& forbidden,
               std::function<void()> stop);

  void serial_byte(int usart, std::uint8_t byte, board::Picoseconds time) override;

  bool stopped() const { return forbidden_sent_.has_value(); }
  // "--fail-serial 'X' was sent on USART1 at 12.345 ms"
  std::string why_stopped() const;
  // Writes each check that fails to `report`; whether all hold.
  bool hold(std::ostream& report) const;

 private:
  struct Watched {
    std::string text;
    bool sent = false;
  };
  struct Forbidden {
    std::string text;
    int usart;
    board::Picoseconds time;
  };

  std::string tail(std::size_t index) const;  // what recent_[index] shows in a message

  std::vector<Watched> expected_;
  std::vector<std::string> forbidden_;
  std::function<void()> stop_;
  // the last bytes of each source (board/serial_source.h): at least as many as the longest text
  std::array<std::string, board::kSerialSources> recent_;
  std::array<std::size_t, board::kSerialSources> sent_by_{};
  std::size_t keep_ = kShownTail;
  std::size_t sent_ = 0;
  std::optional<Forbidden> forbidden_sent_;
};

}  // namespace vistrel::cli
