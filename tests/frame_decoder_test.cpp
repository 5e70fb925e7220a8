// The frame decoder on waveforms made here, ideal and faulty.
#include "link/frame_decoder.h"

#include <gtest/gtest.h>

#include "support/test_rig.h"
#include "support/waveform.h"

namespace vistrel::test {
namespace {

using board::micros;

// The struct is itself the sink the decoder reports to, so frames, faults and notices land in the
// members inherited from Recording. Each call builds a new decoder, so no line state carries over,
// but the recorded lists are not emptied between calls.
struct Decoded : Recording {
  void decode(const Waveform& w, bool finish = true) {
    link::FrameDecoder decoder(*this);
    w.play(decoder);
    // Tells the decoder when the waveform ended. A frame with no stop is still open here, and the
    // test of the open frame relies on this call.
    if (finish) decoder.finish(w.now());
  }
};

// Phases of exactly 50 us must pass without a fault: the limit itself is allowed.
TEST(FrameDecoder, DecodesFramesWithTheirStartAndStopTimes) {
  Waveform w(micros(50));
  w.data(true).wait();
  w.start().byte(0x00).byte(0x10).stop();
  // Taken after the first stop and before the second start, so it must fall strictly between one
  // frame's end and the next one's start.
  const Picoseconds between = w.now();
  w.start().byte(0xFF).byte(0xA5).byte(0x01).stop();

  Decoded d;
  d.decode(w);
  ASSERT_EQ(d.frames.size(), 2u);
  EXPECT_EQ(d.frames[0].bytes, (Bytes{0x00, 0x10}));
  EXPECT_EQ(d.frames[1].bytes, (Bytes{0xFF, 0xA5, 0x01}));
  EXPECT_LT(d.frames[0].end, between);
  EXPECT_GT(d.frames[1].start, between);
  // The message is evaluated only when the expectation fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(d.faults.empty()) << d.faults.front().what;
}

TEST(FrameDecoder, FlagsPhasesShorterThanTheHalfPeriodButKeepsTheBytes) {
  Waveform w(micros(20));
  w.data(true).wait().start().byte(0x5A).stop();
  Decoded d;
  d.decode(w);
  ASSERT_EQ(d.frames.size(), 1u);
  EXPECT_EQ(d.frames[0].bytes, Bytes{0x5A});
  ASSERT_FALSE(d.faults.empty());
  EXPECT_NE(d.faults[0].what.find("shorter than the 50.000 us half-period"), std::string::npos) << d.faults[0].what;
}

// One faulty waveform: build appends it to an idle link, frames holds what must still be decoded
// from it, without the closing 0x44 frame, and fault is a part of the first fault's text.
struct MalformedCase {
  const char* name;
  void (*build)(Waveform&);
  std::vector<Bytes> frames;
  const char* fault;
};

TEST(FrameDecoder, ReportsMalformedWaveformsAndGoesOn) {
  const std::vector<MalformedCase> cases = {
      {"start inside a frame",
       [](Waveform& w) {
         // The lone bit is a 1 and leaves data high, so its fall while the clock is high makes a
         // start. The unfinished byte is dropped, and 0x11 and 0x22 come out as separate frames.
         w.start().byte(0x11).bits(0x80, 1).clock(true).wait().data(false).wait().clock(false).wait().byte(0x22).stop();
       },
       {{0x11}, {0x22}},
       "start condition inside a frame"},
      {"stop in the middle of a byte",
       [](Waveform& w) { w.start().byte(0x11).bits(0xE0, 3).stop(); },
       {{0x11}},
       "after 3 bits of byte 2"},
      {"stop right after the start",
       [](Waveform& w) { w.start().clock(true).wait().data(true).wait().clock(false); },
       {},
       "frame without bytes"},
      // the stop that brings the link up, as the firmware sends it with no delays yet
      {"stop outside a frame, clock high too short before it",
       [](Waveform& w) { w.data(false).wait().clock(true).data(true).wait().clock(false).wait(); },
       {},
       "clock high before the stop lasted 0.100 us"},
      {"stop outside a frame, clock high too short after it",
       [](Waveform& w) { w.data(false).wait().clock(true).wait().data(true).clock(false).wait(); },
       {},
       "clock high after the stop lasted 0.100 us"},
      {"start right after a stop, the clock held high",
       [](Waveform& w) {
         // Data rises and falls again with no wait between: a stop, then a start 0.1 us later. The
         // clock had been high for longer, so the time reported counts from the stop, not from the
         // clock's rise.
         w.start().byte(0x11).data(false).wait().clock(true).wait().data(true).data(false).wait().clock(false).wait();
         w.byte(0x22).stop();
       },
       {{0x11}, {0x22}},
       "clock high before the start lasted 0.100 us"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Waveform w(micros(50));
    w.data(true).wait();
    c.build(w);
    w.wait().start().byte(0x44).stop();  // the decoder still takes the next frame
    Decoded d;
    d.decode(w);
    std::vector<Bytes> bytes;
    for (const link::Frame& f : d.frames) bytes.push_back(f.bytes);
    std::vector<Bytes> expected = c.frames;
    expected.push_back({0x44});
    EXPECT_EQ(bytes, expected);
    // Only the first fault is compared; a case may cause more. A failed ASSERT leaves the whole
    // test, so later cases do not run.
    ASSERT_FALSE(d.faults.empty());
    EXPECT_NE(d.faults[0].what.find(c.fault), std::string::npos) << d.faults[0].what;
  }
}

// A recording that begins with both lines high begins with no stop condition.
TEST(FrameDecoder, TheFirstLevelsAtTimeZeroAreWhereTheLinesStart) {
  Waveform w(micros(50), 0);
  // The clock is set high before data, an order that would read as a stop if these levels were
  // taken as edges; hence the check for no notices as well as no faults.
  w.clock(true).data(true).wait().clock(false).wait().frame({0x55});
  Decoded d;
  d.decode(w);
  ASSERT_EQ(d.frames.size(), 1u);
  EXPECT_EQ(d.frames[0].bytes, Bytes{0x55});
  EXPECT_TRUE(d.faults.empty()) << d.faults.front().what;
  EXPECT_TRUE(d.notices.empty()) << d.notices.front().what;
}

// The stop that brings the link up reads as what it is; one between frames
// is the stray stop it always was.
TEST(FrameDecoder, NamesTheStopBeforeAnyFrameTheLinkReleased) {
  // Data rises while the clock is high, with a wait around each edge so that no phase is too
  // short. Both calls send the same shape, so only the frame between them can change the notice.
  const auto stop = [](Waveform& w) { w.data(false).wait().clock(true).wait().data(true).wait().clock(false).wait(); };
  Waveform w(micros(50));
  w.data(true).wait();
  stop(w);
  w.frame({0x55});
  stop(w);
  Decoded d;
  d.decode(w);
  ASSERT_EQ(d.frames.size(), 1u);
  EXPECT_TRUE(d.faults.empty()) << d.faults.front().what;
  ASSERT_EQ(d.notices.size(), 2u);
  EXPECT_EQ(d.notices[0].what, "the firmware released the link: idle, ready for the first frame");
  EXPECT_EQ(d.notices[1].what, "stop condition outside a frame: the link was idle and stays so");
  EXPECT_LT(d.notices[0].time, d.frames[0].start);
}

TEST(FrameDecoder, ReportsAFrameStillOpenWhenTheWaveformEnds) {
  Waveform w(micros(50));
  w.data(true).wait().start().byte(0x33);
  Decoded d;
  d.decode(w);
  ASSERT_EQ(d.frames.size(), 1u);
  EXPECT_EQ(d.frames[0].bytes, Bytes{0x33});
  ASSERT_EQ(d.faults.size(), 1u);
  EXPECT_NE(d.faults[0].what.find("waveform ended inside a frame"), std::string::npos);
}

}  // namespace
}  // namespace vistrel::test
