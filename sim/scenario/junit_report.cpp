#include "junit_report.h"

#include <cstdio>

namespace vistrel::scenario {

namespace {

// Text for an attribute or an element: markup escaped, and the control
// characters XML 1.0 cannot hold shown as '?'.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r' ? '?' : c;
    }
  }
  return out;
}

std::string seconds(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

}  // namespace

void write_junit(std::ostream& out, const std::string& suite, const std::vector<CaseResult>& cases) {
  std::size_t failures = 0, errors = 0;
  double total = 0;
  for (const CaseResult& c : cases) {
    failures += c.verdict == CaseResult::Verdict::Failed;
    errors += c.verdict == CaseResult::Verdict::Error;
    total += c.seconds.value_or(0);
  }
  const std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" + std::to_string(failures) +
                             "\" errors=\"" + std::to_string(errors) + "\" time=\"" + seconds(total) + "\"";
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<testsuites" << counts << ">\n";
  out << "  <testsuite name=\"" << escaped(suite) << "\"" << counts << ">\n";
  for (const CaseResult& c : cases) {
    out << "    <testcase name=\"" << escaped(c.name) << "\" classname=\"" << escaped(c.file) << "\" time=\""
        << seconds(c.seconds.value_or(0)) << "\"";
    if (c.verdict == CaseResult::Verdict::Passed) {
      out << "/>\n";
      continue;
    }
    const char* element = c.verdict == CaseResult::Verdict::Failed ? "failure" : "error";
    out << ">\n      <" << element << " message=\"" << escaped(c.message) << "\">" << escaped(c.errors) << "</"
        << element << ">\n    </testcase>\n";
  }
  out << "  </testsuite>\n</testsuites>\n";
}

}  // namespace vistrel::scenario
