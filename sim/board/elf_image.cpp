#include "elf_image.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>

#include "memory_map.h"

namespace vistrel::board {

namespace {

// The largest table read from an image (program or section headers, symbols,
// their names): an image for 64 KiB of flash needs far less, and a header that
// claims more costs no memory before it is refused.
constexpr std::uint64_t kMaxTableBytes = 16 << 20;

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
  return text;
}

std::string elf_reason() { return elf_errmsg(-1); }

std::string flash_text() { return std::to_string(memory::kFlashSize / 1024) + " KiB of flash at " + hex(memory::kFlashBase); }
std::string ram_text() { return std::to_string(memory::kRamSize / 1024) + " KiB of RAM at " + hex(memory::kRamBase); }

// The open file, its size and what libelf makes of it; every check names the file.
class ElfFile {
 public:
  explicit ElfFile(const std::string& path) : path_(path) {}
  ~ElfFile() {
    if (elf_) elf_end(elf_);
    if (fd_ >= 0) close(fd_);
  }
  ElfFile(const ElfFile&) = delete;
  ElfFile& operator=(const ElfFile&) = delete;

  [[noreturn]] void fail(const std::string& why) const { throw ImageError(path_ + ": " + why); }

  GElf_Ehdr open() {
    fd_ = ::open(path_.c_str(), O_RDONLY);
    if (fd_ < 0) fail("cannot open the file");
    struct stat status {};
    if (fstat(fd_, &status) != 0) fail(std::string("cannot read the file: ") + std::strerror(errno));
    if (S_ISDIR(status.st_mode)) fail("is a directory, not an image");
    if (!S_ISREG(status.st_mode)) fail("not a regular file");
    if (status.st_size == 0) fail("the file is empty");
    size_ = static_cast<std::uint64_t>(status.st_size);

    if (elf_version(EV_CURRENT) == EV_NONE) fail("ELF library unavailable");
    elf_ = elf_begin(fd_, ELF_C_READ, nullptr);
    if (!elf_ || elf_kind(elf_) != ELF_K_ELF) fail("not an ELF file");
    GElf_Ehdr header;
    if (!gelf_getehdr(elf_, &header)) fail("unreadable ELF header: " + elf_reason());
    if (header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_machine != EM_ARM)
      fail("not a 32-bit little-endian ARM image");
    if (header.e_type != ET_EXEC) fail("not an executable image");
    return header;
  }

  Elf* elf() const { return elf_; }

  // A table of `count` entries of `entry_size` bytes from `offset` must lie in the file and be of a sane size.
  void check_table(const std::string& what, std::uint64_t offset, std::uint64_t count, std::uint64_t entry_size) const {
    const std::uint64_t bytes = count * entry_size;
    if (bytes > kMaxTableBytes)
      fail(what + " has " + std::to_string(bytes) + " bytes; at most " + std::to_string(kMaxTableBytes) + " are read");
    if (offset > size_ || bytes > size_ - offset)
      fail(what + " (" + std::to_string(bytes) + " bytes at offset " + hex(offset) +
           ") runs past the end of the file (" + std::to_string(size_) + " bytes)");
  }

  void read(std::uint64_t offset, std::vector<std::uint8_t>& bytes) const {
    if (pread(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size()))
      fail("cannot read a segment");
  }

 private:
  std::string path_;
  int fd_ = -1;
  Elf* elf_ = nullptr;
  std::uint64_t size_ = 0;
};

std::size_t section_count(const ElfFile& file, const GElf_Ehdr& header) {
  if (header.e_shoff == 0) return 0;
  std::size_t count = 0;
  // libelf counts no sections when their table does not fit the file
  if (elf_getshdrnum(file.elf(), &count) != 0 || count == 0)
    file.fail("the section header table at offset " + hex(header.e_shoff) + " (" + std::to_string(header.e_shnum) +
              " entries) is unreadable or runs past the end of the file");
  if (header.e_shentsize != sizeof(Elf32_Shdr))
    file.fail("section headers of " + std::to_string(header.e_shentsize) + " bytes, not " +
              std::to_string(sizeof(Elf32_Shdr)));
  file.check_table("the section header table", header.e_shoff, count, sizeof(Elf32_Shdr));
  return count;
}

std::uint64_t program_header_count(const ElfFile& file, const GElf_Ehdr& header) {
  std::uint64_t count = header.e_phnum;
  if (count == PN_XNUM) {
    // the true count is in section 0
    GElf_Shdr first;
    Elf_Scn* zero = elf_getscn(file.elf(), 0);
    if (!zero || !gelf_getshdr(zero, &first))
      file.fail("the program header count is PN_XNUM (0xFFFF), which refers to section 0, and there are no sections");
    count = first.sh_info;
  }
  if (count == 0)
    file.fail(header.e_phnum == PN_XNUM ? "the program header count is PN_XNUM (0xFFFF) and section 0 gives 0"
                                        : "no program headers");
  if (header.e_phentsize != sizeof(Elf32_Phdr))
    file.fail("program headers of " + std::to_string(header.e_phentsize) + " bytes, not " +
              std::to_string(sizeof(Elf32_Phdr)));
  file.check_table("the program header table", header.e_phoff, count, sizeof(Elf32_Phdr));
  return count;
}

// Every loadable segment is checked against the board's memories before any of it is read.
std::vector<Segment> read_segments(const ElfFile& file, const GElf_Ehdr& header) {
  const std::uint64_t count = program_header_count(file, header);
  std::vector<std::pair<GElf_Phdr, std::size_t>> loads;
  for (std::size_t i = 0; i < count; ++i) {
    GElf_Phdr ph;
    if (!gelf_getphdr(file.elf(), static_cast<int>(i), &ph))
      file.fail("unreadable program header " + std::to_string(i));
    if (ph.p_type != PT_LOAD) continue;
    const std::string segment = "segment " + std::to_string(i);
    if (ph.p_filesz > ph.p_memsz)
      file.fail(segment + " has " + std::to_string(ph.p_filesz) + " bytes in the file but only " +
                std::to_string(ph.p_memsz) + " in memory");
    if (ph.p_memsz == 0) continue;
    if (!memory::within(ph.p_vaddr, ph.p_memsz, memory::kFlashBase, memory::kFlashSize) &&
        !memory::within(ph.p_vaddr, ph.p_memsz, memory::kRamBase, memory::kRamSize))
      file.fail(segment + " needs " + std::to_string(ph.p_memsz) + " bytes at " + hex(ph.p_vaddr) + ", outside the " +
                flash_text() + " and the " + ram_text());
    if (ph.p_filesz == 0) continue;
    if (!memory::within(ph.p_paddr, ph.p_filesz, memory::kFlashBase, memory::kFlashSize))
      file.fail(segment + " loads " + std::to_string(ph.p_filesz) + " bytes at " + hex(ph.p_paddr) + ", outside the " +
                flash_text());
    file.check_table(segment, ph.p_offset, ph.p_filesz, 1);
    for (const auto& [other, j] : loads)
      if (ph.p_paddr < other.p_paddr + other.p_filesz && other.p_paddr < ph.p_paddr + ph.p_filesz)
        file.fail("segments " + std::to_string(j) + " and " + std::to_string(i) + " overlap in flash at " +
                  hex(std::max(ph.p_paddr, other.p_paddr)));
    loads.emplace_back(ph, i);
  }
  if (loads.empty()) file.fail("no loadable segment");

  std::vector<Segment> segments;
  for (const auto& [ph, i] : loads) {
    Segment segment{static_cast<std::uint32_t>(ph.p_paddr), std::vector<std::uint8_t>(ph.p_filesz)};
    file.read(ph.p_offset, segment.bytes);
    segments.push_back(std::move(segment));
  }
  return segments;
}

GElf_Shdr section_header(const ElfFile& file, std::size_t index) {
  GElf_Shdr sh;
  Elf_Scn* section = elf_getscn(file.elf(), index);
  if (!section || !gelf_getshdr(section, &sh)) file.fail("unreadable section header " + std::to_string(index));
  return sh;
}

// The functions and objects of every symbol table, with their names.
// A symbol with what decides where it is listed: a label of the linker script
// (the stack's ends) is found by name only; a weak alias yields an address's
// name to the strong symbol there.
struct NamedSymbol {
  Symbol symbol;
  bool label;
  bool weak;
  bool function;
};

// A mapping symbol: from its address on, its section holds Thumb code ($t),
// or data ($d) or ARM code ($a), up to the next one or the section's end.
struct Mapping {
  std::uint32_t address;
  std::uint32_t section_end;
  bool thumb;
};

struct SymbolTable {
  std::vector<NamedSymbol> symbols;
  std::vector<Mapping> mappings;
};

// "$t", "$d", "$a", alone or with a suffix after a dot
std::optional<bool> mapping_kind(const char* name) {
  if (name[0] != '$' || (name[1] != 't' && name[1] != 'd' && name[1] != 'a') || (name[2] != 0 && name[2] != '.'))
    return std::nullopt;
  return name[1] == 't';
}

SymbolTable read_symbols(const ElfFile& file, std::size_t sections) {
  SymbolTable table;
  std::vector<NamedSymbol>& symbols = table.symbols;
  for (std::size_t index = 1; index < sections; ++index) {
    const GElf_Shdr sh = section_header(file, index);
    if (sh.sh_type != SHT_SYMTAB) continue;
    if (sh.sh_entsize != sizeof(Elf32_Sym))
      file.fail("symbol table entries of " + std::to_string(sh.sh_entsize) + " bytes, not " +
                std::to_string(sizeof(Elf32_Sym)));
    file.check_table("the symbol table", sh.sh_offset, sh.sh_size, 1);
    if (sh.sh_link == 0 || sh.sh_link >= sections || section_header(file, sh.sh_link).sh_type != SHT_STRTAB)
      file.fail("the symbol table names its strings in section " + std::to_string(sh.sh_link) +
                ", which is not a string table");
    const GElf_Shdr strings = section_header(file, sh.sh_link);
    file.check_table("the symbol names", strings.sh_offset, strings.sh_size, 1);
    Elf_Data* data = elf_getdata(elf_getscn(file.elf(), index), nullptr);
    if (!data) file.fail("unreadable symbol table: " + elf_reason());

    const std::size_t count = sh.sh_size / sh.sh_entsize;
    for (std::size_t i = 0; i < count; ++i) {
      GElf_Sym sym;
      if (!gelf_getsym(data, static_cast<int>(i), &sym)) file.fail("unreadable symbol " + std::to_string(i));
      const int type = GELF_ST_TYPE(sym.st_info);
      const int binding = GELF_ST_BIND(sym.st_info);
      const bool label = type == STT_NOTYPE && binding == STB_GLOBAL;
      const bool local_label = type == STT_NOTYPE && binding == STB_LOCAL;
      if (type != STT_FUNC && type != STT_OBJECT && !label && !local_label) continue;
      const char* raw = sym.st_name < strings.sh_size ? elf_strptr(file.elf(), sh.sh_link, sym.st_name) : nullptr;
      if (!raw) file.fail("symbol " + std::to_string(i) + " has its name outside the string table");
      if (local_label) {
        const auto thumb = mapping_kind(raw);
        if (thumb && sym.st_shndx != SHN_UNDEF && sym.st_shndx < sections) {
          const GElf_Shdr in = section_header(file, sym.st_shndx);
          table.mappings.push_back({static_cast<std::uint32_t>(sym.st_value & ~1u),
                                    static_cast<std::uint32_t>(in.sh_addr + in.sh_size), *thumb});
        }
        continue;
      }
      if (!*raw) continue;
      // Thumb functions carry bit 0 in their value; the code starts at the even address.
      const auto address = static_cast<std::uint32_t>(type == STT_FUNC ? sym.st_value & ~1u : sym.st_value);
      symbols.push_back(
          {{demangle(raw), address, static_cast<std::uint32_t>(sym.st_size), raw}, label, binding == STB_WEAK,
           type == STT_FUNC});
    }
  }
  return table;
}

std::vector<CodeRange> code_ranges(std::vector<Mapping> mappings, const std::vector<NamedSymbol>& symbols) {
  std::vector<CodeRange> code;
  std::sort(mappings.begin(), mappings.end(), [](const Mapping& a, const Mapping& b) { return a.address < b.address; });
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    if (!mappings[i].thumb) continue;
    std::uint32_t end = mappings[i].section_end;
    if (i + 1 < mappings.size()) end = std::min(end, mappings[i + 1].address);
    if (end > mappings[i].address) code.push_back({mappings[i].address, end});
  }
  if (!mappings.empty()) return code;
  // without mapping symbols, each function up to where the next one starts
  std::map<std::uint32_t, std::uint32_t> functions;  // start to end, the longest of those at a start
  for (const NamedSymbol& named : symbols) {
    if (!named.function || named.symbol.size == 0) continue;
    std::uint32_t& end = functions[named.symbol.address];
    end = std::max(end, named.symbol.address + named.symbol.size);
  }
  for (auto it = functions.begin(); it != functions.end(); ++it) {
    const auto next = std::next(it);
    const std::uint32_t end = next == functions.end() ? it->second : std::min(it->second, next->first);
    if (end > it->first) code.push_back({it->first, end});
  }
  return code;
}

}  // namespace

ElfImage ElfImage::load(const std::string& path) {
  ElfFile file(path);
  const GElf_Ehdr header = file.open();
  const std::size_t sections = section_count(file, header);

  ElfImage image;
  image.path_ = path;
  image.segments_ = read_segments(file, header);

  const SymbolTable table = read_symbols(file, sections);
  image.code_ = code_ranges(table.mappings, table.symbols);
  for (const NamedSymbol& named : table.symbols) {
    image.by_name_.emplace(named.symbol.name, named.symbol);
    if (named.label) continue;
    // of the names at one address, a strong one names it rather than its weak aliases
    const auto [at, added] = image.by_address_.emplace(named.symbol.address, named.symbol);
    if (!added && !named.weak && at->second.size == named.symbol.size) at->second = named.symbol;
  }
  std::set<std::string> function_names;
  for (const NamedSymbol& named : table.symbols)
    if (named.function) function_names.insert(named.symbol.name);
  for (const auto& [address, symbol] : image.by_address_)
    (function_names.count(symbol.name) ? image.functions_ : image.objects_).push_back(symbol);
  return image;
}

std::optional<Symbol> ElfImage::symbol(const std::string& name) const {
  const auto it = by_name_.find(name);
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

std::string ElfImage::symbol_at(std::uint32_t address) const {
  auto it = by_address_.upper_bound(address);
  if (it == by_address_.begin()) return "";
  --it;
  const Symbol& s = it->second;
  return address < s.address + (s.size ? s.size : 1) ? s.name : "";
}

}  // namespace vistrel::board
