// The program's fixed console texts as users read them, converted to the
// Shift_JIS bytes the program prints, for tests that compare whole streams.
#ifndef TARLOX_TESTS_SUPPORT_CONSOLE_TEXTS_H_
#define TARLOX_TESTS_SUPPORT_CONSOLE_TEXTS_H_

#include <string>

std::string bannerText();   // both banner lines
std::string helpText();     // the help lines
std::string headingText();  // the heading before the first job

#endif  // TARLOX_TESTS_SUPPORT_CONSOLE_TEXTS_H_
