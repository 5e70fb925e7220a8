// What the run's thread and the web server's threads share: the last picture
// of the board the run published, and the requests from the page that wait
// for the run to act on them between two slices of emulated time. The board
// itself is touched by the run's thread alone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frame_notes.h"
#include "module/panel.h"
#include "pin_history.h"

namespace vistrel::web {

// One request of the page or a script, for the run to carry out.
struct Request {
  enum class Kind { Part, Serial, Run };
  Kind kind = Kind::Run;
  std::string name;     // the part's id, or the run's action
  std::string control;  // a part's control
  double value = 0;     // a part's control's value; the run's speed, 0 for no pacing
  int port = 0;         // a serial port's USART
  std::string text;     // what a serial port receives
};

// A bus part's memory as the run last saw it; `changes` goes up each time
// the contents do, so that the page fetches them again only then.
struct PartMemory {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::uint64_t changes = 0;
};

// What the page shows, as the run last published it.
struct Snapshot {
  std::string state;  // the JSON of GET /api/state
  module::Panel panel;
  std::uint8_t brightness = 0;
  PinHistory pins;
  FrameNotes frames;
  std::map<std::string, PartMemory> memories;  // by the part's id
  board::Picoseconds now = 0;
};

class Session {
 public:
  // The run's side.
  void publish(Snapshot snapshot);
  // The requests made since the last call, waiting for one until `until` when there is none.
  std::vector<std::shared_ptr<Request>> take(std::chrono::steady_clock::time_point until);
  // Answers `request`: "" when it was carried out, else why not.
  void answer(const std::shared_ptr<Request>& request, const std::string& error);

  // The server's side: waits for the run's answer; a run that does not
  // answer within `timeout` is said to be busy.
  std::string submit(Request request, std::chrono::milliseconds timeout);
  Snapshot snapshot() const;
  // The JSON of GET /api/state alone, without copying the rest.
  std::string state() const;
  // The state once it is newer than `version`, or none after `timeout`; `version` follows it.
  std::optional<std::string> newer_state(std::uint64_t& version, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;  // a new snapshot, a new request or an answer
  Snapshot snapshot_;
  std::uint64_t version_ = 0;
  std::deque<std::shared_ptr<Request>> requests_;
  std::vector<std::pair<std::shared_ptr<Request>, std::string>> answers_;
};

}  // namespace vistrel::web
