#include "line_table.h"

#include <elfutils/libdw.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

namespace vistrel::profile {

namespace {

struct FileCloser {
  void operator()(const int* fd) const { close(*fd); }
};

struct DwarfCloser {
  void operator()(Dwarf* dwarf) const { dwarf_end(dwarf); }
};

// Where each function of a unit is declared, for dwarf_getfuncs.
struct Declarations {
  std::map<std::string, int>& file_numbers;
  std::vector<std::string>& files;
  std::map<std::uint32_t, SourceLine>& functions;
};

int add_declaration(Dwarf_Die* function, void* declarations) {
  auto& into = *static_cast<Declarations*>(declarations);
  Dwarf_Addr address = 0;
  int line = 0;
  const char* file = dwarf_decl_file(function);
  if (dwarf_lowpc(function, &address) != 0 || dwarf_decl_line(function, &line) != 0 || !file) return DWARF_CB_OK;
  const auto [at, added] = into.file_numbers.emplace(file, static_cast<int>(into.files.size()));
  if (added) into.files.emplace_back(file);
  into.functions[static_cast<std::uint32_t>(address & ~Dwarf_Addr{1})] = {at->second, line};
  return DWARF_CB_OK;
}

}  // namespace

LineTable LineTable::load(const std::string& elf_path) {
  int fd = open(elf_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(elf_path + ": cannot be read for its line table");
  const std::unique_ptr<int, FileCloser> file(&fd);
  LineTable table;
  // an image built without -g has no DWARF at all: no lines, not an error
  const std::unique_ptr<Dwarf, DwarfCloser> dwarf(dwarf_begin(fd, DWARF_C_READ));
  if (!dwarf) return table;

  std::map<std::string, int> file_numbers;
  Declarations declarations{file_numbers, table.files_, table.functions_};
  Dwarf_Off offset = 0, next = 0;
  std::size_t header_size = 0;
  while (dwarf_nextcu(dwarf.get(), offset, &next, &header_size, nullptr, nullptr, nullptr) == 0) {
    Dwarf_Die unit;
    Dwarf_Lines* lines = nullptr;
    std::size_t count = 0;
    if (dwarf_offdie(dwarf.get(), offset + header_size, &unit) && dwarf_getsrclines(&unit, &lines, &count) == 0) {
      for (std::size_t i = 0; i < count; ++i) {
        Dwarf_Line* line = dwarf_onesrcline(lines, i);
        Dwarf_Addr address = 0;
        int number = 0;
        bool end = false;
        const char* name = dwarf_linesrc(line, nullptr, nullptr);
        if (!line || dwarf_lineaddr(line, &address) != 0 || dwarf_lineno(line, &number) != 0 ||
            dwarf_lineendsequence(line, &end) != 0 || !name)
          continue;
        SourceLine source;
        if (!end) {
          const auto [at, added] = file_numbers.emplace(name, static_cast<int>(table.files_.size()));
          if (added) table.files_.emplace_back(name);
          source = {at->second, number};
        }
        table.rows_.push_back({static_cast<std::uint32_t>(address), source});
      }
    }
    if (dwarf_offdie(dwarf.get(), offset + header_size, &unit))
      dwarf_getfuncs(&unit, add_declaration, &declarations, 0);
    offset = next;
  }
  // at one address the last row stands: the ones before it cover no code
  std::stable_sort(table.rows_.begin(), table.rows_.end(),
                   [](const Row& a, const Row& b) { return a.address < b.address; });
  std::vector<Row> kept;
  for (const Row& row : table.rows_) {
    if (!kept.empty() && kept.back().address == row.address) {
      if (row.source.file >= 0) kept.back() = row;  // a sequence that starts where another ends
    } else
      kept.push_back(row);
  }
  table.rows_ = std::move(kept);
  return table;
}

SourceLine LineTable::at(std::uint32_t address) const {
  const auto after = std::upper_bound(rows_.begin(), rows_.end(), address,
                                      [](std::uint32_t a, const Row& row) { return a < row.address; });
  if (after == rows_.begin()) return {};
  return std::prev(after)->source;
}

SourceLine LineTable::function_at(std::uint32_t address) const {
  const auto found = functions_.find(address);
  return found != functions_.end() ? found->second : at(address);
}

std::vector<SourceLine> LineTable::lines_with_code() const {
  std::set<std::pair<int, int>> seen;
  for (std::size_t i = 0; i + 1 < rows_.size(); ++i)
    if (rows_[i].source.file >= 0 && rows_[i].source.line > 0 && rows_[i + 1].address > rows_[i].address)
      seen.insert({rows_[i].source.file, rows_[i].source.line});
  std::vector<SourceLine> lines;
  lines.reserve(seen.size());
  for (const auto& [file, line] : seen) lines.push_back({file, line});
  return lines;
}

}  // namespace vistrel::profile
