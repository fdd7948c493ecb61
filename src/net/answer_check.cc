#include "net/answer_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "text/ascii_text.h"

namespace {

using textcode::equalsIgnoringCase;
using textcode::trimBlanks;

// "HTTP/1.0 200 OK", "HTTP/1.1 200": any minor version, the code 200, then
// the reason phrase or the end of the line.
bool statusIsOk(std::string_view line) {
  if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || line[7] < '0' || line[7] > '9') {
    return false;
  }
  if (line.substr(8, 4) != " 200") return false;
  return line.size() == 12 || line[12] == ' ';
}

// A plain decimal number, short enough never to overflow.
std::optional<uint64_t> parseLength(std::string_view digits) {
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  return number;
}

// How the body's end is known.
enum class Framing { kUntilClose, kLength, kChunked, kFaulty };

// Reads the framing from the header lines. Transfer-Encoding wins over
// Content-Length, as a sender that sets both means the chunks. Codings other
// than a lone "chunked" (gzip, a list, the header twice) give a body this
// client cannot read, so they are faulty rather than ignored.
Framing framingOf(std::string_view header, uint64_t* declaredLength) {
  bool lengthSeen = false;
  bool lengthFaulty = false;
  int encodings = 0;
  bool chunked = false;
  while (!header.empty()) {
    size_t end = header.find('\n');
    std::string_view line = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = trimBlanks(line.substr(0, colon));
    std::string_view value = trimBlanks(line.substr(colon + 1));
    if (equalsIgnoringCase(name, "transfer-encoding")) {
      ++encodings;
      chunked = equalsIgnoringCase(value, "chunked");
      continue;
    }
    if (!equalsIgnoringCase(name, "content-length")) continue;
    std::optional<uint64_t> number = parseLength(value);
    if (!number) {
      lengthFaulty = true;
      continue;
    }
    // Two lengths that disagree leave the real one unknowable.
    if (lengthSeen && *number != *declaredLength) lengthFaulty = true;
    *declaredLength = *number;
    lengthSeen = true;
  }
  if (encodings > 0) return encodings == 1 && chunked ? Framing::kChunked : Framing::kFaulty;
  if (lengthFaulty) return Framing::kFaulty;
  return lengthSeen ? Framing::kLength : Framing::kUntilClose;
}

// The line that starts at `*pos`, without its LF or CR LF, and moves `*pos`
// past it. Nothing when no LF comes before `end`, or when a CR stands
// anywhere but just before the LF: framing lines hold no stray CR.
std::optional<std::string_view> takeLine(const char* text, size_t* pos, size_t end) {
  if (*pos >= end) return std::nullopt;
  const void* found = std::memchr(text + *pos, '\n', end - *pos);
  if (found == nullptr) return std::nullopt;
  size_t lineFeed = static_cast<size_t>(static_cast<const char*>(found) - text);
  std::string_view line(text + *pos, lineFeed - *pos);
  *pos = lineFeed + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.find('\r') != std::string_view::npos) return std::nullopt;
  return line;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A chunk-size line: hex digits (leading zeros allowed), blanks, then the end
// or extensions after ';', which carry nothing this client needs. A size
// past int32 could never fit in an answer, so it is refused before it can
// overflow anything.
bool parseChunkSize(std::string_view line, uint32_t* size) {
  size_t i = 0;
  uint64_t value = 0;
  for (; i < line.size() && hexValue(line[i]) >= 0; ++i) {
    value = value * 16 + static_cast<uint64_t>(hexValue(line[i]));
    if (value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
  }
  if (i == 0) return false;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] != ';') return false;
  *size = static_cast<uint32_t>(value);
  return true;
}

// Walks the chunked body in answer[begin .. end) and returns its decoded
// length, or nothing when it is cut or malformed. With `decode`, moves each
// chunk's data down to follow the previous one, starting at `begin`; the
// writing never overtakes the reading, as every chunk costs at least a
// size digit and a line feed more than its data.
//
// The body must run to the final empty line after the zero-size chunk and
// its trailers, and nothing may follow: the closing chunk alone proves the
// data arrived, but an answer that stops short of its own end, or goes on
// past it, was garbled on the way, and a retry is cheaper than a guess.
// Line ends may be bare LFs, as in the header.
std::optional<size_t> walkChunks(char* answer, size_t begin, size_t end, bool decode) {
  size_t read = begin;
  size_t written = begin;
  for (;;) {
    std::optional<std::string_view> line = takeLine(answer, &read, end);
    uint32_t size = 0;
    if (!line || !parseChunkSize(*line, &size)) return std::nullopt;
    if (size == 0) break;
    if (size > end - read) return std::nullopt;
    if (decode) std::memmove(answer + written, answer + read, size);
    read += size;
    written += size;
    if (read < end && answer[read] == '\r') ++read;
    if (read >= end || answer[read] != '\n') return std::nullopt;
    ++read;
  }
  for (;;) {
    std::optional<std::string_view> trailer = takeLine(answer, &read, end);
    if (!trailer) return std::nullopt;
    if (trailer->empty()) break;
    // A trailer is a header field; anything else is not the end we expect.
    if (trailer->find(':') == std::string_view::npos) return std::nullopt;
  }
  if (read != end) return std::nullopt;
  return written - begin;
}

bool endsWithHtmlClose(std::string_view text) {
  constexpr std::string_view kClose = "</html>";
  text = trimBlanks(text);
  return text.size() >= kClose.size() &&
         equalsIgnoringCase(text.substr(text.size() - kClose.size()), kClose);
}

}  // namespace

AnswerBody checkAnswer(char* answer, int32_t length) {
  AnswerBody result;
  if (answer == nullptr || length <= 0) return result;
  const size_t end = static_cast<size_t>(length);
  const char* statusEnd = static_cast<const char*>(std::memchr(answer, '\n', end));
  if (statusEnd == nullptr) return result;
  const size_t headerStart = static_cast<size_t>(statusEnd - answer) + 1;
  std::string_view statusLine(answer, headerStart - 1);
  if (!statusLine.empty() && statusLine.back() == '\r') statusLine.remove_suffix(1);
  if (!statusIsOk(statusLine)) return result;

  // The header ends at the first empty line, whatever mix of LF and CR LF
  // the lines before it used; a blank line in the body comes later.
  size_t pos = headerStart;
  size_t headerEnd = 0;
  for (;;) {
    const void* found = pos < end ? std::memchr(answer + pos, '\n', end - pos) : nullptr;
    if (found == nullptr) return result;
    size_t lineStart = pos;
    size_t lineFeed = static_cast<size_t>(static_cast<const char*>(found) - answer);
    pos = lineFeed + 1;
    if (lineFeed == lineStart || (lineFeed == lineStart + 1 && answer[lineStart] == '\r')) {
      headerEnd = lineStart;
      break;
    }
  }
  std::string_view header(answer + headerStart, headerEnd - headerStart);
  const size_t bodyStart = pos;
  result.start = static_cast<int32_t>(bodyStart);
  result.length = static_cast<int32_t>(end - bodyStart);

  uint64_t declared = 0;
  switch (framingOf(header, &declared)) {
    case Framing::kLength:
      result.whole = declared == end - bodyStart;
      return result;
    case Framing::kChunked: {
      // Checked before anything moves, so that an answer that is not whole
      // is left as it came.
      std::optional<size_t> decoded = walkChunks(answer, bodyStart, end, false);
      if (!decoded) return result;
      walkChunks(answer, bodyStart, end, true);
      result.whole = true;
      result.length = static_cast<int32_t>(*decoded);
      return result;
    }
    case Framing::kFaulty:
      return result;
    case Framing::kUntilClose:
      break;
  }
  result.whole = endsWithHtmlClose(std::string_view(answer + bodyStart, end - bodyStart));
  return result;
}
