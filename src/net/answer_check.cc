#include "net/answer_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != lower(word[i])) return false;
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// "HTTP/1.0 200 OK", "HTTP/1.1 200": any minor version, the code 200, then
// the reason phrase or the end of the line.
bool statusIsOk(std::string_view line) {
  if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || line[7] < '0' || line[7] > '9') {
    return false;
  }
  if (line.substr(8, 4) != " 200") return false;
  return line.size() == 12 || line[12] == ' ';
}

enum class Length { kAbsent, kValid, kMalformed };

// The header's Content-Length, if it has one. Two that disagree, or a value
// that is not a plain number, make the length unknowable.
Length contentLength(std::string_view header, uint64_t* value) {
  Length found = Length::kAbsent;
  while (!header.empty()) {
    size_t end = header.find('\n');
    std::string_view line = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        !equalsIgnoringCase(trim(line.substr(0, colon)), "content-length")) {
      continue;
    }
    std::string_view digits = trim(line.substr(colon + 1));
    if (digits.empty() || digits.size() > 18) return Length::kMalformed;
    uint64_t number = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return Length::kMalformed;
      number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (found == Length::kValid && number != *value) return Length::kMalformed;
    *value = number;
    found = Length::kValid;
  }
  return found;
}

bool endsWithHtmlClose(std::string_view text) {
  constexpr std::string_view kClose = "</html>";
  text = trim(text);
  return text.size() >= kClose.size() &&
         equalsIgnoringCase(text.substr(text.size() - kClose.size()), kClose);
}

}  // namespace

AnswerBody checkAnswer(char* answer, int32_t length) {
  AnswerBody result;
  if (answer == nullptr || length <= 0) return result;
  std::string_view text(answer, static_cast<size_t>(length));
  size_t lineEnd = text.find('\n');
  if (lineEnd == std::string_view::npos) return result;
  std::string_view statusLine = text.substr(0, lineEnd);
  if (!statusLine.empty() && statusLine.back() == '\r') statusLine.remove_suffix(1);
  if (!statusIsOk(statusLine)) return result;

  // The header ends at the first empty line, with or without CR.
  size_t headerEnd = text.find("\r\n\r\n");
  size_t separator = 4;
  size_t bareEnd = text.find("\n\n");
  if (bareEnd != std::string_view::npos &&
      (headerEnd == std::string_view::npos || bareEnd < headerEnd)) {
    headerEnd = bareEnd;
    separator = 2;
  }
  if (headerEnd == std::string_view::npos) return result;
  std::string_view header = text.substr(lineEnd + 1, headerEnd + separator - (lineEnd + 1));
  std::string_view body = text.substr(headerEnd + separator);
  result.start = static_cast<int32_t>(headerEnd + separator);
  result.length = static_cast<int32_t>(body.size());

  uint64_t declared = 0;
  switch (contentLength(header, &declared)) {
    case Length::kValid:
      result.whole = declared == body.size();
      return result;
    case Length::kMalformed:
      return result;
    case Length::kAbsent:
      break;
  }
  result.whole = endsWithHtmlClose(body);
  return result;
}
