#include "vcd_repeat.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vistrel::bench {

namespace {

struct Recording {
  std::string header;              // up to and including $enddefinitions
  std::vector<std::string> first;  // the body of the first copy: as recorded
  std::vector<std::string> later;  // later copies: without the initial $dumpvars block
  std::uint64_t last_time = 0;
};

Recording read_recording(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  Recording recording;
  std::string line;
  bool in_header = true;
  bool in_dumpvars = false;
  while (std::getline(in, line)) {
    if (in_header) {
      recording.header += line + "\n";
      in_header = line.find("$enddefinitions") == std::string::npos;
      continue;
    }
    recording.first.push_back(line);
    if (line.rfind("$dumpvars", 0) == 0) in_dumpvars = true;
    const bool dumped = in_dumpvars;
    if (in_dumpvars && line.rfind("$end", 0) == 0) in_dumpvars = false;
    if (dumped || line.empty()) continue;
    if (line[0] == '#') recording.last_time = std::stoull(line.substr(1));
    recording.later.push_back(line);
  }
  if (in_header || recording.later.empty()) throw std::runtime_error(path + " holds no value changes");
  return recording;
}

bool is_change(const std::string& line) { return !line.empty() && line[0] != '#' && line[0] != '$'; }

}  // namespace

WrittenVcd repeat_vcd(const std::string& source, const std::string& target, std::uint64_t size) {
  const Recording recording = read_recording(source);
  std::ofstream out(target, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write " + target);

  WrittenVcd written;
  auto put = [&](const std::string& line) {
    out << line << '\n';
    written.bytes += line.size() + 1;
    written.changes += is_change(line);
  };
  out << recording.header;
  written.bytes = recording.header.size();
  for (const std::string& line : recording.first) put(line);

  // each copy starts 1 % of the run's length after the one before ends
  const std::uint64_t period = recording.last_time + recording.last_time / 100 + 1;
  for (std::uint64_t shift = period; written.bytes < size; shift += period) {
    for (const std::string& line : recording.later) {
      if (line[0] == '#')
        put("#" + std::to_string(std::stoull(line.substr(1)) + shift));
      else
        put(line);
    }
  }
  if (!out.flush()) throw std::runtime_error("cannot write " + target);
  return written;
}

}  // namespace vistrel::bench
