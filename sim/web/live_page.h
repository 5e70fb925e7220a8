// The run behind the page: the board runs in slices of emulated time, paced
// to host time at the chosen speed, and between two the requests of the page
// act on the parts, the serial ports and the run itself, and what the page
// shows is published: the panel, the frame log, the parts' levels, the
// EEPROMs' memories, the serial ports' text, the pins' last changes and the
// link's last frames. After the firmware's end the page stays to look at
// until a restart is asked for. With a debugger sharing the core, either
// side halts it and either resumes it.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame_notes.h"
#include "gdb/server.h"
#include "link/frame.h"
#include "link/line.h"
#include "link/link_pins.h"
#include "module/module.h"
#include "pin_history.h"
#include "rig/board_parts.h"
#include "rig/rig.h"
#include "session.h"
#include "view/frame_log.h"

namespace vistrel::web {

// A bus part the page shows with its one control, such as an lm75's
// "celsius", or its memory, an EEPROM's, read at each publication.
struct BusPartView {
  std::string id;
  std::string kind;
  std::string control;
  const rig::Part* part = nullptr;
};

class LivePage : public link::FrameSink, public link::LineSink, public board::PinListener, public rig::SerialSink {
 public:
  // Listens to `rig`'s pins, link and USARTs and feeds their RX; all outlive
  // this. With `debugger`, the core starts halted at the reset vector for it.
  LivePage(Session& session, rig::Rig& rig, const module::Module& module, rig::BoardParts& parts,
           std::vector<BusPartView> bus_parts, view::FrameLog& log, double speed, gdb::Server* debugger = nullptr);
  ~LivePage() override;
  LivePage(const LivePage&) = delete;
  LivePage& operator=(const LivePage&) = delete;

  // Runs until a restart is asked for, the run ending at `until` (kForever:
  // never) or where the firmware stopped, and the page served after that;
  // answers what the run did last.
  rig::RunEnd run(board::Picoseconds until);
  static constexpr board::Picoseconds kForever = board::kPicosPerMilli * 1000 * 3600 * 24 * 365;  // a year

  void frame(const link::Frame& frame) override;
  void fault(const link::LinkFault& fault) override;
  void line_changed(const link::LineEvent& event) override;
  void pin_changed(const board::PinEvent& event) override;
  void serial_byte(int usart, std::uint8_t byte, board::Picoseconds time) override;

 private:
  struct Typed : rig::ByteSource {
    std::deque<std::uint8_t> bytes;
    std::optional<std::uint8_t> next_byte() override;
    bool ended() const override { return false; }  // the page may type more
  };
  enum class Mode { Running, Paused, Stepping, Ended, Halted };  // Halted: by the debugger

  // "" when carried out, else why not; `restart` is set for a restart.
  std::string carry_out(const Request& request, bool& restart);
  std::string run_request(const Request& request, bool& restart);
  void follow(const gdb::Server::Wish& wish, bool& restart);
  void end_run(rig::RunEnd end, const std::string& why);
  void publish();
  void take_log_lines();
  void take_memories();
  void repace();

  Session& session_;
  rig::Rig& rig_;
  const module::Module& module_;
  rig::BoardParts& parts_;
  const std::vector<BusPartView> bus_parts_;
  std::map<std::string, double> bus_values_;  // the controls the page set
  std::ostringstream log_text_;               // the frame log's lines as they come
  std::deque<std::string> log_lines_;
  std::uint64_t log_count_ = 0;
  std::map<int, std::string> serial_text_;  // the last bytes each USART sent
  std::map<int, std::unique_ptr<Typed>> typed_;
  PinHistory pins_;
  FrameNotes frame_notes_;
  std::map<std::string, PartMemory> memories_;
  link::LinkPins link_;
  std::size_t frames_ = 0;
  gdb::Server* debugger_;
  Mode mode_ = Mode::Running;
  std::string why_;  // why the run ended, or why the debugger holds the core
  std::size_t step_until_frames_ = 0;
  bool stepped_ = false;  // the frame a step waited for came, and stopped the core
  double speed_;          // emulated per host time; 0 for no pacing
  std::chrono::steady_clock::time_point paced_from_;
  board::Picoseconds paced_emulated_ = 0;
  double host_speed_ = 0;  // as measured over the last second
  std::chrono::steady_clock::time_point measured_from_;
  board::Picoseconds measured_emulated_ = 0;
};

}  // namespace vistrel::web
