// Conversions between UTF-8 and Shift_JIS for the tests, with iconv.
#include <iconv.h>

#include <cerrno>

#include "support/page_generator.h"

namespace {

// Converts with iconv; an input byte that cannot be converted becomes "?".
std::string convert(const char* from, const char* to, const std::string& input) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string output;
  output.resize(input.size() * 2 + 16);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  size_t written = 0;
  while (inLeft > 0) {
    char* out = output.data() + written;
    size_t outLeft = output.size() - written;
    size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    written = output.size() - outLeft;
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      output.resize(output.size() * 2);
    } else {  // EILSEQ or EINVAL: replace one byte
      if (output.size() - written < 1) output.resize(output.size() * 2);
      output[written++] = '?';
      ++in;
      --inLeft;
    }
  }
  output.resize(written);
  iconv_close(converter);
  return output;
}

}  // namespace

std::string utf8ToShiftJis(const std::string& utf8) { return convert("UTF-8", "CP932", utf8); }

std::string shiftJisToUtf8(const std::string& shiftJis) {
  return convert("CP932", "UTF-8", shiftJis);
}
