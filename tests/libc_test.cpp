// The C library on our device support, run on the emulated board: malloc's
// heap between the stack's top and the end of RAM, refused past it, and
// stdout and stderr on the USART an image names, each '\n' sent as "\r\n".
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "support/test_rig.h"

namespace vistrel::test {
namespace {

constexpr std::uint32_t kRamEnd = 0x2000'0000 + 20 * 1024;

struct UsartText : rig::SerialSink {
  std::array<std::string, 3> sent;  // USART1 to USART3
  void serial_byte(int usart, std::uint8_t byte, Picoseconds) override {
    sent.at(static_cast<std::size_t>(usart - 1)).push_back(static_cast<char>(byte));
  }
};

struct LibcRun {
  rig::RunEnd end;
  UsartText usarts;
};

LibcRun run_libc_image(const board::ElfImage& elf) {
  rig::Rig rig(elf);
  LibcRun run{rig::RunEnd::Fault, {}};
  for (int usart = 1; usart <= 3; ++usart) rig.serial(usart).add_sink(run.usarts);
  run.end = rig.run(board::millis(3'000), board::millis(3'000));
  return run;
}

board::ElfImage load(const std::string& image) { return board::ElfImage::load(test_image(image)); }

std::uint32_t address_of(const board::ElfImage& elf, const std::string& symbol) {
  const auto found = elf.symbol(symbol);
  EXPECT_TRUE(found) << symbol;
  return found ? found->address : 0;
}

// Every image on our linker script has the heap from the stack's top to the
// end of RAM, whether it links the C library or not.
TEST(Libc, TheHeapRunsFromTheStacksTopToTheEndOfRam) {
  for (const char* image : {"Vistrel", "Counter", "Printf", "Libc_heap"}) {
    SCOPED_TRACE(image);
    const board::ElfImage elf = load(image);
    EXPECT_EQ(address_of(elf, "end"), address_of(elf, "_estack"));
    EXPECT_EQ(address_of(elf, "_eheap"), kRamEnd);
  }
}

// malloc hands out blocks until the heap's end, then NULL with ENOMEM, every
// block inside the heap; the break goes exactly to _eheap and not a byte past.
TEST(Libc, MallocStopsAtTheHeapsEnd) {
  const board::ElfImage elf = load("Libc_heap");
  const std::uint32_t heap = address_of(elf, "_eheap") - address_of(elf, "end");
  const LibcRun run = run_libc_image(elf);
  ASSERT_EQ(run.end, rig::RunEnd::Idle);
  const std::string& text = run.usarts.sent[0];

  unsigned blocks = 0, from_end = 0, to_eheap = 0;
  const std::string head = "heap " + std::to_string(heap) + " bytes\r\n";
  ASSERT_EQ(text.substr(0, head.size()), head) << text;
  ASSERT_EQ(std::sscanf(text.c_str() + head.size(),
                        "%u blocks, then NULL with ENOMEM\r\nblocks from end + %u to _eheap - %u\r\n", &blocks,
                        &from_end, &to_eheap),
            3)
      << text;
  constexpr unsigned kBlock = 256;
  EXPECT_GT(blocks, 0u);
  EXPECT_LE(from_end + blocks * kBlock + to_eheap, heap);
  EXPECT_LT(to_eheap, kBlock + 16) << "room for one more block was left";
  const std::string tail =
      "break refused one byte past _eheap, taken to _eheap, refused below end\r\n"
      "sentinel intact\r\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

// stdout and stderr go to the USART the image was built with, and nowhere
// else; a file that is not the console, and stdin, fail as the library expects.
TEST(Libc, StdoutAndStderrGoToTheUsartNamed) {
  const struct {
    const char* image;
    int usart;
    std::string sent;
  } cases[] = {
      {"Libc_usart2", 2, "stdout on USART2\r\nstderr too\r\nfile 3 EBADF, stdin at its end\r\n"},
      {"Printf", 1, "3 temperatures\r\n -40 C =  -40 F\r\n   0 C =   32 F\r\n  37 C =   98 F\r\n"},
      {"PrintfFloat", 1,
       "3 temperatures\r\n -40 C =  -40 F\r\n   0 C =   32 F\r\n  37 C =   98 F\r\n"
       "-39.5 C = -39.10 F\r\n  0.5 C =  32.90 F\r\n 37.5 C =  99.50 F\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const LibcRun run = run_libc_image(load(c.image));
    EXPECT_EQ(run.end, rig::RunEnd::Idle);
    for (int usart = 1; usart <= 3; ++usart)
      EXPECT_EQ(run.usarts.sent.at(static_cast<std::size_t>(usart - 1)), usart == c.usart ? c.sent : "")
          << "USART" << usart;
  }
}

}  // namespace
}  // namespace vistrel::test
