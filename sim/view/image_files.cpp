#include "image_files.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

extern "C" {
#include <netpbm/pbm.h>
}

namespace vistrel::view {

namespace {

struct File {
  std::FILE* f;
  ~File() {
    if (f) std::fclose(f);
  }
};

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

void write_png(const std::string& path, const RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr))
    throw ImageError(path + ": cannot write the PNG file: " + png.message);
}

RgbImage read_png(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    throw ImageError(path + ": cannot read the PNG file: " + png.message);
  png.format = PNG_FORMAT_RGB;
  RgbImage image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    throw ImageError(path + ": cannot read the PNG file: " + png.message);
  }
  return image;
}

namespace {

char pbm_error[256];
void keep_pbm_error(const char* message) { std::snprintf(pbm_error, sizeof pbm_error, "%s", message); }

DotImage read_pbm(const std::string& path) {
  File file{std::fopen(path.c_str(), "rb")};
  if (!file.f) throw ImageError(path + ": cannot open the file");
  static bool initialised = false;
  if (!initialised) {
    pm_init("vistrel-sim", 0);
    pm_setusererrormsgfn(keep_pbm_error);
    initialised = true;
  }
  // libnetpbm reports a malformed file by a long jump to here, not by exiting
  pbm_error[0] = '\0';
  std::jmp_buf on_error;
  std::jmp_buf* previous = nullptr;
  bit** bits = nullptr;
  int columns = 0, rows = 0;
  pm_setjmpbufsave(&on_error, &previous);
  if (setjmp(on_error) != 0) {  // NOLINT(cert-err52-cpp): libnetpbm reports errors only by a long jump
    pm_setjmpbuf(previous);
    throw ImageError(path + ": not a readable PBM file: " + pbm_error);
  }
  bits = pbm_readpbm(file.f, &columns, &rows);
  pm_setjmpbuf(previous);

  DotImage image{columns, rows, std::vector<bool>(static_cast<std::size_t>(columns * rows))};
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) image.dots[static_cast<std::size_t>(y) * columns + x] = bits[y][x] == PBM_BLACK;
  pbm_freearray(bits, rows);
  return image;
}

}  // namespace

DotImage read_dots(const std::string& path) {
  if (ends_with(path, ".pbm")) return read_pbm(path);
  const RgbImage rgb = read_png(path);
  DotImage image{rgb.width, rgb.height, std::vector<bool>(static_cast<std::size_t>(rgb.width * rgb.height))};
  for (std::size_t i = 0; i < image.dots.size(); ++i) {
    const int luminance = (299 * rgb.rgb[3 * i] + 587 * rgb.rgb[3 * i + 1] + 114 * rgb.rgb[3 * i + 2]) / 1000;
    image.dots[i] = luminance >= 128;
  }
  return image;
}

}  // namespace vistrel::view
