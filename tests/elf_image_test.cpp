// Reading firmware images: the real image, and malformed copies of it, each
// refused with an error that names the file and says what is wrong, before
// anything large is read or allocated.
#include "board/elf_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;

// The bytes of an ELF32 image, with the header fields the cases change.
struct ElfBytes {
  // The whole file, byte for byte; each offset below counts from its start. The setters overwrite
  // in place and don't change the length, so the file size quoted in an expected error holds for
  // each changed copy.
  std::vector<std::uint8_t> bytes;

  // Copies size bytes into the low end of a zeroed word, so a field of 1 or 2 bytes comes back
  // zero-extended. size is at most 4 and the whole field must lie within the image.
  std::uint32_t get(std::size_t at, int size) const {
    std::uint32_t value = 0;
    std::memcpy(&value, &bytes.at(at), static_cast<std::size_t>(size));  // little-endian, as the host
    return value;
  }
  // The mirror of get(): only the low size bytes of value are stored, and the neighbouring fields
  // stay as they are.
  void set(std::size_t at, int size, std::uint32_t value) {
    std::memcpy(&bytes.at(at), &value, static_cast<std::size_t>(size));
  }
  // header fields
  static constexpr std::size_t kPhoff = 0x1C, kShoff = 0x20, kPhentsize = 0x2A, kPhnum = 0x2C, kShentsize = 0x2E;
  // the start of program header i and of section header i
  std::size_t program(int i) const { return get(kPhoff, 4) + 32u * static_cast<unsigned>(i); }
  // Reads the table's offset from the image on each call, so once a case has changed kShoff this
  // no longer finds the real headers.
  std::size_t section(std::uint32_t i) const { return get(kShoff, 4) + 40u * i; }
  std::uint32_t sections() const { return get(0x30, 2); }
  // the first function in the symbol table
  std::uint32_t first_function() const {
    // Entries are 16 bytes with the type in the low four bits of byte 12. The loop has no count to
    // stop it: it relies on the image having a function symbol.
    const std::size_t table = get(section(symtab()) + 16, 4);
    for (std::uint32_t i = 0;; ++i)
      if ((get(table + 16u * i + 12, 1) & 0xF) == 2) return i;  // STT_FUNC
  }
  // Gives the section's index, not its offset. The search starts at 1 because section 0 is the
  // reserved null entry.
  std::uint32_t symtab() const {
    for (std::uint32_t i = 1; i < sections(); ++i)
      if (get(section(i) + 4, 4) == 2) return i;  // SHT_SYMTAB
    // Unlike a fatal failure, this may stand in a function that returns a value; the test is
    // marked failed and goes on with the null section.
    ADD_FAILURE() << "no symbol table";
    return 0;
  }
  // program header fields: p_offset 4, p_vaddr 8, p_paddr 12, p_filesz 16, p_memsz 20
  void set_segment(int i, std::size_t field, std::uint32_t value) { set(program(i) + field, 4, value); }
  // section header fields: sh_offset 16, sh_size 20, sh_link 24, sh_entsize 36
  void set_section(std::uint32_t i, std::size_t field, std::uint32_t value) { set(section(i) + field, 4, value); }
};

// Binary mode keeps each byte as stored. If the file can't be opened the vector is empty, and the
// first get() throws from at().
ElfBytes real_image() {
  std::ifstream in(VISTREL_ELF, std::ios::binary);
  return {std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})};
}

// Removes what an earlier run left, so a stale file can't stand in for one a test writes or
// expects to be missing. Each test passes its own name, as a second call with the same one deletes
// the first's files.
fs::path fresh_dir(const char* name) {
  const fs::path dir = fs::temp_directory_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Turns the outcome into text to compare: the message of an ImageError, or "loaded" when the image
// is accepted, which matches no expected error. Other exceptions pass through and fail the test.
std::string load_error(const std::string& path) {
  try {
    board::ElfImage::load(path);
  } catch (const board::ImageError& error) {
    return error.what();
  }
  return "loaded";
}

TEST(ElfImage, TheRealImageHasItsCodeInFlashAndItsSymbols) {
  const board::ElfImage image = board::ElfImage::load(VISTREL_ELF);
  // Fatal, because the next line indexes the first segment. The cases below also change program
  // header 2, which isn't listed here.
  ASSERT_EQ(image.segments().size(), 1u);
  EXPECT_EQ(image.segments()[0].address, 0x0800'0000u);
  ASSERT_TRUE(image.symbol("main"));
  EXPECT_EQ(image.symbol_at(image.symbol("main")->address), "main");
}

TEST(ElfImage, MalformedImagesAreRefusedSayingWhatIsWrong) {
  struct Case {
    // Serves as the file's name and as the label of a failure, so it must be unique and fit for a
    // path.
    const char* name;
    std::function<void(ElfBytes&)> change;
    std::string error;  // after "PATH: "
  };
  constexpr std::uint32_t kFlash = 0x0800'0000;
  // Stays unchanged: the cases copy it, and sizes and indexes in the expected errors are read from
  // it, so they follow the firmware as it is rebuilt.
  const ElfBytes real = real_image();
  // Begins with the parenthesis that closes the one each message opens before its size and offset.
  const std::string past_end = ") runs past the end of the file (" + std::to_string(real.bytes.size()) + " bytes)";
  const std::string code = std::to_string(real.get(real.program(0) + 16, 4)) + " bytes";
  const std::string symtab = std::to_string(real.symtab());
  char stack_segment[16];  // where the stack's segment begins, past the static data
  std::snprintf(stack_segment, sizeof stack_segment, "0x%08X", real.get(real.program(2) + 8, 4));
  // Each change has to get past the other checks to reach its own. A file size is raised together
  // with the memory size, or the error would be the one of file_size_above_memory_size.
  // segment_past_end takes 0x10000 bytes, which just fill the 64 KiB of flash, so only the file's
  // end is exceeded. 0xFFFE is the highest count below PN_XNUM: 65534 * 32 = 2097088 bytes.
  const std::vector<Case> cases = {
      {"pn_xnum", [](ElfBytes& e) { e.set(ElfBytes::kPhnum, 2, 0xFFFF); },
       "the program header count is PN_XNUM (0xFFFF) and section 0 gives 0"},
      {"no_program_headers", [](ElfBytes& e) { e.set(ElfBytes::kPhnum, 2, 0); }, "no program headers"},
      {"program_headers_past_end", [](ElfBytes& e) { e.set(ElfBytes::kPhnum, 2, 0xFFFE); },
       "the program header table (2097088 bytes at offset 0x00000034" + past_end},
      {"program_header_size", [](ElfBytes& e) { e.set(ElfBytes::kPhentsize, 2, 40); },
       "program headers of 40 bytes, not 32"},
      {"segment_of_a_gigabyte", [](ElfBytes& e) { e.set_segment(0, 16, 1u << 30), e.set_segment(0, 20, 1u << 30); },
       "segment 0 needs 1073741824 bytes at 0x08000000, outside the 64 KiB of flash at 0x08000000 and the 20 KiB "
       "of RAM at 0x20000000"},
      {"load_address_beyond_flash", [=](ElfBytes& e) { e.set_segment(0, 12, kFlash + 0xFF00); },
       "segment 0 loads " + code + " at 0x0800FF00, outside the 64 KiB of flash at 0x08000000"},
      {"load_address_in_ram", [](ElfBytes& e) { e.set_segment(0, 12, 0x2000'0000); },
       "segment 0 loads " + code + " at 0x20000000, outside the 64 KiB of flash at 0x08000000"},
      {"segment_past_end", [](ElfBytes& e) { e.set_segment(0, 16, 0x10000), e.set_segment(0, 20, 0x10000); },
       "segment 0 (65536 bytes at offset 0x00001000" + past_end},
      {"file_size_above_memory_size", [](ElfBytes& e) { e.set_segment(0, 20, 0x100); },
       "segment 0 has " + code + " in the file but only 256 in memory"},
      {"overlapping_segments",
       [=](ElfBytes& e) {
         // Gives header 2 16 bytes of file data, taken from offset 0x1000 where segment 0's begin,
         // and loads them at 0x08000100, inside the range segment 0 fills from 0x08000000.
         e.set_segment(2, 4, 0x1000), e.set_segment(2, 12, kFlash + 0x100), e.set_segment(2, 16, 0x10);
       },
       "segments 0 and 2 overlap in flash at 0x08000100"},
      {"bss_beyond_ram", [](ElfBytes& e) { e.set_segment(2, 20, 0x10000); },
       "segment 2 needs 65536 bytes at " + std::string(stack_segment) +
           ", outside the 64 KiB of flash at 0x08000000 and the 20 KiB of RAM at 0x20000000"},
      {"section_headers_past_end", [](ElfBytes& e) { e.set(ElfBytes::kShoff, 4, 0x00FF'0000); },
       "the section header table at offset 0x00FF0000 (" + std::to_string(real.sections()) +
           " entries) is unreadable or runs past the end of the file"},
      {"section_header_size", [](ElfBytes& e) { e.set(ElfBytes::kShentsize, 2, 32); },
       "section headers of 32 bytes, not 40"},
      {"symbols_named_by_no_section", [](ElfBytes& e) { e.set_section(e.symtab(), 24, 99); },
       "the symbol table names its strings in section 99, which is not a string table"},
      {"symbols_named_by_themselves", [](ElfBytes& e) { e.set_section(e.symtab(), 24, e.symtab()); },
       "the symbol table names its strings in section " + symtab + ", which is not a string table"},
      {"symbol_entry_size", [](ElfBytes& e) { e.set_section(e.symtab(), 36, 0); },
       "symbol table entries of 0 bytes, not 16"},
      {"symbol_table_past_end", [](ElfBytes& e) { e.set_section(e.symtab(), 16, 0x00FF'0000); },
       "the symbol table (" + std::to_string(real.get(real.section(real.symtab()) + 20, 4)) +
           " bytes at offset 0x00FF0000" + past_end},
      {"symbol_table_of_gigabytes", [](ElfBytes& e) { e.set_section(e.symtab(), 20, 0xFFFF'FFF0); },
       "the symbol table has 4294967280 bytes; at most 16777216 are read"},
      {"symbol_name_outside_strings",
       [](ElfBytes& e) { e.set(e.get(e.section(e.symtab()) + 16, 4) + 16u * e.first_function(), 4, 0x00FF'FFFF); },
       "symbol " + std::to_string(real.first_function()) + " has its name outside the string table"},
  };
  const fs::path dir = fresh_dir("vistrel-malformed-elf");
  for (const Case& c : cases) {
    // A fresh copy for each case, so that changes don't add up.
    ElfBytes image = real;
    c.change(image);
    const std::string path = (dir / (std::string(c.name) + ".elf")).string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
    // Compares the whole message, so a change of wording in the loader has to be made here too.
    EXPECT_EQ(load_error(path), path + ": " + c.error) << c.name;
  }
}

TEST(ElfImage, FilesThatAreNoImageAreRefusedNamingThem) {
  const fs::path dir = fresh_dir("vistrel-no-elf");
  // Opening the stream is enough to create a file of 0 bytes.
  std::ofstream(dir / "empty.elf");
  std::ofstream(dir / "text.elf") << "not an image\n";
  // On Linux a directory can be opened like a file, so a failed open alone wouldn't tell it apart.
  fs::create_directory(dir / "directory.elf");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing.elf", "cannot open the file"},
      {"directory.elf", "is a directory, not an image"},
      {"empty.elf", "the file is empty"},
      {"text.elf", "not an ELF file"},
  };
  // missing.elf is deliberately not created above; the fresh directory guarantees that it is
  // absent.
  for (const auto& [name, error] : cases) {
    const std::string path = (dir / name).string();
    EXPECT_EQ(load_error(path), path + ": " + error);
  }
}

}  // namespace
}  // namespace vistrel::test
