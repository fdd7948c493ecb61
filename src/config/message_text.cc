/*
 * Fills each text in one left-to-right pass, so a %s inside an inserted value is never filled in
 * turn.
 */
#include "config/message_text.h"

std::string fillText(const std::string& format, std::initializer_list<std::string> values) {
  std::string filled;
  const std::string* value = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    // Once the values run out, a further %s stays as written; surplus values are dropped.
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' &&
        value != values.end()) {
      filled += *value++;
      ++i;
    } else {
      filled += format[i];
    }
  }
  return filled;
}

platform::ConsoleText fillConsoleText(const std::string& format,
                                      std::initializer_list<platform::ConsoleText> values) {
  platform::ConsoleText filled;
  const platform::ConsoleText* value = values.begin();
  size_t plainFrom = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' &&
        value != values.end()) {
      filled += format.substr(plainFrom, i - plainFrom);
      filled += *value++;
      // For "a%sb", i is 1 here: "a" and the value are in, and plainFrom becomes 3, leaving "b"
      // for the tail.
      plainFrom = i + 2;
      ++i;
    }
  }
  filled += format.substr(plainFrom);
  return filled;
}

std::string withoutLineEnd(const char* consoleText) {
  std::string text = consoleText;
  // Only one '\n' goes; back() needs a text that is not empty.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}
