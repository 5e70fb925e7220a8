// write_gb2312_table OUTPUT: writes the code point of every two-byte GB2312
// character, as the C library's converter decodes it, as a C++ table.
#include <iconv.h>

#include <fstream>
#include <iostream>

#include "gb2312.h"

namespace {

// The code point of the pair, or 0 when the converter takes it for no single
// character.
char32_t decode(iconv_t cd, unsigned first, unsigned second) {
  char in[2] = {static_cast<char>(first), static_cast<char>(second)};
  unsigned char out[8] = {};
  char* in_ptr = in;
  char* out_ptr = reinterpret_cast<char*>(out);
  std::size_t in_left = 2, out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) || in_left != 0 ||
      out_left != sizeof out - 4)
    return 0;
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_gb2312_table OUTPUT.cpp\n";
    return 2;
  }
  const iconv_t cd = iconv_open("UTF-32LE", "GB2312");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::cerr << "write_gb2312_table: iconv: no GB2312 converter\n";
    return 1;
  }
  std::ofstream out(argv[1]);
  out << "// Made by write_gb2312_table through the C library's GB2312 converter.\n"
      << "#include \"module/gb2312.h\"\n\nnamespace vistrel::module {\n\n"
      << "const char32_t kGb2312CodePoints[kGb2312Cells * kGb2312Cells] = {\n";
  for (int first = 0; first < vistrel::module::kGb2312Cells; ++first) {
    out << "   ";
    for (int second = 0; second < vistrel::module::kGb2312Cells; ++second)
      out << ' ' << static_cast<std::uint32_t>(decode(cd, 0xA1u + first, 0xA1u + second)) << ',';
    out << '\n';
  }
  out << "};\n\n}  // namespace vistrel::module\n";
  iconv_close(cd);
  out.close();
  if (!out) {
    std::cerr << "write_gb2312_table: " << argv[1] << ": cannot write the file\n";
    return 1;
  }
  return 0;
}
