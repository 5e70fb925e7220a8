// Every stop of the debugger is exact: GDB single-steps the demonstration
// from reset to its first frame and the test image through every driver
// function, and each stop is at an instruction the disassembly shows, one GDB
// recognises. Breakpoints on a sample of every driver function's addresses
// (its entry, every branch target, the instruction after every 32-bit branch)
// each stop at their own address.
//
// The way is cut at the calls the start-up, main and the call of every driver
// function make, into parts walked each by a test of its own, side by side.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "gdb/debug_session.h"
#include "gdb/disassembly.h"
#include "support/command.h"
#include "support/outside_tools.h"

namespace vistrel {
namespace {

using test::Disassembly;

struct WalkCase {
  const char* name;
  const char* image;
  const char* options;
  bool driver;  // the test image through every driver function, with breakpoints
  int parts;    // the tests the way is cut into
};

struct WalkPart {
  const WalkCase* walk;
  int part;
};

const WalkCase kWalks[] = {{"DemonstrationFastForward", VISTREL_ELF, "", false, 9},
                           {"DemonstrationExact", VISTREL_ELF, "--exact", false, 9},
                           {"DriverFastForward", VISTREL_TEST_ELF, "", true, 12},
                           {"DriverExact", VISTREL_TEST_ELF, "--exact", true, 12}};

std::vector<WalkPart> walk_parts() {
  std::vector<WalkPart> parts;
  for (const WalkCase& walk : kWalks)
    for (int part = 0; part < walk.parts; ++part) parts.push_back({&walk, part});
  return parts;
}

void PrintTo(const WalkPart& part, std::ostream* out) { *out << part.walk->name << " part " << part.part; }

std::string hex(std::uint32_t value) {
  std::ostringstream text;
  text << std::hex << value;
  return text.str();
}

// The addresses of each "KIND 0x..." line the walk printed.
std::vector<std::uint32_t> reported(const std::string& output, const std::string& kind) {
  std::vector<std::uint32_t> addresses;
  const std::regex line("(^|\n)" + kind + " 0x([0-9a-f]+)");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
    addresses.push_back(static_cast<std::uint32_t>(std::stoul((*it)[2], nullptr, 16)));
  return addresses;
}

// A place the way passes once: a call the start-up or main makes, or one in
// the call of every driver function the idle loop makes.
struct Station {
  std::uint32_t address;
  bool in_call;
};

// From the reset vector to `to`, for the test image on through the call of
// every driver function back to `to`, its idle loop.
std::vector<Station> stations(const Disassembly& disassembly, bool driver, std::uint32_t to) {
  std::vector<Station> way = {{disassembly.functions().at("Reset_Handler").start, false}};
  for (const std::uint32_t call : disassembly.calls("Reset_Handler")) way.push_back({call, false});
  for (const std::uint32_t call : disassembly.calls("main"))
    if (call < to) way.push_back({call, false});
  if (!driver) {
    way.push_back({to, false});
    return way;
  }
  way.push_back({disassembly.functions().at("every_command").start, true});
  for (const std::uint32_t call : disassembly.calls("every_command")) way.push_back({call, true});
  way.push_back({to, true});
  return way;
}

std::string place_setting(const char* name, const Station& station) {
  return std::string(" ") + name + "=" + hex(station.address) +
         (station.in_call ? std::string(" ") + name + "_IN_CALL=1" : "");
}

class InstructionWalk : public testing::TestWithParam<WalkPart> {};

TEST_P(InstructionWalk, StopsOnlyWhereTheDisassemblyHasAnInstructionAndGdbKnowsWhy) {
  REQUIRE_TOOL("gdb-multiarch");
  const WalkCase& walk = *GetParam().walk;
  const Disassembly disassembly(walk.image);
  ASSERT_FALSE(disassembly.instructions().empty()) << walk.image;

  std::string environment;
  std::set<std::uint32_t> sample;
  std::vector<std::string> driver;
  std::uint32_t end = 0;  // where the way ends: the test image's idle loop, the demonstration's first frame
  if (walk.driver) {
    // main ends in its idle loop, a branch to itself
    const auto main = disassembly.functions().at("main");
    end = std::prev(disassembly.instructions().lower_bound(main.end))->first;
    for (const std::string& function : test::archive_functions(VISTREL_FIRMWARE_DIR "/libvistrel.a"))
      if (disassembly.functions().count(function)) driver.push_back(function);
    ASSERT_FALSE(driver.empty());
    const std::filesystem::path listing = test::process_directory("instruction_walk") /
                                          (std::string(walk.name) + std::to_string(GetParam().part) + ".txt");
    std::ofstream out(listing);
    for (const std::string& function : driver)
      for (const std::uint32_t address : disassembly.breakpoint_sample(function)) {
        sample.insert(address);
        out << hex(address) << "\n";
      }
    out.close();
    environment = "WALK_CALL=" + hex(disassembly.functions().at("every_command").start) + " WALK_IDLE=" + hex(end) +
                  " WALK_BREAKPOINTS=" + listing.string();
  } else {
    end = disassembly.after_call("main", "brightness");
    ASSERT_NE(end, 0u) << "main calls brightness";
  }
  const std::vector<Station> way = stations(disassembly, walk.driver, end);
  const std::size_t legs = way.size() - 1;
  ASSERT_GE(legs, static_cast<std::size_t>(walk.parts)) << "fewer legs than parts";
  const Station& from = way[legs * GetParam().part / walk.parts];
  const Station& to = way[legs * (GetParam().part + 1) / walk.parts];
  for (const Station& station : {from, to}) ASSERT_FALSE(sample.count(station.address)) << hex(station.address);
  environment += place_setting("WALK_FROM", from) + place_setting("WALK_TO", to);

  test::SimUnderDebugger sim(std::string(walk.image) + " " + walk.options);
  ASSERT_NE(sim.port(), 0) << sim.output();
  const std::string out = test::run_gdb(sim.port(), {"source " VISTREL_SOURCE_DIR "/tests/gdb/walk.py", "detach"},
                                        {walk.image, environment});
  EXPECT_EQ(out.find("problem"), std::string::npos) << out.substr(out.find("problem"), 2000);
  EXPECT_NE(out.find("end 0x" + hex(to.address)), std::string::npos)
      << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);

  // once GDB has detached the run goes on to its end; the call of every
  // driver function asks for a bitmap the module does not hold: a note, exit
  // status 1
  EXPECT_EQ(sim.wait(), to.in_call ? 1 : 0) << sim.output();
  std::set<std::uint32_t> visited;
  for (const std::uint32_t stop : reported(out, "stop")) {
    EXPECT_TRUE(disassembly.instructions().count(stop)) << "a stop between instructions at 0x" << hex(stop);
    visited.insert(stop);
  }
  if (!walk.driver) return;
  const std::vector<std::uint32_t> hit_list = reported(out, "hit");
  const std::set<std::uint32_t> hits(hit_list.begin(), hit_list.end());
  // the walk and the run with breakpoints take the same path
  for (const std::string& function : driver) {
    const std::uint32_t entry = disassembly.functions().at(function).start;
    EXPECT_EQ(visited.count(entry), hits.count(entry)) << function << ": walked through, and its breakpoint stopped";
  }
  for (const std::uint32_t address : sample) {
    if (!visited.count(address)) continue;
    EXPECT_TRUE(hits.count(address)) << "the breakpoint at 0x" << hex(address) << " ("
                                     << disassembly.instructions().at(address).function << ") never stopped";
  }
  for (const std::uint32_t address : hits) EXPECT_TRUE(sample.count(address)) << hex(address);
}

INSTANTIATE_TEST_SUITE_P(Images, InstructionWalk, testing::ValuesIn(walk_parts()), [](const auto& info) {
  return std::string(info.param.walk->name) + "_" + std::to_string(info.param.part);
});

}  // namespace
}  // namespace vistrel
