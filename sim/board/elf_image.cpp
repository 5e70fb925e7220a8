#include "elf_image.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace vistrel::board {

namespace {

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

struct ElfFile {
  int fd = -1;
  Elf* elf = nullptr;
  ~ElfFile() {
    if (elf) elf_end(elf);
    if (fd >= 0) close(fd);
  }
};

}  // namespace

ElfImage ElfImage::load(const std::string& path) {
  auto fail = [&](const std::string& why) { return ImageError(path + ": " + why); };

  if (elf_version(EV_CURRENT) == EV_NONE) throw fail("ELF library unavailable");
  ElfFile file;
  file.fd = open(path.c_str(), O_RDONLY);
  if (file.fd < 0) throw fail("cannot open the file");
  file.elf = elf_begin(file.fd, ELF_C_READ, nullptr);
  if (!file.elf || elf_kind(file.elf) != ELF_K_ELF) throw fail("not an ELF file");

  GElf_Ehdr header;
  if (!gelf_getehdr(file.elf, &header)) throw fail("unreadable ELF header");
  if (header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_machine != EM_ARM)
    throw fail("not a 32-bit little-endian ARM image");
  if (header.e_type != ET_EXEC) throw fail("not an executable image");

  ElfImage image;
  image.path_ = path;

  size_t count = 0;
  if (elf_getphdrnum(file.elf, &count) != 0) throw fail("unreadable program headers");
  const off_t file_size = lseek(file.fd, 0, SEEK_END);
  for (size_t i = 0; i < count; ++i) {
    GElf_Phdr ph;
    if (!gelf_getphdr(file.elf, static_cast<int>(i), &ph)) throw fail("unreadable program header");
    if (ph.p_type != PT_LOAD || ph.p_filesz == 0) continue;
    if (ph.p_offset + ph.p_filesz > static_cast<std::uint64_t>(file_size))
      throw fail("segment runs past the end of the file");
    Segment segment{static_cast<std::uint32_t>(ph.p_paddr), std::vector<std::uint8_t>(ph.p_filesz)};
    if (pread(file.fd, segment.bytes.data(), ph.p_filesz, static_cast<off_t>(ph.p_offset)) !=
        static_cast<ssize_t>(ph.p_filesz))
      throw fail("cannot read a segment");
    image.segments_.push_back(std::move(segment));
  }
  if (image.segments_.empty()) throw fail("no loadable segment");

  for (Elf_Scn* section = nullptr; (section = elf_nextscn(file.elf, section)) != nullptr;) {
    GElf_Shdr sh;
    if (!gelf_getshdr(section, &sh) || sh.sh_type != SHT_SYMTAB) continue;
    Elf_Data* data = elf_getdata(section, nullptr);
    if (!data || sh.sh_entsize == 0) continue;
    const size_t symbols = sh.sh_size / sh.sh_entsize;
    for (size_t i = 0; i < symbols; ++i) {
      GElf_Sym sym;
      if (!gelf_getsym(data, static_cast<int>(i), &sym)) continue;
      const int type = GELF_ST_TYPE(sym.st_info);
      const int binding = GELF_ST_BIND(sym.st_info);
      // the linker script's global labels (the stack's ends) are found by name only
      const bool label = type == STT_NOTYPE && binding == STB_GLOBAL;
      if (type != STT_FUNC && type != STT_OBJECT && !label) continue;
      const char* raw = elf_strptr(file.elf, sh.sh_link, sym.st_name);
      if (!raw || !*raw) continue;
      // Thumb functions carry bit 0 in their value; the code starts at the even address.
      const auto address = static_cast<std::uint32_t>(type == STT_FUNC ? sym.st_value & ~1u : sym.st_value);
      Symbol symbol{demangle(raw), address, static_cast<std::uint32_t>(sym.st_size)};
      image.by_name_.emplace(symbol.name, symbol);
      if (label) continue;
      // of the names at one address, a strong one names it rather than its weak aliases
      const auto [at, added] = image.by_address_.emplace(address, symbol);
      if (!added && binding != STB_WEAK && at->second.size == symbol.size) at->second = symbol;
    }
  }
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
