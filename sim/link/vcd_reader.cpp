#include "vcd_reader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace vistrel::link {

namespace {

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

struct Variable {
  std::string id;
  std::string name;  // the reference, without scope
  std::string path;  // scope.reference
  int width;
};

// Splits the file into whitespace-separated tokens, keeping line numbers.
class Tokens {
 public:
  Tokens(std::istream& in, const std::string& path) : in_(in), path_(path) {}

  std::optional<std::string> next() {
    while (words_.eof() || !(words_ >> word_)) {
      std::string line;
      if (!std::getline(in_, line)) return std::nullopt;
      ++line_number_;
      words_.clear();
      words_.str(line);
    }
    return word_;
  }
  std::string must_next(const char* what) {
    auto token = next();
    if (!token) fail(std::string("file ends inside ") + what);
    return *token;
  }
  // Tokens up to $end.
  std::vector<std::string> until_end(const char* what) {
    std::vector<std::string> tokens;
    for (std::string token = must_next(what); token != "$end"; token = must_next(what)) tokens.push_back(token);
    return tokens;
  }
  [[noreturn]] void fail(const std::string& why) const {
    throw VcdError(path_ + ":" + std::to_string(line_number_) + ": " + why);
  }

 private:
  std::istream& in_;
  const std::string& path_;
  std::istringstream words_;
  std::string word_;
  int line_number_ = 0;
};

Picoseconds parse_timescale(const std::vector<std::string>& tokens, const Tokens& at) {
  std::string text;
  for (const std::string& token : tokens) text += token;
  std::size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  const std::string number = text.substr(0, digits), unit = text.substr(digits);
  static const std::map<std::string, Picoseconds> kUnits = {
      {"s", 1'000'000'000'000}, {"ms", 1'000'000'000}, {"us", 1'000'000}, {"ns", 1'000}, {"ps", 1}};
  const auto found = kUnits.find(unit);
  if ((number != "1" && number != "10" && number != "100") || found == kUnits.end())
    at.fail("timescale '" + text + "' is not 1, 10 or 100 of s, ms, us, ns or ps");
  return std::stoull(number) * found->second;
}

const Variable* choose(const std::vector<Variable>& variables, const std::string& wanted,
                       const std::vector<std::string>& usual) {
  for (const std::string& name : wanted.empty() ? usual : std::vector<std::string>{wanted})
    for (const Variable& v : variables)
      if (upper(v.name) == upper(name) || upper(v.path) == upper(name)) return &v;
  return nullptr;
}

}  // namespace

VcdSummary read_vcd(const std::string& path, const VcdSignals& signals, LineSink& sink) {
  std::ifstream in(path);
  if (!in) throw VcdError(path + ": cannot open the file");
  Tokens tokens(in, path);

  // Header: scopes, variables and the timescale, up to $enddefinitions.
  Picoseconds scale = 0;
  std::vector<Variable> variables;
  std::vector<std::string> scopes;
  for (;;) {
    const auto token = tokens.next();
    if (!token) tokens.fail("no $enddefinitions: not a VCD file");
    if (*token == "$enddefinitions") {
      tokens.until_end("$enddefinitions");
      break;
    }
    if (*token == "$timescale") {
      scale = parse_timescale(tokens.until_end("$timescale"), tokens);
    } else if (*token == "$scope") {
      const auto words = tokens.until_end("$scope");
      scopes.push_back(words.empty() ? "" : words.back());
    } else if (*token == "$upscope") {
      tokens.until_end("$upscope");
      if (!scopes.empty()) scopes.pop_back();
    } else if (*token == "$var") {
      const auto words = tokens.until_end("$var");
      if (words.size() < 4) tokens.fail("$var needs a type, a width, an identifier and a name");
      int width = 0;
      try {
        width = std::stoi(words[1]);
      } catch (const std::exception&) {
        tokens.fail("$var width '" + words[1] + "' is no number");
      }
      std::string scope_path;
      for (const std::string& scope : scopes) scope_path += scope + ".";
      variables.push_back({words[2], words[3], scope_path + words[3], width});
    } else if (token->front() == '$') {
      tokens.until_end(token->c_str());  // $date, $version, $comment
    } else {
      tokens.fail("'" + *token + "' before $enddefinitions");
    }
  }
  if (scale == 0) scale = 1'000;  // no timescale given: the usual 1 ns

  const Variable* clock = choose(variables, signals.clock, kClockNames);
  const Variable* data = choose(variables, signals.data, kDataNames);
  const Variable* busy = choose(variables, signals.busy, kBusyNames);
  std::string names;
  for (const Variable& v : variables) names += (names.empty() ? "" : ", ") + v.path;
  if (!clock)
    throw VcdError(path + ": no clock signal " + (signals.clock.empty() ? "(SCL, CLK)" : signals.clock) +
                   " among: " + names);
  if (!data)
    throw VcdError(path + ": no data signal " + (signals.data.empty() ? "(SDA, DAT)" : signals.data) +
                   " among: " + names);
  if (!signals.busy.empty() && !busy) throw VcdError(path + ": no BUSY signal " + signals.busy + " among: " + names);
  for (const Variable* v : {clock, data, busy})
    if (v && v->width != 1)
      throw VcdError(path + ": signal " + v->path + " is " + std::to_string(v->width) + " bits wide, not one line");

  std::map<std::string, Line> lines = {{clock->id, Line::Clock}, {data->id, Line::Data}};
  if (busy) lines.emplace(busy->id, Line::Busy);
  std::map<std::string, bool> declared;
  for (const Variable& v : variables) declared[v.id] = true;

  // Body: time stamps and value changes.
  Picoseconds now = 0;
  auto change = [&](const std::string& id, char value) {
    if (!declared.count(id)) tokens.fail("value change of undeclared identifier '" + id + "'");
    const auto line = lines.find(id);
    if (line == lines.end()) return;
    if (value == '0' || value == '1' || value == 'z' || value == 'Z')
      sink.line_changed({now, line->second, value != '0'});  // a released line is pulled high
    else if (value != 'x' && value != 'X')
      tokens.fail(std::string("value '") + value + "' of " + id + " is none of 0, 1, x, z");
  };
  for (auto token = tokens.next(); token; token = tokens.next()) {
    const std::string& t = *token;
    if (t[0] == '#') {
      Picoseconds stamp = 0;
      try {
        std::size_t used = 0;
        stamp = std::stoull(t.substr(1), &used);
        if (used + 1 != t.size()) throw std::invalid_argument(t);
      } catch (const std::exception&) {
        tokens.fail("time stamp '" + t + "' is no number");
      }
      if (stamp > UINT64_MAX / scale) tokens.fail("time stamp '" + t + "' is too large");
      if (stamp * scale < now) tokens.fail("time stamp '" + t + "' goes back in time");
      now = stamp * scale;
    } else if (t == "$dumpvars" || t == "$dumpall" || t == "$dumpon" || t == "$dumpoff" || t == "$end") {
      continue;  // the changes inside are read as any others
    } else if (t[0] == '$') {
      tokens.until_end(t.c_str());
    } else if (t[0] == 'b' || t[0] == 'B' || t[0] == 'r' || t[0] == 'R') {
      const std::string id = tokens.must_next("a vector value change");
      change(id, t[0] == 'r' || t[0] == 'R' ? 'x' : t.back());
    } else if (t.size() >= 2) {
      change(t.substr(1), t[0]);
    } else {
      tokens.fail("'" + t + "' is no value change");
    }
  }
  return {clock->path, data->path, busy ? busy->path : "", now};
}

}  // namespace vistrel::link
