/*
 * Finds the link's signals among a capture's names and stops a reader whose sample count outgrows
 * its budget. choose_channels looks up clock, data and BUSY in turn and then checks that no two
 * share a channel. SampleCount fixes its limit when built, and each add counts towards both that
 * limit and the next progress report. Failures leave as CaptureError with the file's name in
 * front.
 */
#include "capture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "printable.h"

namespace vistrel::link {

namespace {

constexpr std::size_t kListedSignals = 10;  // signals listed when the wanted one is missing

}  // namespace

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

CaptureError no_signal(const std::string& file, std::string_view role, const std::string& wanted, std::size_t count,
                       const std::function<std::string(std::size_t)>& shown) {
  std::string names;
  for (std::size_t i = 0; i < count && i < kListedSignals; ++i) names += (i ? ", " : "") + shown(i);
  // Twelve signals give ten names and then ", ... (12 in all)".
  if (count > kListedSignals) names += ", ... (" + std::to_string(count) + " in all)";
  const std::string usual = role == "clock" ? "(SCL, CLK)" : role == "data" ? "(SDA, DAT)" : "BUSY";
  return CaptureError(file + ": no " + std::string(role) + " signal " +
                      (wanted.empty() ? usual : printable(wanted, kShownName)) +
                      " among: " + (names.empty() ? "(none)" : names));
}

// The budget is held by reference, so it must outlive the counter.
SampleCount::SampleCount(const std::string& path, const SampleBudget& budget)
    : path_(path), budget_(budget), limit_(budget.max_samples) {
  struct stat status {};
  // If stat fails the size stays 0, and the minimum budget applies.
  if (::stat(path.c_str(), &status) == 0) file_size_ = static_cast<std::uint64_t>(status.st_size);
  // The minimum, 67108864 samples, covers files up to 16384 bytes; one of 20000 bytes gets
  // 81920000.
  if (limit_ == 0) limit_ = std::max(kMinSampleBudget, file_size_ * kSamplesPerByte);
}

void SampleCount::add(std::uint64_t samples) {
  taken_ += samples;
  // Reaching the limit exactly is still allowed.
  if (taken_ > limit_)
    throw CaptureError(path_ + ": more than " + std::to_string(limit_) + " samples, the budget " +
                       (budget_.max_samples
                            ? std::string("of --max-samples")
                            : "for a file of " + std::to_string(file_size_) + " bytes; --max-samples sets another"));
  if (budget_.progress && taken_ >= next_report_) {
    budget_.progress(taken_);
    // Counted from the samples taken, so one large add makes one report: after a first add of
    // 3000000 the next is due at 4048576.
    next_report_ = taken_ + kProgressSamples;
  }
}

LinkChannels choose_channels(const std::string& file, const std::vector<std::string>& names,
                             const LinkSignals& signals) {
  auto answers_to = [&](std::size_t i, const std::string& name) { return same_letters(names[i], name); };
  auto shown = [&](std::size_t i) { return printable(names[i], kShownName); };
  auto choose = [&](std::string_view role, const std::string& wanted, const std::vector<std::string>& usual) {
    const std::optional<std::size_t> chosen = choose_signal(names.size(), wanted, usual, answers_to);
    // BUSY may be missing only when no name was asked for; a BUSY name that was given must be
    // found.
    if (!chosen && (role != "BUSY" || !wanted.empty())) throw no_signal(file, role, wanted, names.size(), shown);
    return chosen;
  };
  // Clock and data can be dereferenced because choose throws when either is missing. The braces
  // evaluate left to right, so a missing clock is reported before missing data.
  const LinkChannels channels{*choose("clock", signals.clock, kClockNames), *choose("data", signals.data, kDataNames),
                              choose("BUSY", signals.busy, kBusyNames)};
  auto one_channel = [&](const char* a, const char* b, std::size_t channel) {
    return CaptureError(file + ": the " + a + " and the " + b + " signal are one channel, " + shown(channel));
  };
  if (channels.clock == channels.data) throw one_channel("clock", "data", channels.clock);
  // An empty optional equals no index, so a capture without BUSY passes both checks.
  if (channels.busy == channels.clock) throw one_channel("clock", "BUSY", channels.clock);
  if (channels.busy == channels.data) throw one_channel("data", "BUSY", channels.data);
  return channels;
}

}  // namespace vistrel::link
