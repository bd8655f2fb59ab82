/*
 * Turns each HTTP request, answer or failure into one text entry and passes it to Put, which
 * writes it to the opened file or, without one, to the error stream. FromSetting decides whether a
 * Trace exists at all, so its caller may hold null. Escaping and hiding happen while an entry is
 * built, because Put writes what it is given. A failed file write sets broken_, and later entries
 * are dropped.
 */
#include "plugin/trace.h"

#include <chrono>
#include <cstdio>

#include "plugin/quote.h"
#include "plugin/trace_body.h"

namespace plugin {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The secret test takes the raw name, before escaping. Both parts are escaped as cells, so a line
// feed inside a value cannot start what looks like another header.
void AppendHeader(std::string& out, std::string_view name, std::string_view value, TerminalReads reads) {
  out += TerminalSafe(name, ShownAs::Cell, reads);
  out += ": ";
  out += SecretHeader(name) ? std::string(kHiddenValue) : TerminalSafe(value, ShownAs::Cell, reads);
  out += '\n';
}

void AppendBody(std::string& out, const std::string& body, TerminalReads reads) {
  if (body.empty()) return;
  const TracedBody traced = TraceBody(body, kTracedBodyLimit, reads);
  out += traced.text;
  if (!traced.text.empty() && traced.text.back() != '\n') out += '\n';
  if (traced.left_out > 0) out += "[... " + std::to_string(traced.left_out) + " more bytes left out]\n";
}

// "/path?query" and "host[:port]" of an absolute URL.
std::pair<std::string, std::string> TargetAndHost(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  size_t path = url.find_first_of("/?#", start);
  if (path == std::string::npos) path = url.size();
  std::string host = url.substr(start, path - start);
  // A user-info in the URL is a secret too.
  if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  size_t end = url.find('#', path);
  if (end == std::string::npos) end = url.size();
  std::string target;
  target.reserve(end - path + 1);
  // A request line needs a path, so "/" is added when the URL has none.
  if (path == end || url[path] != '/') target += '/';
  target.append(url, path, end - path);
  return {target, host};
}

}  // namespace

// The prefix test hides X-Auth-Project-Id, which holds none of SecretName's words; X-Api-Key is
// hidden by its "key".
bool SecretHeader(std::string_view name) {
  const std::string lower = Lower(name);
  return lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
         lower == "set-cookie" || lower.rfind("x-auth-", 0) == 0 || SecretName(lower);
}

std::string TraceTime() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  // Seconds since midnight UTC: 3661 is printed as 01:01:01.
  const long long second = (now - day).count();
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), second / 3600,
                second / 60 % 60, second % 60);
  return text;
}

std::unique_ptr<Trace> Trace::FromSetting(const char* value, std::ostream& err, TerminalReads reads) {
  if (value == nullptr) return nullptr;
  const std::string lower = Lower(value);
  if (lower.empty() || lower == "false") return nullptr;
  // make_unique cannot reach the private constructor. The trace keeps a reference to `err`, so
  // that stream must outlive it.
  if (lower == "true") return std::unique_ptr<Trace>(new Trace(err, std::nullopt, reads));
  // Opens the value as given, not its lowercase copy, since file names can be case-sensitive.
  common::Result<platform::AppendFile> file = platform::AppendFile::Open(value);
  if (!file) {
    err << "kx: warning: CF_TRACE: " << TerminalSafe(file.error().text, ShownAs::Lines, reads)
        << "; no trace is written" << std::endl;
    return nullptr;
  }
  return std::unique_ptr<Trace>(new Trace(err, std::move(*file), reads));
}

void Trace::Put(const std::string& entry) {
  if (broken_) return;
  if (!file_) {
    err_ << entry << std::flush;
    return;
  }
  if (common::Status written = file_->Write(entry); !written.ok()) {
    broken_ = true;
    err_ << "kx: warning: CF_TRACE: " << TerminalSafe(written.error().text, ShownAs::Lines, reads_)
         << "; the trace stops here" << std::endl;
  }
}

void Trace::Request(const std::string& method, const std::string& url, const Headers& headers,
                    const std::string* body) {
  const auto [target, host] = TargetAndHost(url);
  std::string entry = "\nREQUEST: [" + TraceTime() + "]\n";
  entry += TerminalSafe(method + " " + target + " HTTP/1.1", ShownAs::Cell, reads_) + "\n";
  AppendHeader(entry, "Host", host, reads_);
  for (const auto& [name, value] : headers) AppendHeader(entry, name, value, reads_);
  entry += '\n';
  if (body != nullptr) AppendBody(entry, *body, reads_);
  Put(entry);
}

void Trace::Response(long status, std::string_view head, const std::string& body) {
  std::string entry = "\nRESPONSE: [" + TraceTime() + "]\n";
  bool first = true;
  // Takes one line per turn; without a line feed `end` is npos and substr takes all that is left.
  // Blank lines, such as the one closing the head, are skipped.
  while (!head.empty()) {
    size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (first) {
      entry += TerminalSafe(line, ShownAs::Cell, reads_) + "\n";
      first = false;
      continue;
    }
    const size_t colon = line.find(':');
    // A line without a colon becomes a name with an empty value. Leading blanks go because
    // AppendHeader writes its own space: "A:   b" is shown as "A: b".
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    AppendHeader(entry, line.substr(0, colon), value, reads_);
  }
  // `first` is still set when the head held no non-blank line; the status number then supplies the
  // status line.
  if (first) entry += "HTTP/1.1 " + std::to_string(status) + "\n";
  entry += '\n';
  AppendBody(entry, body, reads_);
  Put(entry);
}

void Trace::Failure(std::string_view error) {
  Put("\nRESPONSE: [" + TraceTime() + "]\nno answer: " + TerminalSafe(error, ShownAs::Lines, reads_) + "\n");
}

}  // namespace plugin
