#include "test_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "board_file.h"
#include "number/number_text.h"
#include "output_file.h"
#include "run_command.h"
#include "scenario/junit_report.h"
#include "scenario/scenario_file.h"
#include "scenario/scenario_jobs.h"
#include "serial_input.h"

namespace vistrel::cli {

namespace fs = std::filesystem;
using scenario::CaseResult;

namespace {

// This program, for the runs it starts: never one found on the PATH.
std::string this_program() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find this program's own file to run the scenarios with");
  return self.string();
}

// The image of --image, else the board file's firmware, against its directory.
std::string image_of(const TestSettings& settings) {
  if (!settings.image.empty()) return settings.image;
  if (settings.board.empty()) throw std::runtime_error("no image: give --image, or --board with a firmware: key");
  std::string firmware = load_board_file(settings.board).firmware;
  if (firmware.empty())
    throw std::runtime_error("no image: --board " + settings.board + " names no firmware:, and no --image is given");
  return firmware;
}

// The lines of a run's standard error that begin with `start`, its rest.
std::string after(const std::string& errors, const std::string& start) {
  const std::size_t at = errors.rfind(start);
  if (at == std::string::npos || (at != 0 && errors[at - 1] != '\n')) return {};
  const std::size_t end = errors.find('\n', at);
  return errors.substr(at + start.size(), end == std::string::npos ? std::string::npos : end - at - start.size());
}

// "4210.000 ms..." as seconds.
std::optional<double> seconds_at(const std::string& text) {
  const std::size_t space = text.find(' ');
  const std::optional<double> ms = parse_decimal(text.substr(0, space));
  if (!ms) return std::nullopt;
  return *ms / 1000;
}

// The first line of the run's report, for a run that ended without a verdict.
std::string first_report(const std::string& errors) {
  const std::size_t at = errors.find("vistrel-sim: ");
  if (at == std::string::npos) return errors.empty() ? "no message" : errors.substr(0, errors.find('\n'));
  const std::size_t from = at + 13;
  return errors.substr(from, errors.find('\n', from) - from);
}

// A run's result from its exit status and what its report says.
CaseResult result_of(const std::string& file, const std::string& name, const scenario::JobResult& job) {
  CaseResult result{name, file, CaseResult::Verdict::Error, std::nullopt, {}, job.errors};
  const std::string verdict_line = "vistrel-sim: scenario " + file + " ";
  const std::string passed = after(job.errors, verdict_line + "passed at ");
  const std::string failed = after(job.errors, verdict_line + "failed at ");
  result.seconds = seconds_at(!passed.empty() ? passed : failed);
  if (job.status == kExitClean && !passed.empty()) {
    result.verdict = CaseResult::Verdict::Passed;
  } else if (job.status == kExitCheck) {
    result.verdict = CaseResult::Verdict::Failed;
    const std::size_t colon = failed.find(": ");
    result.message = colon != std::string::npos ? failed.substr(colon + 2) : first_report(job.errors);
  } else {
    result.message = first_report(job.errors);
  }
  return result;
}

std::string time_shown(const CaseResult& result) {
  if (!result.seconds) return "";
  char text[40];
  std::snprintf(text, sizeof text, "  %.3f ms", *result.seconds * 1000);
  return text;
}

const char* verdict_name(CaseResult::Verdict verdict) {
  switch (verdict) {
    case CaseResult::Verdict::Passed:
      return "PASS ";
    case CaseResult::Verdict::Failed:
      return "FAIL ";
    case CaseResult::Verdict::Error:
      return "ERROR";
  }
  return "?";
}

}  // namespace

std::vector<std::string> scenario_run_arguments(const TestSettings& settings, const std::string& image,
                                                const std::string& scenario) {
  std::vector<std::string> arguments = {"run", image, "--scenario", scenario};
  if (!settings.board.empty()) arguments.insert(arguments.end(), {"--board", settings.board});
  if (settings.exact) arguments.push_back("--exact");
  arguments.insert(arguments.end(), settings.run_options.begin(), settings.run_options.end());
  return arguments;
}

void check_run_options(const std::vector<std::string>& given, const RunSettings& run) {
  static const struct {
    std::vector<std::string> options;
    const char* why;
  } kRefused[] = {
      {{"image", "--board", "--scenario"},
       "test gives each run its image (--image, or the board file's firmware:), its board file (--board) and its "
       "scenario"},
      {{"--until", "--run-for"}, "a scenario's steps end its run"},
      {{"--gdb", "--gdb-address", "--gdb-timeout", "--web", "--live", "--speed"},
       "test's runs go on side by side with no debugger, page or terminal on them; run --scenario runs one so"},
      {{"--vcd", "--frames", "--flash-out", "--png", "--update-expected", "--serial", "--swo", "--swo-text", "--can",
        "--profile", "--coverage"},
       "every scenario's run would write the same file; run --scenario runs one with it"},
  };
  for (const std::string& option : given)
    for (const auto& refused : kRefused)
      if (std::find(refused.options.begin(), refused.options.end(), option) != refused.options.end())
        throw std::runtime_error(
            "test: " + (option == "image" ? "the image " + run.image : "the run option " + option) +
            " after -- has no place in its runs: " + refused.why);
  for (const UsartFile& in : run.serial.inputs)
    if (in.path == SerialInput::kStandardInput)
      throw std::runtime_error(
          "test: the run option --serial-in - after -- has no place in its runs: they would "
          "share this program's standard input");
}

int test_command(const TestSettings& settings) {
  const std::vector<std::string> all = scenario::scenario_files(settings.scenarios);
  if (all.empty()) throw std::runtime_error("no scenario file in " + settings.scenarios.front());
  const std::vector<std::string> files = scenario::shard_of(all, settings.shard);
  const std::string image = image_of(settings);
  std::error_code error;
  if (!fs::is_regular_file(image, error)) throw std::runtime_error("the image " + image + ": no such file");
  std::vector<CommandFile> outputs = {{"--junit", settings.junit}};
  std::vector<CommandFile> inputs = {{"the image", image}, {"--board", settings.board}};
  // every scenario read before any runs: a bad one is bad input, named where it is wrong
  std::vector<std::string> names;
  for (const std::string& file : files) {
    names.push_back(scenario::load_scenario(file, nullptr).name);
    inputs.push_back({"the scenario", file});
  }
  refuse_overwriting(inputs, outputs);
  Outputs written;
  OutputFile* junit = settings.junit.empty() ? nullptr : &named_output(written, "--junit", settings.junit);

  const std::string program = this_program();
  std::vector<std::vector<std::string>> commands;
  for (const std::string& file : files) {
    commands.push_back({program});
    for (const std::string& argument : scenario_run_arguments(settings, image, file))
      commands.back().push_back(argument);
  }
  const unsigned jobs = settings.jobs ? settings.jobs : std::max(1u, std::thread::hardware_concurrency());
  std::vector<CaseResult> results;
  bool unrun = false, faulted = false;
  scenario::run_jobs(commands, jobs, [&](std::size_t i, const scenario::JobResult& job) {
    unrun |= job.status != kExitClean && job.status != kExitFault && job.status != kExitCheck;
    faulted |= job.status == kExitFault;
    results.push_back(result_of(files[i], names[i], job));
    const CaseResult& result = results.back();
    std::cout << verdict_name(result.verdict) << "  " << files[i] << time_shown(result)
              << (result.message.empty() ? "" : "  " + result.message) << std::endl;
  });

  const auto passed = static_cast<std::size_t>(std::count_if(
      results.begin(), results.end(), [](const CaseResult& r) { return r.verdict == CaseResult::Verdict::Passed; }));
  std::cout << "vistrel-sim: " << results.size() << (results.size() == 1 ? " scenario, " : " scenarios, ") << passed
            << " passed, " << results.size() - passed << " did not\n";
  if (junit) {
    scenario::write_junit(junit->stream(), "vistrel-sim test", results);
    written.commit();
  }
  if (passed == results.size()) return kExitClean;
  return unrun ? kExitBadInput : faulted ? kExitFault : kExitCheck;
}

}  // namespace vistrel::cli
