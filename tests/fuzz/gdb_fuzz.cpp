// What a debugger sends, byte by byte through the packet decoder, each packet
// answered by the command handler on a board with the demonstration image,
// each continue a short run and each step one instruction: whatever the
// bytes, every reply is a packet that fits and the board goes on; never a
// crash. Detach, kill and reset end the input, as they end the session.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "board/board.h"
#include "gdb/commands.h"
#include "gdb/packet_decoder.h"

using namespace vistrel;

namespace {

constexpr int kMaxRuns = 8;  // continues and steps an input may make
constexpr board::Picoseconds kRun = board::micros(500);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const board::ElfImage image = board::ElfImage::load(VISTREL_ELF);
  board::Board board(image);
  board.halt();
  const std::ostringstream frames;
  gdb::Commands commands(board, frames);
  gdb::PacketDecoder decoder;
  const std::string stop_reply = "T05thread:1;";
  int runs = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::optional<gdb::Input> input = decoder.take(static_cast<char>(data[i]));
    if (!input || input->kind != gdb::Input::Kind::Packet) continue;
    const gdb::Answer answer = commands.answer(input->body, stop_reply);
    if (answer.reply && gdb::frame_packet(*answer.reply).size() > gdb::kPacketSize + 4) std::abort();
    switch (answer.then) {
      case gdb::Answer::Then::Nothing:
        break;
      case gdb::Answer::Then::Continue:
        if (++runs > kMaxRuns) return 0;
        board.run_until(board.now() + kRun);
        board.halt();
        break;
      case gdb::Answer::Then::Step:
        if (++runs > kMaxRuns) return 0;
        board.step();
        break;
      case gdb::Answer::Then::Detach:
      case gdb::Answer::Then::Kill:
      case gdb::Answer::Then::Reset:
        return 0;
    }
  }
  return 0;
}
