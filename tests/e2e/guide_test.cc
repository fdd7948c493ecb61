// The Japanese guide that the Windows zip carries, held to the program: its
// examples are what the built program writes for one fixed run against the
// local test site, its message table names every text the program prints on
// standard output, and each default it states is the sample settings' one.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/console_texts.h"
#include "e2e/masked_log.h"
#include "e2e/week_files.h"
#include "support/page_generator.h"
#include "support/run_program.h"
#include "support/shared_certificates.h"
#include "support/site_content.h"
#include "support/temp_dir.h"
#include "support/test_proxy.h"
#include "support/test_site.h"

namespace {

namespace fs = std::filesystem;

std::string sourceFile(const std::string& name) {
  return readFile(std::string(TARLOX_SOURCE_DIR) + "/" + name);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string withoutLeadingBlanks(const std::string& line) {
  size_t start = line.find_first_not_of(' ');
  return start == std::string::npos ? "" : line.substr(start);
}

const std::vector<std::string>& guideLines() {
  static const std::vector<std::string> lines = linesOf(sourceFile("packaging/README-ja.txt.utf8"));
  return lines;
}

// The example under the guide's line `caption`: the lines after it that are
// indented deeper than it, with that indentation taken off, up to the first
// line that is not (blank lines inside kept, those at its end dropped).
std::string guideBlock(const std::string& caption) {
  const std::vector<std::string>& lines = guideLines();
  size_t at = 0;
  while (at < lines.size() && withoutLeadingBlanks(lines[at]) != caption) ++at;
  if (at == lines.size()) return "(no line \"" + caption + "\" in the guide)";
  const size_t captionIndent = lines[at].size() - withoutLeadingBlanks(lines[at]).size();
  size_t indent = std::string::npos;
  std::vector<std::string> block;
  for (++at; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    if (line.empty()) {
      if (indent != std::string::npos) block.push_back("");
      continue;
    }
    size_t lineIndent = line.size() - withoutLeadingBlanks(line).size();
    if (indent == std::string::npos) {
      if (lineIndent <= captionIndent) break;
      indent = lineIndent;
    }
    if (lineIndent < indent) break;
    block.push_back(line.substr(indent));
  }
  while (!block.empty() && block.back().empty()) block.pop_back();
  std::string text;
  for (const std::string& line : block) text += line + "\n";
  return text;
}

// The same example with a time at the start of a line put out of the way.
std::string timesMasked(const std::string& text) {
  std::string result;
  for (const std::string& line : linesOf(text)) {
    result += (isTimeAt(line, 0) ? kTimeMask + line.substr(19) : line) + "\n";
  }
  return result;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from == to) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// --- The guide's run ------------------------------------------------------------

// The week the guide's examples show: its Friday, and the Saturday morning
// of the run.
constexpr int kGuideYear = 2026, kGuideMonth = 12, kGuideDay = 11;
// What the guide's examples call the program's folder.
const char kGuideFolder[] = "C:\\tarlox\\";

// The stocks of the guide's examples: a name longer than the scanner
// file's eight bytes, whole and decimal prices, and a code that ends Prime
// and starts Standard, so that the scanner file marks it as a repeat.
const FakeStock kSampleIndustries = {
    "1234",
    "見本工業ホールディングス",
    {"1,500", "1,580", "1,490.5", "1,575", "+75", "+5.0%", "15.3", "40.00", "123,400"}};
const FakeStock kAbc = {
    "567", "ABC", {"98", "100", "97.5", "99.5", "+1.5", "+1.5%", "8.4", "2.50", "2,500"}};
const FakeStock kSampleElectric = {
    "8901",
    "サンプル電機",
    {"2,010", "2,050", "1,985", "2,040", "+30", "+1.5%", "22.7", "30.00", "56,700"}};

SiteContent guideContent() {
  SiteContent content;
  content.weekYear = kGuideYear;
  content.weekMonth = kGuideMonth;
  content.weekDay = kGuideDay;
  content.servedStocks[11] = {kSampleIndustries, kAbc};
  content.servedStocks[12] = {kAbc, kSampleElectric};
  return content;
}

class GuideTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sharedTestCertificates().rootCert.empty());
    program = installProgramUnderTest(TARLOX_BINARY, dir.path());
  }

  void writeSettings(int port, const std::string& extra) {
    dir.write("tarlox.ini", "[Path]\nlog=tarlox.log\n" + extra +
                                "[Site]\nhost=localhost\nport=" + std::to_string(port) +
                                "\ncafile=" + onDriveZ(sharedTestCertificates().rootCert) +
                                "\ntimeout=10\n");
  }

  // What the program wrote (Shift_JIS, CR LF where the host puts them) as
  // the guide shows it: UTF-8 with plain line ends, in the folder and the
  // week of the guide, the short waits of the test as the defaults' waits.
  std::string asInGuide(const std::string& written) const {
    std::string text = shiftJisToUtf8(written);
    replaceAll(text, "\r\n", "\n");
    replaceAll(text, onDriveZ(dir.path()) + (testingWindowsProgram() ? "\\" : "/"), kGuideFolder);
    SiteContent content = guideContent();
    for (int previousWeek : {0, 1}) {
      FileDate actual = fileDate(content, previousWeek);
      FileDate shown = actual;
      shown.year = kGuideYear;
      replaceAll(text, dateText(actual), dateText(shown));
      replaceAll(text, datFileNameFor(actual), datFileNameFor(shown));
    }
    replaceAll(text, "\n10秒待機", "\n50秒待機");
    replaceAll(text, "\n1秒待機", "\n5秒待機");
    return text;
  }

  // The run log in Shift_JIS as Windows writes it (the POSIX build's is
  // UTF-8).
  std::string written(const std::string& name) const {
    const std::string bytes = readFile(dir.file(name));
    const bool log = name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0;
    return asInGuide(log ? logInShiftJis(bytes) : bytes);
  }

  TempDir dir;
  std::string program;
};

// The run the guide's examples come from: the recommended scheduled run
// (t s w with catchup=on and a log) on the Saturday after the week, with
// last week's Prime and scanner files there from last week's run but not
// Standard's.
TEST_F(GuideTest, TheExamplesAreTheProgramsOwnOutput) {
  const SiteContent content = guideContent();
  const TestCertificates& certificates = sharedTestCertificates();
  TestSite site(content, SiteScenario{});
  ASSERT_TRUE(site.start(certificates.localhostCert, certificates.localhostKey));
  writeSettings(site.port(), "[Config]\ncatchup=on\n");
  ASSERT_EQ(runProgram(program, {"p", "t", "w"}, dir.path()).exitStatus, 0);
  fs::remove(dir.file("tarlox.log"));

  ProgramResult run = runProgramOnOneScreen(program, {"t", "s", "w"}, dir.path());

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(asInGuide(run.standardOutput), guideBlock("画面の表示例:"));
  EXPECT_EQ(written("20261211t.csv"), guideBlock("例: 20261211t.csv（プライム）"));
  EXPECT_EQ(written("W261211.DAT"),
            guideBlock("例: W261211.DAT（上のプライムの2銘柄に、スタンダードの2銘柄が続きます）"));
  // The block ends with the empty line that parts it from the next run's.
  EXPECT_EQ(timesMasked(written("tarlox.log")),
            timesMasked(guideBlock("記録の例（4 章の画面と同じ実行）:")) + "\n");
}

// A site that cannot be reached, as the guide shows it with its recommended
// settings: ten attempts and the nine waits between them, then the market
// given up, and its week before not tried.
TEST_F(GuideTest, TheScreenOfASiteThatCannotBeReachedIsTheProgramsOwn) {
  writeSettings(unusedLoopbackPort(),
                "[Config]\ncatchup=on\n[Control]\nWaitTime1=10\nWaitTimes=1\n");

  ProgramResult run = runProgramOnOneScreen(program, {"t"}, dir.path());

  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(asInGuide(run.standardOutput), guideBlock("つながらないときの画面:"));
  EXPECT_EQ(timesMasked(written("tarlox.log")), timesMasked(guideBlock("そのときのログ:")) + "\n");
}

// The set-up check of the guide's set-up (its recommended settings, saved
// by Notepad as UTF-8), as the guide shows it: at the site's name with
// the system's roots and the default waits. `port` is the site's.
class GuideCheckTest : public GuideTest {
 protected:
  void writeCheckSettings(int port) {
    dir.write("tarlox.ini", "; 設定\n[Path]\nlog=tarlox.log\n[Config]\ncatchup=on\n"
                            "[Site]\nhost=127.0.0.1\nport=" +
                                std::to_string(port) + "\ncafile=" +
                                onDriveZ(sharedTestCertificates().rootCert) + "\n");
  }

  std::string checkAsInGuide(const std::string& written, int port) const {
    std::string text = asInGuide(written);
    replaceAll(text, "127.0.0.1:" + std::to_string(port), "quotes.example.com:443");
    replaceAll(text, "127.0.0.1", "quotes.example.com");
    replaceAll(text, "証明書: " + onDriveZ(sharedTestCertificates().rootCert),
               "証明書: システムのルート証明書");
    if (!testingWindowsProgram()) {
      replaceAll(text, "\\tarlox（", "\\tarlox.exe（");
      // Where a POSIX program looks for its settings, in order; Windows has
      // the one place and no such line.
      for (size_t at; (at = text.find("    探す順: ")) != std::string::npos;) {
        text.erase(at, text.find('\n', at) + 1 - at);
      }
    }
    return text;
  }
};

TEST_F(GuideCheckTest, TheChecksScreenIsTheProgramsOwn) {
  TestSite site(guideContent(), SiteScenario{});
  ASSERT_TRUE(site.start(sharedTestCertificates().localhostCert,
                         sharedTestCertificates().localhostKey));
  writeCheckSettings(site.port());

  ProgramResult run = runProgramOnOneScreen(program, {"/check", "t", "s", "w"}, dir.path());

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(checkAsInGuide(run.standardOutput, site.port()), guideBlock("確認の表示例:"));
}

TEST_F(GuideCheckTest, TheCheckOfASiteThatCannotBeReachedIsTheProgramsOwn) {
  const uint16_t port = unusedLoopbackPort();
  writeCheckSettings(port);

  ProgramResult run = runProgramOnOneScreen(program, {"/check", "t"}, dir.path());

  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(checkAsInGuide(run.standardOutput, port), guideBlock("つながらないときの確認:"));
}

// --- The message table ---------------------------------------------------------

// The guide's lines between the chapter that starts with `from` and the
// next chapter.
std::vector<std::string> chapter(const std::string& from) {
  std::vector<std::string> lines;
  bool inside = false;
  for (const std::string& line : guideLines()) {
    if (line.rfind("■ ", 0) == 0) inside = line.rfind(from, 0) == 0;
    if (inside) lines.push_back(line);
  }
  return lines;
}

// How the guide writes a text of the program: without its line end, a name
// it fills in as "…", a number as "NN".
std::string asListed(const char* shiftJisText) {
  std::string text = shiftJisToUtf8(shiftJisText);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  replaceAll(text, "%s", "…");
  replaceAll(text, "%d", "NN");
  return text;
}

// Every text printed on standard output has its entry in the message
// chapter, 「the text」 on a line of its own, and the chapter has no entry
// for a text the program does not print. The texts are read from the
// header's standard-output section, so that a new one cannot be missed.
TEST(GuideMessagesTest, TheMessageChapterListsEveryTextOnStandardOutput) {
  const std::map<std::string, const char*> texts = {
      {"kCannotMakeFolderFormat", text::kCannotMakeFolderFormat},
      {"kNoMarketSelected", text::kNoMarketSelected},
      {"kCertificateRejected", text::kCertificateRejected},
      {"kHostNotFound", text::kHostNotFound},
      {"kCaFileUnreadableFormat", text::kCaFileUnreadableFormat},
      {"kProxyAuthFailedFormat", text::kProxyAuthFailedFormat},
      {"kPageLimitFormat", text::kPageLimitFormat},
      {"kWeekChangedTwice", text::kWeekChangedTwice},
      {"kNotMadeFormat", text::kNotMadeFormat},
      {"kConnectFailed", text::kConnectFailed},
      {"kWaitFormat", text::kWaitFormat},
      {"kGaveUp", text::kGaveUp},
      {"kCannotWriteFormat", text::kCannotWriteFormat},
      {"kProxyUnusableFormat", text::kProxyUnusableFormat},
      {"kSystemProxyUnusable", text::kSystemProxyUnusable},
      {"kLayoutUnknown", text::kLayoutUnknown},
      {"kNotUpdatedFormat", text::kNotUpdatedFormat},
      {"kShrankFormat", text::kShrankFormat},
      {"kNotWeekBefore", text::kNotWeekBefore},
      {"kNotAFileFormat", text::kNotAFileFormat},
      {"kCannotReadFormat", text::kCannotReadFormat},
      {"kCatchUpSkipped", text::kCatchUpSkipped},
      {"kUnknownArgumentFormat", text::kUnknownArgumentFormat},
      {"kRunTogetherLettersFormat", text::kRunTogetherLettersFormat},
      {"kSeeHelp", text::kSeeHelp},
      {"kSettingsMissingFormat", text::kSettingsMissingFormat},
      {"kSettingsUnreadableFormat", text::kSettingsUnreadableFormat},
      {"kUnknownSectionFormat", text::kUnknownSectionFormat},
      {"kUnknownKeyFormat", text::kUnknownKeyFormat},
      {"kOutsideSectionFormat", text::kOutsideSectionFormat},
      {"kNotANumberFormat", text::kNotANumberFormat},
      {"kNotOneOfFormat", text::kNotOneOfFormat},
      {"kRepeatedFormat", text::kRepeatedFormat},
      {"kCatchUpSkippedCaFile", text::kCatchUpSkippedCaFile},
      {"kProxyUnreachableFormat", text::kProxyUnreachableFormat},
      {"kProxyRefusedFormat", text::kProxyRefusedFormat},
  };
  const std::string header = sourceFile("src/config/console_texts.h");
  const size_t from = header.find("// Standard output:");
  const size_t to = header.find("// The run log:");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::set<std::string> declared;
  for (const std::string& line : linesOf(header.substr(from, to - from))) {
    const std::string start = "inline constexpr char ";
    if (line.rfind(start, 0) == 0)
      declared.insert(line.substr(start.size(), line.find('[') - start.size()));
  }
  std::set<std::string> known;
  for (const auto& [name, value] : texts) known.insert(name);
  EXPECT_EQ(declared, known);

  std::set<std::string> entries;
  for (const std::string& line : chapter("■ 6.")) {
    if (line.rfind("「", 0) == 0 && line.size() > 6 &&
        line.compare(line.size() - 3, 3, "」") == 0) {
      entries.insert(line.substr(3, line.size() - 6));
    }
  }
  std::set<std::string> listed;
  for (const auto& [name, value] : texts) listed.insert(asListed(value));
  EXPECT_EQ(entries, listed);
}

// --- The defaults ----------------------------------------------------------------

// The sample settings as key and the default its comment states
// ("（既定: 空）" gives 空), in the file's order.
std::vector<std::pair<std::string, std::string>> sampleDefaults() {
  std::vector<std::pair<std::string, std::string>> defaults;
  std::string comment;
  for (const std::string& line : linesOf(sourceFile("packaging/tarlox.ini.utf8"))) {
    if (line.rfind(";", 0) == 0) {
      comment = line;
    } else if (line.find('=') != std::string::npos) {
      const std::string key = line.substr(0, line.find('='));
      const size_t at = comment.find("（既定: ");
      defaults.push_back({key, at == std::string::npos
                                   ? "(no default in the comment above " + key + ")"
                                   : comment.substr(at + 11, comment.find("）", at) - at - 11)});
      comment.clear();
    }
  }
  return defaults;
}

// The default the settings chapter states for `key`: on the key's own line
// (its first word) or the lines indented under it, after "既定: ", up to
// the first blank or punctuation.
std::string guideDefault(const std::vector<std::string>& lines, const std::string& key) {
  for (size_t at = 0; at < lines.size(); ++at) {
    const std::string item = withoutLeadingBlanks(lines[at]);
    if (item.substr(0, item.find(' ')) != key) continue;
    const size_t indent = lines[at].size() - item.size();
    for (size_t next = at; next < lines.size(); ++next) {
      const std::string& line = lines[next];
      if (next > at && !line.empty() && line.size() - withoutLeadingBlanks(line).size() <= indent) {
        break;
      }
      const size_t found = line.find("既定: ");
      if (found == std::string::npos) continue;
      std::string value = line.substr(found + 8);
      for (const char* end : {"（", "、", "。", " ", "）"})
        value = value.substr(0, value.find(end));
      return value;
    }
    return "(no default under " + key + ")";
  }
  return "(no " + key + " in the settings chapter)";
}

// Each key's default as the settings chapter states it is the one the
// sample settings state (which the sample settings' own test holds to the
// program), and the chapter's complete example is the sample without its
// comments.
TEST(GuideSettingsTest, EachStatedDefaultIsTheSampleSettingsOne) {
  const std::vector<std::string> lines = chapter("■ 3.");
  const auto defaults = sampleDefaults();
  ASSERT_EQ(defaults.size(), 19u);
  for (const auto& [key, value] : defaults) EXPECT_EQ(guideDefault(lines, key), value) << key;

  std::string withoutComments;
  for (const std::string& line : linesOf(sourceFile("packaging/tarlox.ini.utf8"))) {
    if (line.rfind(";", 0) != 0) withoutComments += line + "\n";
  }
  while (!withoutComments.empty() && withoutComments[0] == '\n') withoutComments.erase(0, 1);
  EXPECT_EQ(guideBlock("すべての項目と既定値です（見本の tarlox.ini から説明を除いたもの）:"),
            withoutComments);
}

}  // namespace

namespace {

// --- The times it states ----------------------------------------------------------

// "約N分" or "約N分半" for `seconds`, to the nearest half minute below.
std::string aboutMinutes(int seconds) {
  return "約" + std::to_string(seconds / 60) + "分" + (seconds % 60 >= 30 ? "半" : "");
}

// The guide's text with its line breaks and indentation taken out, so that
// a phrase split over two lines reads whole.
std::string runningText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += withoutLeadingBlanks(line);
  return text;
}

// The time a market takes when the site cannot be reached is the program's
// own: the waits its example run prints (the guide's example is that run's
// output), and for attempts that all time out, as many attempts as the
// example shows, each bounded by the default timeout. The settings chapter
// and the troubleshooting chapter say the same.
TEST(GuideTimesTest, TheTimeOfAnUnreachableSiteIsTheProgramsOwn) {
  const std::string block = guideBlock("つながらないときの画面:");
  int waited = 0;
  std::vector<int> waits;
  for (size_t at = block.find("秒待機"); at != std::string::npos;
       at = block.find("秒待機", at + 1)) {
    size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(block[start - 1]))) --start;
    waits.push_back(std::stoi(block.substr(start, at - start)));
    waited += waits.back();
  }
  int attempts = 0;
  for (size_t at = block.find("接続失敗"); at != std::string::npos;
       at = block.find("接続失敗", at + 1)) {
    ++attempts;
  }
  ASSERT_GE(waits.size(), 2u);
  ASSERT_EQ(attempts, static_cast<int>(waits.size()) + 1);
  int timeout = 0;
  for (const auto& [key, value] : sampleDefaults()) {
    if (key == "timeout") timeout = std::stoi(value);
  }
  ASSERT_GT(timeout, 0);

  const std::string waitsSaid = std::to_string(waits[0]) + " 秒＋" + std::to_string(waits[1]) +
                                " 秒×" + std::to_string(waits.size() - 1) + " 回待って";
  const std::string refused = aboutMinutes(waited);
  const std::string timedOut = "最長で" + aboutMinutes(waited + attempts * timeout);
  const std::string settingsChapter = runningText(chapter("■ 3."));
  EXPECT_NE(settingsChapter.find(waitsSaid), std::string::npos) << waitsSaid;
  for (const std::string& text : {settingsChapter, runningText(chapter("■ 10."))}) {
    EXPECT_NE(text.find(refused), std::string::npos) << refused;
    const size_t at = text.find("最長で約");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at, timedOut.size() + 3), timedOut + "か") << text.substr(at, 40);
  }
}

}  // namespace
