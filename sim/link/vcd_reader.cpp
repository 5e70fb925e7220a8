/*
 * Turns a value change dump into line events in a single forward pass. The header pass gathers
 * scopes, variables and the time scale, the link's clock, data and optional BUSY are then picked
 * from those variables, and the body pass sends their value changes to the sink. All passes pull
 * from one Tokenizer, so each starts where the one before stopped and their order is fixed. Bad
 * input ends the read with a VcdError, and events sent before that point stay sent.
 */
#include "vcd_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <unordered_set>

#include "vcd_tokens.h"

namespace vistrel::link {

namespace {

using vcd::Number, vcd::Tokenizer, vcd::parse_number;

// ---- Header: scopes, variables and the timescale --------------------------

constexpr std::size_t kTop = SIZE_MAX;  // the scope of a variable outside every scope

struct Scope {
  // Index into Definitions::scopes, or kTop. It is lower than the scope's own index, because the
  // parent was opened earlier, so a walk up the parents ends.
  std::size_t parent;
  std::string name;
};

struct Variable {
  // What the body uses to name the variable. Several variables may carry the same one.
  std::string id;
  std::string name;  // the reference, without scope
  std::size_t scope;
  std::uint64_t width;
};

// The transparent hash lets the body look up a string_view token without building a std::string
// for it.
struct IdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};

// Filled by read_header and constant afterwards; LinkVariable points into `variables`. `ids`
// repeats their identifiers so that the body can check one without a search through the list.
struct Definitions {
  Picoseconds scale = 1'000;  // no timescale given: the usual 1 ns
  std::vector<Scope> scopes;
  std::vector<Variable> variables;
  std::unordered_set<std::string, IdHash, std::equal_to<>> ids;
};

// Joins the words of the section, then splits the text after its leading digits. "10 ns" becomes
// "10ns", number "10" and unit "ns", which gives 10 * 1'000 = 10'000 ps per time step. A unit
// outside the table, such as "fs", is refused.
Picoseconds read_timescale(Tokenizer& tokens) {
  std::string text;  // "1 ns" and "1ns" alike; never more than a message shows
  std::uint64_t line = tokens.line();
  vcd::read_section(tokens, "$timescale", [&](std::string_view word) {
    // A message points at the first word, or at the keyword when the section is empty.
    if (text.empty()) line = tokens.line();
    if (text.size() <= kQuoted) text += word.substr(0, kQuoted + 1);
  });
  std::size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  const std::string_view number = std::string_view(text).substr(0, digits),
                         unit = std::string_view(text).substr(digits);
  static constexpr std::pair<std::string_view, Picoseconds> kUnits[] = {
      {"s", 1'000'000'000'000}, {"ms", 1'000'000'000}, {"us", 1'000'000}, {"ns", 1'000}, {"ps", 1}};
  for (const auto& [name, picos] : kUnits)
    if (unit == name && (number == "1" || number == "10" || number == "100"))
      return std::stoull(std::string(number)) * picos;
  tokens.fail_at(line, "timescale " + quote(text) + " is not 1, 10 or 100 of s, ms, us, ns or ps");
}

// Takes the words by position: "$var wire 1 ! SCL $end" gives width 1, identifier "!" and
// reference "SCL". Words past the fourth are counted but dropped.
Variable read_var(Tokenizer& tokens, std::size_t scope) {
  std::array<std::string, 4> words;  // type, width, identifier, reference; a bit range may follow
  std::size_t count = 0;
  const std::uint64_t line = tokens.line();
  std::uint64_t width_line = line;
  vcd::read_section(tokens, "$var", [&](std::string_view word) {
    if (count == 1) width_line = tokens.line();
    if (count < words.size()) words[count] = word;
    ++count;
  });
  if (count < words.size()) tokens.fail_at(line, "$var needs a type, a width, an identifier and a name");
  Variable v{words[2], words[3], scope, 0};
  // The failing cases need no break, since fail_at does not return.
  switch (parse_number(words[1], v.width)) {
    case Number::NotDigits:
      tokens.fail_at(width_line, "$var width " + quote(words[1]) + " is no number");
    case Number::TooLarge:
      tokens.fail_at(width_line, "$var width " + quote(words[1]) + " is too large");
    case Number::Ok:
      break;
  }
  if (v.width == 0) tokens.fail_at(width_line, "$var width is 0");
  return v;
}

// Stops just after the $end of $enddefinitions, so the next token is the first of the body.
// `scope` is the innermost open scope, which each $var is filed under.
Definitions read_header(Tokenizer& tokens, const std::string& name) {
  Definitions d;
  std::size_t scope = kTop;
  for (bool first = true;; first = false) {
    const auto token = tokens.next();
    if (!token && first) throw VcdError(name + ": the file is empty, not a VCD file");
    if (!token) tokens.fail("no $enddefinitions: not a VCD file");
    if (*token == "$enddefinitions") {
      vcd::skip_section(tokens, *token);
      return d;
    }
    if (*token == "$timescale") {
      d.scale = read_timescale(tokens);
    } else if (*token == "$scope") {
      std::string last;  // "$scope module name $end": the name is the last word
      vcd::read_section(tokens, *token, [&](std::string_view word) { last = word; });
      // Scopes are only ever added. $upscope moves the index back to the parent but keeps the
      // entry, as variables refer to it by index.
      d.scopes.push_back({scope, std::move(last)});
      scope = d.scopes.size() - 1;
    } else if (*token == "$upscope") {
      vcd::skip_section(tokens, *token);
      // A surplus $upscope outside every scope is ignored.
      if (scope != kTop) scope = d.scopes[scope].parent;
    } else if (*token == "$var") {
      d.variables.push_back(read_var(tokens, scope));
      d.ids.insert(d.variables.back().id);
    } else if (token->front() == '$') {
      vcd::skip_section(tokens, *token);  // $date, $version, $comment and any other
    } else {
      tokens.fail(quote(*token) + " before $enddefinitions");
    }
  }
}

// ---- The link's signals among the variables -------------------------------

// Whether `wanted` is scope.scope.reference of `v`, in any letter case;
// compared from the end, so the time it takes is bounded by `wanted`.
bool has_path(const Definitions& d, const Variable& v, std::string_view wanted) {
  // Cuts `part` off the end of `wanted` if it matches. With SCL in scope link inside top,
  // "top.link.SCL" shrinks to "top.link.", "top.link", "top." and so on until empty. "link.SCL"
  // fails, because nothing is left for top: the path must be complete.
  auto strip = [&](std::string_view part) {
    if (wanted.size() < part.size() || !same_letters(wanted.substr(wanted.size() - part.size()), part)) return false;
    wanted.remove_suffix(part.size());
    return true;
  };
  if (!strip(v.name)) return false;
  for (std::size_t s = v.scope; s != kTop; s = d.scopes[s].parent)
    if (!strip(".") || !strip(d.scopes[s].name)) return false;
  return wanted.empty();
}

// scope.reference as printable text; only its last part when deep.
std::string shown_path(const Definitions& d, const Variable& v) {
  std::string path = printable(v.name, kShownName);
  for (std::size_t s = v.scope; s != kTop; s = d.scopes[s].parent) {
    const std::string scope = printable(d.scopes[s].name, kShownName);
    // Builds from the innermost scope outwards and stops before the text would pass kShownName;
    // "..." then stands for the scopes left out.
    if (path.size() + 1 + scope.size() > kShownName) return "..." + path;
    path = scope + "." + path;
  }
  return path;
}

// Points into Definitions::variables, so the definitions must outlive it and stay unchanged.
struct LinkVariable {
  const Variable* variable;
  Line line;
  const char* role;
};

std::vector<LinkVariable> link_variables(const Definitions& d, const std::string& name, const LinkSignals& signals) {
  // A wanted name may be the bare reference or the full path.
  auto answers_to = [&](std::size_t i, const std::string& wanted) {
    return same_letters(d.variables[i].name, wanted) || has_path(d, d.variables[i], wanted);
  };
  auto choose = [&](const char* role, const std::string& wanted,
                    const std::vector<std::string>& usual) -> const Variable* {
    const std::optional<std::size_t> chosen = choose_signal(d.variables.size(), wanted, usual, answers_to);
    if (chosen) return &d.variables[*chosen];
    // Only BUSY may be missing, and only when the caller did not ask for it by name; a named BUSY
    // signal that is not found is an error like the others.
    if (std::string_view(role) == "BUSY" && wanted.empty()) return nullptr;
    throw no_signal(name, role, wanted, d.variables.size(),
                    [&](std::size_t i) { return shown_path(d, d.variables[i]); });
  };
  const Variable* clock = choose("clock", signals.clock, kClockNames);
  const Variable* data = choose("data", signals.data, kDataNames);
  const Variable* busy = choose("BUSY", signals.busy, kBusyNames);

  // read_dump relies on this order: clock at 0, data at 1, BUSY, if there is one, at 2.
  std::vector<LinkVariable> links = {{clock, Line::Clock, "clock"}, {data, Line::Data, "data"}};
  if (busy) links.push_back({busy, Line::Busy, "BUSY"});
  for (const LinkVariable& link : links) {
    const Variable& v = *link.variable;
    if (v.width != 1)
      throw VcdError(name + ": signal " + shown_path(d, v) + " is " + std::to_string(v.width) +
                     " bits wide, not one line");
    // The body names identifiers only, so if a wider variable shares this one, its changes could
    // not be told from the line's.
    for (const Variable& other : d.variables)
      if (other.id == v.id && other.width != 1)
        throw VcdError(name + ": signal " + shown_path(d, v) + " shares its identifier " + quote(v.id) + " with " +
                       shown_path(d, other) + ", " + std::to_string(other.width) + " bits wide");
  }
  // BodyReader::find returns the first link with a matching identifier, so a second role on the
  // same one would never get an event.
  for (std::size_t i = 0; i < links.size(); ++i)
    for (std::size_t j = i + 1; j < links.size(); ++j)
      if (links[i].variable->id == links[j].variable->id)
        throw VcdError(name + ": the " + links[i].role + " signal " + shown_path(d, *links[i].variable) + " and the " +
                       links[j].role + " signal " + shown_path(d, *links[j].variable) + " share the identifier " +
                       quote(links[i].variable->id));
  return links;
}

// ---- Body: time stamps and value changes ----------------------------------

// Identifiers are mostly one or two characters: a plain loop beats a call of memcmp.
bool same_id(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Walks the body token by token. Time stamps set now_, and each later value change is reported at
// that time; changes before the first stamp count as time 0.
class BodyReader {
 public:
  BodyReader(Tokenizer& tokens, const Definitions& d, const std::vector<LinkVariable>& links, LineSink& sink)
      : tokens_(tokens), d_(d), links_(links), sink_(sink), last_stamp_(UINT64_MAX / d.scale) {}

  // Returns the last time stamp.
  Picoseconds read() {
    while (const auto token = tokens_.next()) {
      const std::string_view t = *token;
      // A token is never empty, so front() is valid here.
      switch (t.front()) {
        case '#':
          time_stamp(t);
          break;
        case '$':
          keyword(t);
          break;
        case 'b':
        case 'B':
        case 'r':
        // Real values share the vector form, a value and then a separate identifier, but on a link
        // line level() refuses them.
        case 'R':
          vector_change(t);
          break;
        default:
          scalar_change(t);
      }
    }
    return now_;
  }

 private:
  void time_stamp(std::string_view t) {
    std::uint64_t stamp = 0;
    switch (parse_number(t.substr(1), stamp)) {
      case Number::NotDigits:
        tokens_.fail("time stamp " + quote(t) + " is no number");
      case Number::TooLarge:
        tokens_.fail("time stamp " + quote(t) + " is too large");
      case Number::Ok:
        break;
    }
    // Tested before the multiplication, which could otherwise wrap round. At 1 ns the limit is
    // 18'446'744'073'709'551.
    if (stamp > last_stamp_) tokens_.fail("time stamp " + quote(t) + " is too large");
    // An equal stamp is accepted; only a smaller one is an error.
    if (stamp * d_.scale < now_) tokens_.fail("time stamp " + quote(t) + " goes back in time");
    now_ = stamp * d_.scale;
  }

  // For the dump keywords only the word itself is passed over, so the values they list reach the
  // sink as events at now_. Sections such as $comment are skipped up to their $end.
  void keyword(std::string_view t) {
    // the changes inside these are read as any others
    if (t == "$dumpvars" || t == "$dumpall" || t == "$dumpon" || t == "$dumpoff" || t == "$end") return;
    vcd::skip_section(tokens_, t);
  }

  // Value and identifier form one token: "1!" sets identifier "!" to 1.
  void scalar_change(std::string_view t) {
    if (t.size() < 2) tokens_.fail(quote(t) + " is no value change");
    if (const LinkVariable* link = find(t.substr(1))) level(*link, t.front(), t.substr(0, 1), tokens_.line());
  }

  // "b0 c": the value, then the identifier. A link line's value is one bit.
  void vector_change(std::string_view t) {
    const std::uint64_t line = tokens_.line();
    std::array<char, kQuoted + 1> shown;  // the start of the value, for a message: the token is gone after next()
    const std::size_t shown_size = std::min(t.size(), shown.size());
    std::memcpy(shown.data(), t.data(), shown_size);
    // Only "b0", "bz" and the like qualify. "b00" or "r0" is passed on as '?', which level()
    // rejects with the copied text.
    const bool one_bit = t.size() == 2 && (t.front() == 'b' || t.front() == 'B');
    const char bit = t.back();
    const auto id = tokens_.next();
    if (!id) tokens_.fail_at(line, "file ends inside a vector value change");
    if (const LinkVariable* link = find(*id))
      level(*link, one_bit ? bit : '?', std::string_view(shown.data(), shown_size), line);
  }

  // The link line of `id`; none for another declared signal.
  const LinkVariable* find(std::string_view id) const {
    // There are at most three links, so they are tried first and the hash lookup is left to other
    // identifiers.
    for (const LinkVariable& link : links_)
      if (same_id(link.variable->id, id)) return &link;
    if (!d_.ids.contains(id)) tokens_.fail("value change of undeclared identifier " + quote(id));
    return nullptr;
  }

  // Sends 0, 1 and z on, even when the level is the one the line already had. An x sends nothing,
  // so the line keeps its last reported level.
  void level(const LinkVariable& link, char value, std::string_view shown, std::uint64_t line) {
    if (value == '0' || value == '1' || value == 'z' || value == 'Z')
      sink_.line_changed({now_, link.line, value != '0'});  // a released line is pulled high
    else if (value != 'x' && value != 'X')
      no_level(link, shown, line);
  }

  [[noreturn, gnu::noinline]] void no_level(const LinkVariable& link, std::string_view shown, std::uint64_t line) {
    tokens_.fail_at(line, "value " + quote(shown) + " of " + printable(link.variable->id) + " is none of 0, 1, x, z");
  }

  Tokenizer& tokens_;
  const Definitions& d_;
  const std::vector<LinkVariable>& links_;
  LineSink& sink_;
  const std::uint64_t last_stamp_;  // the largest that fits in picoseconds
  Picoseconds now_ = 0;
};

// `d` must stay alive here until the summary is built, since `links` points into it.
CaptureSummary read_dump(Tokenizer& tokens, const std::string& name, const LinkSignals& signals, LineSink& sink) {
  const Definitions d = read_header(tokens, name);
  const std::vector<LinkVariable> links = link_variables(d, name, signals);
  const Picoseconds end = BodyReader(tokens, d, links, sink).read();
  return {shown_path(d, *links[0].variable), shown_path(d, *links[1].variable),
          links.size() > 2 ? shown_path(d, *links[2].variable) : "", end};
}

}  // namespace

CaptureSummary read_vcd(const std::string& path, const LinkSignals& signals, LineSink& sink) {
  FileReader file(path, "a VCD file");
  return read_vcd(file, file.refill({}), path, signals, sink);
}

// For a file that is already open: `first` is the window its last refill returned, and the
// tokenizer refills from there.
CaptureSummary read_vcd(FileReader& file, std::string_view first, const std::string& path, const LinkSignals& signals,
                        LineSink& sink) {
  Tokenizer tokens(first, path, &file);
  return read_dump(tokens, path, signals, sink);
}

CaptureSummary read_vcd(std::string_view contents, const std::string& name, const LinkSignals& signals,
                        LineSink& sink) {
  // Without a file the end of `contents` is the end of the input.
  Tokenizer tokens(contents, name, nullptr);
  return read_dump(tokens, name, signals, sink);
}

}  // namespace vistrel::link
