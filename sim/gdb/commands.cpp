#include "commands.h"

#include <cstdio>

#include "monitor.h"
#include "packet.h"
#include "target_description.h"

namespace vistrel::gdb {

namespace {

using board::Board;
using Then = Answer::Then;

// The thread the debugger sees: the one core.
constexpr const char* kThread = "1";
// Longest memory read answered at once; the debugger asks again for the rest.
constexpr std::uint32_t kMaxRead = kPacketSize / 4;

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

Answer reply(std::string text) { return {Then::Nothing, std::move(text), {}, false}; }

std::string_view before(std::string_view text, char separator) { return text.substr(0, text.find(separator)); }

}  // namespace

Answer Commands::answer(std::string_view packet, const std::string& stop_reply) {
  if (packet.empty()) return reply("");
  const std::string_view args = packet.substr(1);
  switch (packet[0]) {
    case '?':
      return reply(stop_reply);
    case 'g':
      return reply(read_registers());
    case 'G':
      return reply(write_registers(args));
    case 'p':
      return reply(read_register(args));
    case 'P':
      return reply(write_register(args));
    case 'm':
      return reply(read_memory(args));
    case 'M': {
      const std::size_t colon = args.find(':');
      if (colon == std::string_view::npos) return reply(kMalformed);
      return reply(write_memory(args.substr(0, colon), from_hex(args.substr(colon + 1))));
    }
    case 'X': {
      const std::size_t colon = args.find(':');
      if (colon == std::string_view::npos) return reply(kMalformed);
      const std::string data = unescape_binary(args.substr(colon + 1));
      return reply(write_memory(args.substr(0, colon), Bytes(data.begin(), data.end())));
    }
    case 'c':
    case 's':
      return resume(packet);
    case 'C':
    case 'S': {
      // a signal to deliver means nothing to the board: resume as 'c' or 's'
      const std::size_t semicolon = args.find(';');
      const std::string address = semicolon == std::string_view::npos ? "" : std::string(args.substr(semicolon + 1));
      if (!parse_hex(before(args, ';'))) return reply(kMalformed);
      return resume(std::string(1, static_cast<char>(packet[0] - 'A' + 'a')) + address);
    }
    case 'Z':
    case 'z':
      return reply(point(packet, packet[0] == 'Z'));
    case 'D':
      return {Then::Detach, "OK", {}, false};
    case 'k':
      return {Then::Kill, std::nullopt, {}, false};
    case 'H':
    case 'T':
    case '!':
      return reply("OK");
    case 'q':
    case 'Q':
      return query(packet);
    case 'v':
      if (packet == "vCont?") return reply("vCont;c;C;s;S;t");
      if (starts_with(packet, "vCont;")) return resume_as(packet.substr(6));
      if (starts_with(packet, "vKill")) return {Then::Kill, "OK", {}, false};
      if (starts_with(packet, "vFlashErase:")) return reply(erase_flash(packet.substr(12)));
      if (starts_with(packet, "vFlashWrite:")) return reply(write_flash(packet.substr(12)));
      if (packet == "vFlashDone") return reply("OK");
      return reply("");
    default:
      return reply("");  // unknown: the empty reply
  }
}

std::string Commands::read_registers() const {
  std::string hex;
  for (int r = 0; r < Board::kDebugRegisters; ++r) hex += register_hex(board_.debug_register(r));
  return hex;
}

std::string Commands::write_registers(std::string_view hex) {
  if (hex.size() != std::size_t{8} * Board::kDebugRegisters) return kMalformed;
  for (int r = 0; r < Board::kDebugRegisters; ++r)
    if (!register_from_hex(hex.substr(std::size_t{8} * static_cast<std::size_t>(r), 8))) return kMalformed;
  for (int r = 0; r < Board::kDebugRegisters; ++r)
    board_.set_debug_register(r, *register_from_hex(hex.substr(std::size_t{8} * static_cast<std::size_t>(r), 8)));
  return "OK";
}

std::string Commands::read_register(std::string_view packet) const {
  const auto number = parse_hex(packet);
  if (!number) return kMalformed;
  if (*number >= Board::kDebugRegisters) return kRefused;
  return register_hex(board_.debug_register(static_cast<int>(*number)));
}

std::string Commands::write_register(std::string_view packet) {
  const std::size_t equals = packet.find('=');
  if (equals == std::string_view::npos) return kMalformed;
  const auto number = parse_hex(packet.substr(0, equals));
  const auto value = register_from_hex(packet.substr(equals + 1));
  if (!number || !value) return kMalformed;
  if (*number >= Board::kDebugRegisters) return kRefused;
  board_.set_debug_register(static_cast<int>(*number), *value);
  return "OK";
}

std::string Commands::read_memory(std::string_view packet) {
  const auto range = parse_range(packet);
  if (!range) return kMalformed;
  if (range->second == 0) return "";
  const Bytes bytes = board_.debug_read(range->first, std::min(range->second, kMaxRead));
  return bytes.empty() ? kRefused : to_hex(bytes);
}

std::string Commands::write_memory(std::string_view range_text, const std::optional<Bytes>& data) {
  const auto range = parse_range(range_text);
  if (!range || !data || data->size() != range->second) return kMalformed;
  return board_.debug_write(range->first, *data) ? "OK" : kRefused;
}

// Z0/z0 software and Z1/z1 hardware breakpoints are the same on the board;
// Z2 write, Z3 read and Z4 access watchpoints of `kind` bytes.
std::string Commands::point(std::string_view packet, bool insert) {
  const std::string_view fields = before(packet.substr(1), ';');
  if (fields.size() < 2 || fields[1] != ',') return kMalformed;
  const auto range = parse_range(fields.substr(2));
  if (!range) return kMalformed;
  const auto [address, length] = *range;
  switch (fields[0]) {
    case '0':
    case '1':
      if (!insert) {
        board_.clear_breakpoint(address & ~1u);
        return "OK";
      }
      return board_.set_breakpoint(address & ~1u) ? "OK" : kRefused;
    case '2':
    case '3':
    case '4': {
      const auto kind = fields[0] == '2'   ? board::WatchKind::Write
                        : fields[0] == '3' ? board::WatchKind::Read
                                           : board::WatchKind::Access;
      if (!insert) {
        board_.clear_watchpoint(address, length, kind);
        return "OK";
      }
      return board_.set_watchpoint(address, length, kind) ? "OK" : kRefused;
    }
    default:
      return "";  // a kind of point the board does not have
  }
}

std::string Commands::erase_flash(std::string_view packet) {
  const auto range = parse_range(packet);
  if (!range) return kMalformed;
  const auto [address, length] = *range;
  const bool in_flash = address >= Board::kFlashBase && length <= Board::kFlashSize &&
                        address - Board::kFlashBase <= Board::kFlashSize - length;
  if (!in_flash) return kRefused;
  return board_.debug_write(address, Bytes(length, 0xFF)) ? "OK" : kRefused;
}

std::string Commands::write_flash(std::string_view packet) {
  const std::size_t colon = packet.find(':');
  if (colon == std::string_view::npos) return kMalformed;
  const auto address = parse_hex(packet.substr(0, colon));
  if (!address) return kMalformed;
  const std::string data = unescape_binary(packet.substr(colon + 1));
  const auto last = static_cast<std::uint64_t>(*address) + data.size();
  if (*address < Board::kFlashBase || last > std::uint64_t{Board::kFlashBase} + Board::kFlashSize) return kRefused;
  return board_.debug_write(*address, Bytes(data.begin(), data.end())) ? "OK" : kRefused;
}

// "c" or "s", with the address to resume at if the debugger gives one.
Answer Commands::resume(std::string_view packet) {
  if (packet.size() > 1) {
    const auto address = parse_hex(packet.substr(1));
    if (!address) return reply(kMalformed);
    board_.set_debug_register(Board::kPcRegister, *address & ~1u);
  }
  return {packet[0] == 's' ? Then::Step : Then::Continue, std::nullopt, {}, false};
}

// vCont: the first action is the one for the only thread.
Answer Commands::resume_as(std::string_view actions) {
  const std::string_view action = before(before(actions, ';'), ':');
  if (action == "c" || action == "s") return resume(action);
  if (!action.empty() && (action[0] == 'C' || action[0] == 'S') && parse_hex(action.substr(1)))
    return resume(std::string(1, static_cast<char>(action[0] - 'A' + 'a')));
  if (action == "t") return {Then::Nothing, "OK", {}, false};  // already halted
  return reply(kMalformed);
}

Answer Commands::query(std::string_view packet) {
  if (starts_with(packet, "qSupported")) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx", kPacketSize);
    return reply(std::string("PacketSize=") + size + ";qXfer:features:read+;qXfer:memory-map:read+;QStartNoAckMode+");
  }
  if (packet == "QStartNoAckMode") return {Then::Nothing, "OK", {}, true};
  if (starts_with(packet, "qAttached")) return reply("1");  // a debugger that quits detaches: the run goes on
  if (packet == "qC") return reply(std::string("QC") + kThread);
  if (packet == "qfThreadInfo") return reply(std::string("m") + kThread);
  if (packet == "qsThreadInfo") return reply("l");
  if (starts_with(packet, "qSymbol")) return reply("OK");
  for (const auto& [prefix, document] : {std::pair{std::string_view("qXfer:features:read:target.xml:"), &target_xml()},
                                         std::pair{std::string_view("qXfer:memory-map:read::"), &memory_map_xml()}}) {
    if (!starts_with(packet, prefix)) continue;
    const auto range = parse_range(packet.substr(prefix.size()));
    if (!range) return reply(kMalformed);
    return reply(xfer_part(*document, range->first, std::min<std::uint32_t>(range->second, kPacketSize / 2)));
  }
  if (starts_with(packet, "qXfer:")) return reply(kRefused);
  if (starts_with(packet, "qRcmd,")) {
    const auto command = from_hex(packet.substr(6));
    if (!command) return reply(kMalformed);
    const MonitorAnswer answer = monitor(std::string(command->begin(), command->end()), board_, frames_.str());
    return {answer.reset ? Then::Reset : Then::Nothing, "OK", answer.text, false};
  }
  return reply("");
}

}  // namespace vistrel::gdb
