#include "image_files.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>

extern "C" {
#include <netpbm/pbm.h>
}

namespace vistrel::view {

namespace {

// Closes the file on every way out of read_pbm, including the throws of check_size and
// guard_netpbm.
struct File {
  std::FILE* f;
  ~File() {
    if (f) std::fclose(f);
  }
};

// Only the path's characters are lowered, so `extension` must be given in lower case.
bool has_extension(const std::string& path, const std::string& extension) {
  if (path.size() < extension.size()) return false;
  return std::equal(extension.begin(), extension.end(), path.end() - static_cast<std::ptrdiff_t>(extension.size()),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Refuses an image by the size its header gives, before anything is allocated for it.
void check_size(const std::string& path, long long width, long long height) {
  // The sides arrive as long long, so an unsigned PNG width above INT_MAX is compared at its true
  // value before read_png narrows it to int.
  if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide)
    throw ImageError(path + ": the image is " + std::to_string(width) + " by " + std::to_string(height) +
                     " dots; at most " + std::to_string(kMaxImageSide) + " a side are read");
}

}  // namespace

void write_png(std::ostream& out, const std::string& name, const RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // An upper bound for the encoded size; the write below sets `size` to the bytes really used, and
  // only those go out.
  std::vector<std::uint8_t> bytes(PNG_IMAGE_PNG_SIZE_MAX(png));
  png_alloc_size_t size = bytes.size();
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgb.data(), 0, nullptr))
    throw ImageError(name + ": cannot write the PNG file: " + png.message);
  if (!out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size)))
    throw ImageError(name + ": cannot write the PNG file");
}

void write_png(const std::string& path, const RgbImage& image) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  write_png(out, path, image);
  // Small files may still sit in the stream's buffer; flushing here reports a full disk, which the
  // destructor would swallow. A failed open already shows in the write above.
  if (!out.flush()) throw ImageError(path + ": cannot write the PNG file");
}

namespace {

// libpng allocates the length a chunk's header claims before it reads the
// chunk: 2 GiB for the text chunk of a file of a few dozen bytes. So each
// chunk up to IEND must fit in the file before libpng is given it; a file
// that is no PNG file is left to libpng to say so.
void check_chunk_lengths(const std::string& path, std::FILE* file) {
  const auto fail = [&](const std::string& why) { throw ImageError(path + ": cannot read the PNG file: " + why); };
  png_byte signature[8];
  const bool png_file = std::fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
  std::rewind(file);
  if (!png_file) return;
  if (std::fseek(file, 0, SEEK_END) != 0) fail(std::strerror(errno));
  const long long size = std::ftell(file);
  if (size < 0) fail(std::strerror(errno));
  long long at = 8;  // after the signature
  while (at + 8 <= size) {
    unsigned char header[8];  // the chunk's length, big-endian, and type
    if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 || std::fread(header, 1, 8, file) != 8)
      fail("cannot read the chunk at byte " + std::to_string(at));
    const long long length = static_cast<long long>(header[0]) << 24 | header[1] << 16 | header[2] << 8 | header[3];
    if (at + 12 + length > size)
      fail("the chunk at byte " + std::to_string(at) + " claims " + std::to_string(length) +
           " bytes, more than the file holds");
    if (std::memcmp(header + 4, "IEND", 4) == 0) break;
    at += 12 + length;
  }
  std::rewind(file);
}

}  // namespace

RgbImage read_png(const std::string& path) {
  File file{std::fopen(path.c_str(), "rb")};
  if (!file.f) throw ImageError(path + ": cannot read the PNG file: " + std::strerror(errno));
  check_chunk_lengths(path, file.f);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&png, file.f))
    throw ImageError(path + ": cannot read the PNG file: " + png.message);
  struct Release {
    png_image* png;
    ~Release() { png_image_free(png); }
  } release{&png};
  check_size(path, png.width, png.height);
  png.format = PNG_FORMAT_RGB;
  RgbImage image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  image.rgb.resize(std::size_t{png.width} * png.height * 3);
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr))
    throw ImageError(path + ": cannot read the PNG file: " + png.message);
  return image;
}

namespace {

char pbm_error[256];
void keep_pbm_error(const char* message) { std::snprintf(pbm_error, sizeof pbm_error, "%s", message); }

// libnetpbm reports a malformed file by a long jump out of the failing call
// rather than by exiting; this lands that jump here and turns it into an
// ImageError. `read` holds nothing that needs destroying when it is jumped over.
template <typename Read>
void guard_netpbm(const std::string& path, Read&& read) {
  static const bool initialised = [] {
    pm_init("vistrel-sim", 0);
    pm_setusererrormsgfn(keep_pbm_error);
    return true;
  }();
  (void)initialised;
  // Cleared so that a failure without a message does not show the text of an earlier one.
  pbm_error[0] = '\0';
  std::jmp_buf on_error;
  std::jmp_buf* previous = nullptr;
  // Done before setjmp, so `previous` still holds its value after the jump. Both ways out restore
  // it, or libnetpbm would keep a pointer to a jump buffer whose frame is gone.
  pm_setjmpbufsave(&on_error, &previous);
  if (setjmp(on_error) != 0) {  // NOLINT(cert-err52-cpp): libnetpbm reports errors only by a long jump
    pm_setjmpbuf(previous);
    throw ImageError(path + ": not a readable PBM file: " + pbm_error);
  }
  read();
  pm_setjmpbuf(previous);
}

// The header first, to refuse a size before allocating for it; then row by row.
DotImage read_pbm(const std::string& path) {
  File file{std::fopen(path.c_str(), "rb")};
  if (!file.f) throw ImageError(path + ": cannot open the file");
  int columns = 0, rows = 0, format = 0;
  guard_netpbm(path, [&] { pbm_readpbminit(file.f, &columns, &rows, &format); });
  check_size(path, columns, rows);

  const auto width = static_cast<std::size_t>(columns);
  DotImage image{columns, rows, std::vector<bool>(width * static_cast<std::size_t>(rows))};
  // Allocated outside the guarded call, because a long jump runs no destructors; here the
  // ImageError unwinds them normally.
  std::vector<bit> row(width);
  guard_netpbm(path, [&] {
    for (std::size_t y = 0; y < static_cast<std::size_t>(rows); ++y) {
      pbm_readpbmrow(file.f, row.data(), columns, format);
      for (std::size_t x = 0; x < width; ++x) image.dots[y * width + x] = row[x] == PBM_BLACK;
    }
  });
  return image;
}

}  // namespace

DotImage read_dots(const std::string& path) {
  if (has_extension(path, ".pbm")) return read_pbm(path);
  const RgbImage rgb = read_png(path);
  DotImage image{rgb.width, rgb.height, std::vector<bool>(rgb.rgb.size() / 3)};
  for (std::size_t i = 0; i < image.dots.size(); ++i) {
    // The weights add up to 1000, so a grey pixel keeps its value: 128 is lit, 127 is not. Pure
    // green gives 149 and is lit, pure red gives 76 and is not.
    const int luminance = (299 * rgb.rgb[3 * i] + 587 * rgb.rgb[3 * i + 1] + 114 * rgb.rgb[3 * i + 2]) / 1000;
    image.dots[i] = luminance >= 128;
  }
  return image;
}

}  // namespace vistrel::view
