/*
 * Reads a sigrok session archive through libzip and reports the link's lines as level changes. The
 * metadata comes first, because it gives the sample rate, the sample size, the probes to choose
 * channels from and the name of the sample files. sample_chunks then puts those files in order,
 * and SampleReader runs through them as one continuous stream, with a sample's index giving its
 * time. Archive and Entry own the libzip handles and release them on every exit, exceptions
 * included. An Entry refers to its Archive, which must outlive it.
 */
#include "sigrok_session.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "level_changes.h"
#include "printable.h"
#include "session_metadata.h"
#include "zip_library.h"

namespace vistrel::link {

namespace {

constexpr zip_uint64_t kMaxMetadata = 64 << 10;  // far more than any device's metadata
constexpr std::size_t kChunkRead = 64 << 10;     // bytes of samples read at a time

// The archive, opened with libzip; errors name the file.
class Archive {
 public:
  explicit Archive(const std::string& path) : path_(path) {
    const ZipLibrary* zip = nullptr;
    // A failure to get the library is rethrown as CaptureError, so callers see one kind of error
    // that names the file.
    try {
      zip = &zip_library();
    } catch (const std::runtime_error& error) {
      throw CaptureError(path + ": cannot read the sigrok session archive: " + error.what());
    }
    int code = 0;
    // Opened for reading only, with libzip's additional consistency checks on the archive's
    // structure.
    zip_ = zip->open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip_) {
      zip_error_t error;
      zip_library().error_init_with_code(&error, code);
      const std::string why = zip_library().error_strerror(&error);
      zip_library().error_fini(&error);
      // Throwing from the constructor means the destructor does not run, so discard is not reached
      // with a null handle.
      throw CaptureError(path + ": cannot read the sigrok session archive: " + why);
    }
  }
  // Discard closes the archive without writing anything back.
  ~Archive() { zip_library().discard(zip_); }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  const std::string& path() const { return path_; }
  zip_t* zip() const { return zip_; }
  std::optional<zip_uint64_t> find(const std::string& name) const {
    const zip_int64_t index = zip_library().name_locate(zip_, name.c_str(), 0);
    if (index < 0) return std::nullopt;
    return static_cast<zip_uint64_t>(index);
  }
  CaptureError error(const std::string& entry, const std::string& why) const {
    return CaptureError(path_ + ": " + printable(entry, kShownName) + ": " + why);
  }

 private:
  std::string path_;
  zip_t* zip_ = nullptr;
};

// One file of the archive, read on from where the last read ended.
class Entry {
 public:
  // The handle is opened in the initializer list, and a null one throws before the object exists,
  // so the destructor has only an open file to close.
  Entry(const Archive& archive, zip_uint64_t index, std::string name)
      : archive_(archive), name_(std::move(name)), file_(zip_library().fopen_index(archive.zip(), index, 0)) {
    if (!file_) throw archive_.error(name_, std::string("cannot open: ") + zip_library().strerror(archive.zip()));
  }
  ~Entry() { zip_library().fclose(file_); }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  const std::string& name() const { return name_; }
  // Up to `size` bytes; 0 at the end of the file.
  std::size_t read(char* into, std::size_t size) {
    const zip_int64_t got = zip_library().fread(file_, into, size);
    if (got < 0) throw archive_.error(name_, std::string("cannot read: ") + zip_library().file_strerror(file_));
    return static_cast<std::size_t>(got);
  }

 private:
  const Archive& archive_;
  std::string name_;
  zip_file_t* file_;
};

std::string read_metadata(const Archive& archive) {
  const std::optional<zip_uint64_t> index = archive.find("metadata");
  if (!index) throw CaptureError(archive.path() + ": no metadata in the archive: not a sigrok session");
  Entry entry(archive, *index, "metadata");
  // One byte more than allowed, so that a text of exactly 64 KiB passes and a longer one shows
  // itself by filling the extra byte.
  std::string text(kMaxMetadata + 1, '\0');
  std::size_t size = 0;
  // A read may return less than was asked for, so reading goes on until the end of the file or a
  // full buffer.
  while (size < text.size()) {
    const std::size_t got = entry.read(text.data() + size, text.size() - size);
    if (got == 0) break;
    size += got;
  }
  if (size > kMaxMetadata)
    throw archive.error("metadata", "longer than " + std::to_string(kMaxMetadata) + " bytes: no session's metadata");
  text.resize(size);
  return text;
}

// The sample chunks prefix-1, prefix-2, ... in order; a session saved in one
// piece has a single file named prefix.
std::vector<std::pair<zip_uint64_t, std::string>> sample_chunks(const Archive& archive, const std::string& prefix) {
  std::vector<std::pair<std::uint64_t, zip_uint64_t>> numbered;
  const zip_int64_t entries = zip_library().get_num_entries(archive.zip(), 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* name = zip_library().get_name(archive.zip(), static_cast<zip_uint64_t>(i), 0);
    const std::string_view whole = name ? name : "";
    // The name must go on with a dash right after the prefix: for prefix "logic-1", "logic-1-2" is
    // a chunk and "logic-12" is not.
    if (!whole.starts_with(prefix) || whole.size() == prefix.size() || whole[prefix.size()] != '-') continue;
    const std::string_view digits = whole.substr(prefix.size() + 1);
    // Nine digits at most keep std::stoull from overflowing; names with anything else after the
    // dash are passed over.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    numbered.emplace_back(std::stoull(std::string(digits)), static_cast<zip_uint64_t>(i));
  }
  // Sorting by number puts chunk 10 after chunk 9, where sorting by name would put it before chunk
  // 2. Equal numbers end up side by side, which the check below relies on.
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::pair<zip_uint64_t, std::string>> chunks;
  for (std::size_t i = 0; i < numbered.size(); ++i) {
    const std::string name = prefix + "-" + std::to_string(numbered[i].first);
    // The numbers must run 1, 2, 3 without a gap. With 1, 2, 4 the third entry fails as 4 is not
    // 3, and with 1, 1 the second is reported as a duplicate. Leading zeros do not count, so -1
    // and -01 clash.
    if (numbered[i].first != i + 1)
      throw archive.error(name, i > 0 && numbered[i - 1].first == numbered[i].first
                                    ? "is in the archive twice"
                                    : "comes after no chunk " + prefix + "-" + std::to_string(i + 1));
    chunks.emplace_back(numbered[i].second, name);
  }
  if (chunks.empty()) {
    if (const auto whole = archive.find(prefix)) return {{*whole, prefix}};
    throw CaptureError(archive.path() + ": no samples in the archive: no " + printable(prefix, kShownName) + "-1");
  }
  return chunks;
}

// Where the bit of a probe is in a sample.
struct BitPlace {
  unsigned byte;
  unsigned shift;
  // Bit 10 is in byte 1 at shift 2, the lowest bit of each byte being shift 0.
  explicit BitPlace(unsigned bit) : byte(bit / 8), shift(bit % 8) {}
  bool of(const unsigned char* sample) const { return (sample[byte] >> shift) & 1u; }
};

// Turns the chunks into level changes. The sample index and the last levels carry over from one
// chunk to the next, so time runs on and a boundary between files causes no extra change. It keeps
// references to the archive and metadata, which must outlive it.
class SampleReader {
 public:
  SampleReader(const Archive& archive, const SessionMetadata& m, const LinkChannels& channels, LineSink& sink,
               const SampleBudget& budget)
      : archive_(archive),
        m_(m),
        clock_(m.probes[channels.clock].bit),
        data_(m.probes[channels.data].bit),
        busy_(channels.busy ? m.probes[*channels.busy].bit : 0),
        has_busy_(channels.busy.has_value()),
        changes_(sink, has_busy_),
        count_(archive.path(), budget) {}

  // Returns the time just after the last sample.
  Picoseconds read(const std::vector<std::pair<zip_uint64_t, std::string>>& chunks) {
    // The spare bytes leave room for a full read behind the remainder of a cut sample, which is
    // shorter than one sample.
    std::vector<unsigned char> buffer(kChunkRead + kMaxUnitSize);
    for (const auto& [index, name] : chunks) {
      Entry entry(archive_, index, name);
      std::size_t kept = 0;  // bytes of a sample cut by the end of a read
      while (const std::size_t got = entry.read(reinterpret_cast<char*>(buffer.data() + kept), kChunkRead)) {
        // With 3-byte samples and a read of 65,536 bytes, 65,535 are decoded and one is kept, to
        // be completed by the next read.
        const std::size_t bytes = kept + got, whole = bytes - bytes % m_.unit_size;
        samples(buffer.data(), whole);
        kept = bytes - whole;
        std::memmove(buffer.data(), buffer.data() + whole, kept);
      }
      // A sample may be cut by a read but not by the end of a chunk, as the remainder is not
      // carried into the next file.
      if (kept != 0)
        throw archive_.error(
            name, "ends inside a sample: no whole number of samples of " + std::to_string(m_.unit_size) + " bytes");
    }
    // By now the index equals the number of samples, so four samples at 1 MHz end at 4,000,000 ps.
    return time_of(next_sample_);
  }

 private:
  void samples(const unsigned char* bytes, std::size_t size) {
    // The whole block is counted before any of its samples is reported.
    count_.add(size / m_.unit_size);
    for (const unsigned char* sample = bytes; sample != bytes + size; sample += m_.unit_size, ++next_sample_) {
      const Levels now{clock_.of(sample), data_.of(sample), has_busy_ && busy_.of(sample)};
      // The first sample is reported whatever its levels, since last_ holds nothing read yet;
      // later ones only when a level differs.
      if (next_sample_ != 0 && now == last_) continue;
      changes_.at(time_of(next_sample_), now);
      last_ = now;
    }
  }

  Picoseconds time_of(std::uint64_t sample) const {
    // Computed from the index each time so that rounding does not add up: at 3 Hz sample 1 is at
    // 333,333,333,333 ps and sample 3 at exactly one second. The product passes 64 bits after some
    // 18 million samples, hence the wider type.
    const unsigned __int128 picos = static_cast<unsigned __int128>(sample) * 1'000'000'000'000u / m_.sample_rate;
    if (picos > std::numeric_limits<Picoseconds>::max())
      throw CaptureError(archive_.path() + ": the samples run past 64 bits of picoseconds (213 days)");
    return static_cast<Picoseconds>(picos);
  }

  const Archive& archive_;
  const SessionMetadata& m_;
  const BitPlace clock_, data_, busy_;
  // Must stay declared before changes_, whose initializer reads it.
  const bool has_busy_;
  LevelChanges changes_;
  SampleCount count_;
  Levels last_;
  std::uint64_t next_sample_ = 0;
};

}  // namespace

CaptureSummary read_sigrok_session(const std::string& path, const LinkSignals& signals, LineSink& sink,
                                   const SampleBudget& budget) {
  const Archive archive(path);
  const SessionMetadata m = parse_session_metadata(read_metadata(archive), path);
  std::vector<std::string> names;
  // The names keep the order of m.probes, so a chosen channel is an index into that vector, not a
  // bit number.
  for (const Probe& probe : m.probes) names.push_back(probe.name);
  const LinkChannels channels = choose_channels(path, names, signals);
  const Picoseconds end = SampleReader(archive, m, channels, sink, budget).read(sample_chunks(archive, m.capture_file));
  auto shown = [&](std::size_t channel) { return printable(names[channel], kShownName); };
  return {shown(channels.clock), shown(channels.data), channels.busy ? shown(*channels.busy) : "", end};
}

}  // namespace vistrel::link
