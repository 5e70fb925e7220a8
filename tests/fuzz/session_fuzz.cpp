// A sigrok session through the reader, the frame decoder and the module, as
// `vistrel-sim decode` takes it: whatever the archive holds ends in a
// CaptureError naming it, or in frames, link faults and notes; never in a
// crash. Bytes that open as a zip archive are the file itself. Any others are
// the archive's entries, so that mutations reach the reader past the
// archive's checksums: the metadata, then after each line "--" an entry,
// its name up to the first newline and its contents after it. The sample
// budget is small, so that no input runs for long.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz_module.h"
#include "input_file.h"
#include "link/capture_reader.h"

using namespace vistrel;

namespace {

constexpr std::string_view kEntryLine = "\n--\n";

std::vector<std::string_view> parts(std::string_view bytes) {
  std::vector<std::string_view> found;
  for (std::size_t at = 0;;) {
    const std::size_t line = bytes.find(kEntryLine, at);
    found.push_back(bytes.substr(at, line - at));
    if (line == std::string_view::npos) return found;
    at = line + kEntryLine.size();
  }
}

void add_entry(zip_t* archive, const std::string& name, std::string_view contents) {
  zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
  if (!source) std::abort();
  if (zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) zip_source_free(source);
}

// The entries as an archive at `path`.
void write_archive(const std::string& path, std::string_view bytes) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) std::abort();
  const std::vector<std::string_view> entries = parts(bytes);
  add_entry(archive, "metadata", entries[0]);
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const std::size_t newline = entries[i].find('\n');
    const std::string_view contents = newline == std::string_view::npos ? "" : entries[i].substr(newline + 1);
    add_entry(archive, std::string(entries[i].substr(0, newline)), contents);
  }
  if (zip_close(archive) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile file(".sr");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string& path = file.write(data, size);
  if (!bytes.starts_with("PK")) write_archive(path, bytes);

  fuzz::DecodedLink link;
  const link::SampleBudget budget{std::uint64_t{1} << 20, {}};
  try {
    const link::CaptureSummary summary = link::read_capture(path, {}, link.decoder, budget);
    link.decoder.finish(summary.end);
  } catch (const link::CaptureError&) {
  }
  return 0;
}
