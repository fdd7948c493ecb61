// Messages made from the texts of console_texts.h, for the console and the
// run log alike, so that both say a thing in the same words.
#ifndef TARLOX_CONFIG_MESSAGE_TEXT_H_
#define TARLOX_CONFIG_MESSAGE_TEXT_H_

#include <initializer_list>
#include <string>

#include "platform/console.h"

// `format` with each %s replaced by the next of `values`, the values taken
// as they are (never as formats). The texts are Shift_JIS, whose second
// bytes are never '%'.
std::string fillText(const std::string& format, std::initializer_list<std::string> values);

// The same for the console: the values may carry host values (paths,
// platform::hostValue), which a console that takes Unicode shows as they
// are; the text's Shift_JIS is fillText's.
platform::ConsoleText fillConsoleText(const std::string& format,
                                      std::initializer_list<platform::ConsoleText> values);

// A console text without its line end.
std::string withoutLineEnd(const char* consoleText);

#endif  // TARLOX_CONFIG_MESSAGE_TEXT_H_
