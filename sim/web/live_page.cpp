#include "live_page.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace vistrel::web {

namespace {

using Clock = std::chrono::steady_clock;

// Often enough for a click to act at once to the eye, and for an LED's blink.
constexpr board::Picoseconds kSlice = 10 * board::kPicosPerMilli;
// The page is sent what changed at most this often.
constexpr auto kPublishEvery = std::chrono::milliseconds(50);
// How long a paused or ended run waits for a request before it looks again.
constexpr auto kWaitIdle = std::chrono::milliseconds(100);
// How long a halted core waits for the debugger before it looks at the page's requests.
constexpr int kDebuggerWaitMs = 10;
constexpr std::size_t kLogLinesKept = 200;
constexpr std::size_t kSerialBytesKept = 8192;
// A run behind the page is never stopped by a quiet link; far below the
// clock's end, so that the last activity plus this cannot overflow.
constexpr board::Picoseconds kNeverQuiet = std::numeric_limits<board::Picoseconds>::max() / 4;
// A step that meets no frame ends after this much emulated time.
constexpr board::Picoseconds kStepLimit = 1000 * board::kPicosPerMilli;

std::string pin_text(char port, int pin) { return std::string("P") + port + std::to_string(pin); }

const char* line_name(link::Line line) {
  switch (line) {
    case link::Line::Clock:
      return "SCL";
    case link::Line::Data:
      return "SDA";
    case link::Line::Busy:
      return "BUSY";
  }
  return "?";
}

}  // namespace

std::optional<std::uint8_t> LivePage::Typed::next_byte() {
  if (bytes.empty()) return std::nullopt;
  const std::uint8_t byte = bytes.front();
  bytes.pop_front();
  return byte;
}

LivePage::LivePage(Session& session, rig::Rig& rig, const module::Module& module, rig::BoardParts& parts,
                   std::vector<BusPartView> bus_parts, view::FrameLog& log, double speed, gdb::Server* debugger)
    : session_(session),
      rig_(rig),
      module_(module),
      parts_(parts),
      bus_parts_(std::move(bus_parts)),
      link_(rig.link_pins()),
      debugger_(debugger),
      speed_(std::isinf(speed) ? 0 : speed) {
  if (debugger_) {
    debugger_->share(rig_);
    mode_ = Mode::Halted;
    why_ = "the core waits at the reset vector for the debugger or the page to let it go";
  }
  log.add_output(log_text_);
  rig_.board().add_pin_listener(this);
  rig_.add_line_sink(*this);
  for (int usart = 1; usart <= 3; ++usart) {
    typed_[usart] = std::make_unique<Typed>();
    rig_.serial(usart).add_source(*typed_[usart]);
    rig_.serial(usart).add_sink(*this);
  }
}

LivePage::~LivePage() { rig_.board().remove_pin_listener(this); }

void LivePage::frame(const link::Frame& frame) {
  frame_notes_.add(frame);
  // a step ends with the frame it waited for, at its stop condition
  if (++frames_ >= step_until_frames_ && mode_ == Mode::Stepping) {
    stepped_ = true;
    rig_.board().stop();
  }
}
void LivePage::fault(const link::LinkFault&) {}

void LivePage::line_changed(const link::LineEvent& event) {
  pins_.change(line_name(event.line), event.time, event.level);
}

void LivePage::pin_changed(const board::PinEvent& event) {
  for (const link::Pin pin : {link_.clock, link_.data, link_.busy})
    if (pin.port == event.port && pin.pin == event.pin) return;  // the link's lines have their names
  pins_.change(pin_text(event.port, event.pin), event.time, event.level);
}

void LivePage::serial_byte(int usart, std::uint8_t byte, board::Picoseconds) {
  std::string& text = serial_text_[usart];
  text.push_back(static_cast<char>(byte));
  if (text.size() > kSerialBytesKept) text.erase(0, text.size() - kSerialBytesKept);
}

void LivePage::repace() {
  paced_from_ = Clock::now();
  paced_emulated_ = rig_.board().now();
}

rig::RunEnd LivePage::run(board::Picoseconds until) {
  board::Board& board = rig_.board();
  rig::RunEnd end = rig::RunEnd::TimeLimit;
  repace();
  measured_from_ = paced_from_;
  auto published = Clock::now() - kPublishEvery;
  Mode published_mode = mode_;
  bool acted = true;  // a request was carried out, or the debugger acted, since the last publication
  for (;;) {
    bool restart = false;
    if (mode_ == Mode::Running || mode_ == Mode::Stepping) {
      const board::Picoseconds next = std::min(until, board.now() + kSlice);
      end = rig_.run(next, kNeverQuiet);
      if (end == rig::RunEnd::Idle) board.idle_until(next);
      const bool stepped = std::exchange(stepped_, false) && end == rig::RunEnd::Halted;
      const bool point = debugger_ && end == rig::RunEnd::Halted && !stepped;  // a breakpoint or a watchpoint
      const bool stopped = end == rig::RunEnd::Fault || (end == rig::RunEnd::Halted && !stepped && !point);
      if (point) {
        mode_ = Mode::Halted;
        why_ = debugger_->point_hit();
      } else if (stopped || board.now() >= until) {
        end_run(end, stopped ? rig::describe(end) : "the run's time limit");
      } else if (mode_ == Mode::Stepping && (stepped || board.now() >= paced_emulated_ + kStepLimit)) {
        mode_ = Mode::Paused;
        if (debugger_) debugger_->halted_by_driver();
      }
    }
    const bool runs = mode_ == Mode::Running || mode_ == Mode::Stepping;
    if (debugger_) {
      const gdb::Server::Wish wish = debugger_->poll(runs ? 0 : kDebuggerWaitMs, runs);
      acted = acted || wish.kind != gdb::Server::Wish::Kind::None;
      follow(wish, restart);
      if (restart) return end;
    }
    const auto now = Clock::now();
    if (now - measured_from_ >= std::chrono::seconds(1)) {
      host_speed_ =
          static_cast<double>(board.now() - measured_emulated_) / board::kPicosPerMicro /
          static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(now - measured_from_).count());
      measured_from_ = now;
      measured_emulated_ = board.now();
    }
    if (now - published >= kPublishEvery || mode_ != published_mode || acted) {
      publish();
      published = now;
      published_mode = mode_;
      acted = false;
    }
    // the host waits for emulated time at the speed asked for, a request cutting the wait short;
    // a halted core has waited for the debugger already
    auto wake = now;
    if (mode_ == Mode::Running && speed_ > 0) {
      const double host_us = static_cast<double>(board.now() - paced_emulated_) / board::kPicosPerMicro / speed_;
      wake = paced_from_ + std::chrono::microseconds(std::llround(host_us));
    } else if (!runs && !debugger_) {
      wake = now + kWaitIdle;
    }
    for (const auto& request : session_.take(wake)) {
      session_.answer(request, carry_out(*request, restart));
      acted = true;
    }
    if (restart) return end;
  }
}

void LivePage::end_run(rig::RunEnd end, const std::string& why) {
  mode_ = Mode::Ended;
  why_ = why;
  if (debugger_) debugger_->run_ended(end, why);
}

// What the debugger did to the core, the page following it.
void LivePage::follow(const gdb::Server::Wish& wish, bool& restart) {
  using Kind = gdb::Server::Wish::Kind;
  if (mode_ == Mode::Ended) return;  // the debugger is told the run's end instead
  switch (wish.kind) {
    case Kind::None:
      return;
    case Kind::Release:
      if (mode_ != Mode::Halted) return;  // the page's own pause stays
      [[fallthrough]];
    case Kind::Run:
      if (mode_ != Mode::Stepping) mode_ = Mode::Running;
      why_.clear();
      repace();
      return;
    case Kind::Halt:
      mode_ = Mode::Halted;
      why_ = wish.why;
      return;
    case Kind::End:
      mode_ = Mode::Ended;
      why_ = wish.why;
      return;
    case Kind::Reset:
      restart = true;
      return;
  }
}

std::string LivePage::carry_out(const Request& request, bool& restart) {
  const std::uint64_t now = rig_.board().cycles();
  switch (request.kind) {
    case Request::Kind::Part: {
      if (const auto error = parts_.set_control(request.name, request.control, request.value, now)) return *error;
      bus_values_[request.name] = request.value;
      return "";
    }
    case Request::Kind::Serial: {
      for (const char c : request.text) typed_.at(request.port)->bytes.push_back(static_cast<std::uint8_t>(c));
      return "";
    }
    case Request::Kind::Run:
      return run_request(request, restart);
  }
  return "?";
}

std::string LivePage::run_request(const Request& request, bool& restart) {
  if (request.name == "restart") {
    restart = true;
  } else if (request.name == "speed") {
    speed_ = request.value;
    repace();
  } else if (mode_ == Mode::Ended) {
    return "the run has ended (" + request.name + " needs a restart)";
  } else if (request.name == "pause") {
    if (mode_ == Mode::Halted) return "";  // the debugger holds the core halted already
    if (mode_ != Mode::Paused && debugger_) debugger_->halted_by_driver();
    mode_ = Mode::Paused;
  } else if (request.name == "resume") {
    mode_ = Mode::Running;
    why_.clear();
    repace();
  } else if (request.name == "step") {
    mode_ = Mode::Stepping;
    why_.clear();
    step_until_frames_ = frames_ + 1;
    repace();
  }
  return "";
}

void LivePage::take_log_lines() {
  const std::string text = log_text_.str();
  log_text_.str({});
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    log_lines_.push_back(text.substr(from, end - from));
    ++log_count_;
    if (log_lines_.size() > kLogLinesKept) log_lines_.pop_front();
  }
  if (from < text.size()) log_text_ << text.substr(from);  // a line still being written
}

void LivePage::take_memories() {
  for (const BusPartView& part : bus_parts_) {
    const std::vector<std::uint8_t>* memory = part.part ? part.part->memory() : nullptr;
    if (!memory) continue;
    PartMemory& shown = memories_[part.id];
    if (shown.bytes && *shown.bytes == *memory) continue;
    shown.bytes = std::make_shared<const std::vector<std::uint8_t>>(*memory);
    ++shown.changes;
  }
}

void LivePage::publish() {
  take_log_lines();
  take_memories();
  const board::Board& board = rig_.board();
  const std::uint64_t cycles = board.cycles();
  // a button's or switch's pin, as the part holds it, at the resolution of a publication
  for (const rig::PinPart& part : parts_.pin_parts())
    if (part.kind == rig::PinPart::Kind::Button || part.kind == rig::PinPart::Kind::Switch)
      pins_.change(pin_text(part.pin.port, part.pin.number), board.now(),
                   (parts_.level(part.id, cycles).value_or(0) != 0) == part.contact.active_high);
  nlohmann::json parts = nlohmann::json::array();
  for (const rig::PinPart& part : parts_.pin_parts()) {
    nlohmann::json shown = {
        {"id", part.id}, {"kind", rig::kind_name(part.kind)}, {"pin", pin_text(part.pin.port, part.pin.number)}};
    if (const auto level = parts_.level(part.id, cycles)) shown["level"] = *level;
    if (part.kind == rig::PinPart::Kind::Potentiometer || part.kind == rig::PinPart::Kind::Analog)
      shown["volts"] = parts_.volts(part.id, cycles);
    if (part.kind == rig::PinPart::Kind::Led) shown["colour"] = part.colour.empty() ? "green" : part.colour;
    if (part.key != 0) shown["key"] = std::string(1, part.key);
    parts.push_back(std::move(shown));
  }
  for (const BusPartView& part : bus_parts_) {
    nlohmann::json shown = {{"id", part.id}, {"kind", part.kind}, {"control", part.control}};
    if (const auto set = bus_values_.find(part.id); set != bus_values_.end()) shown["value"] = set->second;
    if (const auto memory = memories_.find(part.id); memory != memories_.end())
      shown["memory"] = {{"bytes", memory->second.bytes->size()}, {"changes", memory->second.changes}};
    parts.push_back(std::move(shown));
  }
  nlohmann::json serial = nlohmann::json::object();
  for (const auto& [usart, text] : serial_text_) serial[std::to_string(usart)] = text;
  const char* modes[] = {"running", "paused", "stepping", "ended", "halted"};
  const nlohmann::json state = {
      {"time_us", board::to_micros(board.now())},
      {"mode", modes[static_cast<int>(mode_)]},
      {"why", why_},
      {"speed", speed_ > 0 ? nlohmann::json(speed_) : nlohmann::json("max")},
      {"host_speed", host_speed_},
      {"frames", frames_},
      {"where", board.where(board.pc())},
      {"parts", std::move(parts)},
      {"serial", std::move(serial)},
      {"log", log_lines_},
      {"log_count", log_count_},
      {"history_kept", PinHistory::kChangesKept},
      {"frames_kept", FrameNotes::kFramesKept},
  };
  session_.publish({state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), module_.shown(),
                    module_.state().brightness, pins_, frame_notes_, memories_, board.now()});
}

}  // namespace vistrel::web
