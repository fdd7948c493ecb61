// The set-up check of the built program ("/check"): its whole report for a
// set-up that works and for each fault a run can meet, that it leaves no
// trace (no file, no log record, one request at the site), and that a real
// run with the same settings fails too, with the same fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/settings_encodings.h"
#include "support/console_texts.h"
#include "support/page_generator.h"
#include "support/run_program.h"
#include "support/shared_certificates.h"
#include "support/site_content.h"
#include "support/temp_dir.h"
#include "support/test_proxy.h"
#include "support/test_site.h"
#include "support/tinyproxy.h"

namespace {

namespace fs = std::filesystem;

// The steps of a report, in their order; a step whose line is empty is
// not in it.
const char* const kSteps[] = {"program", "settings", "order", "value",   "folder",  "log",
                              "cert",    "proxy",    "markets", "period",  "pacing",
                              "host",    "connect",  "tunnel",  "tls",     "page"};

using Lines = std::map<std::string, std::string>;

// Every user variable a proxy could come from, empty, so that only the
// settings name one.
const std::vector<std::string> kNoUserProxy = {
    "https_proxy=", "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY=", "no_proxy=", "NO_PROXY="};

// The account the proxy cases use. Both refusal cases keep this user and give a different
// password, so it is the password that the proxy turns down. These are plain char arrays, so an
// expression that joins them has to start from a std::string.
const char kUser[] = "tester";
const char kPassword[] = "s3cret-pw";

// The reports name a folder with a separator at its end, so expected lines add this after shown().
std::string separator() { return testingWindowsProgram() ? "\\" : "/"; }

// Everything under `folder`, each file with its bytes, so that a check can
// be shown to have left it as it was.
std::map<std::string, std::string> treeOf(const std::string& folder) {
  std::map<std::string, std::string> tree;
  // With an error code the iterator does not throw for a folder that cannot be opened; the loop
  // then has no entries and the map is empty.
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    // Folders get a marker, so that an empty folder made or removed changes the map as well. A
    // link to a folder gets the same marker and is not entered, since the iterator does not follow
    // such links by default. Times and permissions are not part of the comparison.
    tree[name] = entry.is_regular_file() ? readFile(entry.path().string()) : "(folder)";
  }
  return tree;
}

// Gives a test its own folder with the program in it, and the means to start a site, write
// settings and state the expected report. startSite() has to come before settingsText(),
// siteTarget() and allWell(), which read the site's port through a pointer that is null until
// then. The members are public because the lambdas of kFaultCases, which stand outside the class,
// reach them through a CheckTest reference.
class CheckTest : public testing::Test {
 public:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test goes on without the root
    // certificate that settingsText() names.
    ASSERT_FALSE(sharedTestCertificates().rootCert.empty());
    // The program goes into the test's own folder, so a tarlox.ini written there lies beside it,
    // which is the second place settingsOrder() lists.
    program = installProgramUnderTest(TARLOX_BINARY, dir.path());
    // The other 10 stocks make a second page, so a count of 50 rows in the report belongs to page
    // 1 alone.
    content.stocksPerMarket = 60;  // a first page of 50 rows
    fs::create_directories(dir.file("out"));
  }

  // An empty certFile selects the localhost pair and replaces whatever keyFile was given. The
  // function returns void because ASSERT_TRUE needs that, and a failure leaves just this function,
  // not the caller. Changes to `content` have to be made before the call, as the site is built
  // from it here.
  void startSite(const SiteScenario& scenario = SiteScenario{}, std::string certFile = "",
                 std::string keyFile = "") {
    const TestCertificates& certificates = sharedTestCertificates();
    if (certFile.empty()) {
      certFile = certificates.localhostCert;
      keyFile = certificates.localhostKey;
    }
    site = std::make_unique<TestSite>(content, scenario);
    ASSERT_TRUE(site->start(certFile, keyFile));
  }

  // Settings for Prime alone at the test site by its address (so that the
  // name has one address on every machine), with the shortest waits, then
  // `extra` lines in [Site].
  std::string settingsText(const std::string& extra = "") const {
    return "[Path]\ncsvout=" + dir.file("out") + "\nlog=" + dir.file("tarlox.log") +
           "\n[Control]\nWaitTime1=10\nWaitTimes=1\n[Market]\nprime=on\nstandard=off\n"
           "[Site]\nhost=127.0.0.1\nport=" + std::to_string(site->port()) + "\ncafile=" +
           onDriveZ(sharedTestCertificates().rootCert) + "\ntimeout=5\n" + extra;
  }

  ProgramResult check() { return runProgram(program, {"/check"}, dir.path(), kNoUserProxy); }
  ProgramResult realRun() { return runProgram(program, {}, dir.path(), kNoUserProxy); }

  // dir.file() is the path the test itself uses, and this is the path as the program prints it.
  // For an empty name it has to end in a separator, because placed() puts it directly before a
  // file name.
  std::string shown(const std::string& name) const { return onDriveZ(dir.file(name)); }
  std::string siteTarget() const { return "127.0.0.1:" + std::to_string(site->port()); }

  // Where a POSIX program looks for its settings, in order: one's own file
  // (under the harness's XDG_CONFIG_HOME), beside the program, the
  // machine's. Windows has the one place and says none.
  std::string settingsOrder() const {
    if (testingWindowsProgram()) return "";
    // This line begins with neither OK nor NG, so report() prints it under the settings line
    // without counting it.
    return "    探す順: /nonexistent/tarlox-tests/tarlox/tarlox.ini、" + shown("tarlox.ini") +
           "、/etc/tarlox/tarlox.ini";
  }

  // The report of a set-up where every step holds, line by line (UTF-8).
  Lines allWell() const {
    // Week 0 is the current one and week 1, used by TheWeekBefore, the one before it. The date
    // comes from the same content the site serves, so no date is fixed in the expected text.
    const WeekHeading week = siteWeekHeading(content, 0);
    // There is no entry for "value" or "tunnel", so report() leaves those steps out until a test
    // adds them through with(). The pacing figures follow settingsText(): WaitTime1=10,
    // WaitTimes=1 and timeout=5, while SleepTime is not set there and shows as 0. A test that
    // changes one of these settings has to change the line too.
    return {
        {"program", "OK  プログラム: " + onDriveZ(program) + "（v" TARLOX_VERSION "）"},
        {"settings", "OK  設定ファイル: " + shown("tarlox.ini") + "（ANSI）"},
        {"order", settingsOrder()},
        {"folder", "OK  出力フォルダ: " + shown("out") + separator() + "（書き込めます）"},
        {"log", "OK  実行ログ: " + shown("tarlox.log") + "（追記できます）"},
        {"cert", "OK  証明書: " + onDriveZ(sharedTestCertificates().rootCert)},
        {"proxy", "OK  プロキシ: なし（直接接続）"},
        {"markets", "OK  市場: プライム"},
        {"period", "OK  期間: 今週、前週の補完: しない"},
        {"pacing", "OK  待ち時間: SleepTime 0ミリ秒、WaitTime1 10秒、WaitTimes 1秒、timeout 5秒"},
        {"host", "OK  サイトの名前: 127.0.0.1（アドレス1件）"},
        {"connect", "OK  接続: " + siteTarget()},
        {"tls", "OK  TLS: 証明書を確認しました（127.0.0.1）"},
        {"page", "OK  ページ: プライム 1ページ目、" + std::to_string(week.toMonth) + "月" +
                     std::to_string(week.toDay) + "日の週、50行"},
    };
  }

  TempDir dir;
  std::string program;
  SiteContent content;
  // Null until startSite(). Declared last, it is destroyed first, so the site is gone before the
  // content it was built from and before the folder.
  std::unique_ptr<TestSite> site;
};

// The report's bytes: `lines` in the steps' order, then the last line.
std::string report(const Lines& lines) {
  std::string text;
  int failed = 0;
  for (const char* step : kSteps) {
    // The order comes from kSteps and not from the map, which sorts by key. A key that is not in
    // kSteps is silently left out, so a misspelt step in a test shows up as a line that differs or
    // is absent.
    auto line = lines.find(step);
    if (line == lines.end() || line->second.empty()) continue;
    text += line->second + "\n";
    // Just the start of the entry is looked at, so a failed step with its remedy on a second line
    // counts once, and steps marked "--" do not count. In refusedByTheProxy() the tunnel is NG
    // while TLS and page are "--", which gives 1; in NoSettingsFile the settings and the host are
    // NG, which gives 2.
    if (line->second.rfind("NG", 0) == 0) ++failed;
  }
  text += failed == 0 ? "確認はすべて問題ありません\n"
                      : std::to_string(failed) + "件の確認に問題があります\n";
  // The expected text is written in UTF-8 and goes through the same two conversions as runSays in
  // the fault test, so the comparison is between bytes as printed.
  return consoleBytes(utf8ToShiftJis(text));
}

// Works on its own copy of `lines`. A change replaces the step's line or adds the step, and an
// empty string takes the step out of the report. The order of `changes` does not matter, since
// report() sorts the steps itself.
Lines with(Lines lines, const Lines& changes) {
  for (const auto& [step, line] : changes) lines[step] = line;
  return lines;
}

// The line of a step that was passed over because an earlier one failed. It stays in the report
// but is not counted as a fault.
std::string notTried(const char* label) { return std::string("--  ") + label + ": 確かめません"; }

// --- A set-up that works -------------------------------------------------------

// Every step holds; the output folder, its file and the log are as they
// were, byte for byte, and the site had one request: page 1 of Prime.
TEST_F(CheckTest, AllWellLeavesNoTrace) {
  startSite();
  dir.write("tarlox.ini", settingsText());
  // An output file and a log that already hold something, so that a rewrite, an append or a
  // removal by the check would show in treeOf().
  dir.write("out/20261204t.csv", "an earlier week\r\n");
  dir.write("tarlox.log", "an earlier run\r\n");
  // Taken after the last write of the test and before the program starts, so a difference later
  // can come from the program alone.
  const auto before = treeOf(dir.path());

  ProgramResult result = check();

  EXPECT_EQ(result.exitStatus, 0);
  // The banner goes to standard error and the report to standard output; comparing each in full
  // also shows that neither has anything more in it.
  EXPECT_EQ(result.standardError, consoleBytes(bannerText()));
  EXPECT_EQ(result.standardOutput, report(allWell()));
  EXPECT_EQ(treeOf(dir.path()), before);
  // Fatal, because the next line reads the first request.
  ASSERT_EQ(site->requests().size(), 1u);
  EXPECT_NE(site->requests()[0].find("hm=1"), std::string::npos) << site->requests()[0];
}

// A folder that is not there yet can be made, and is gone again after the
// check, every level of it; "--check" is the same command.
TEST_F(CheckTest, AFolderToMakeIsMadeAndRemovedAgain) {
  startSite();
  dir.write("tarlox.ini", settingsText());
  std::string settings = readFile(dir.file("tarlox.ini"));
  // Neither "new" nor "new/level" exists, so the check has two levels to make and two to remove.
  // The 4 is the length of "/out".
  settings.replace(settings.find("/out"), 4, "/new/level");
  dir.write("tarlox.ini", settings);
  const auto before = treeOf(dir.path());

  ProgramResult result = runProgram(program, {"--check"}, dir.path(), kNoUserProxy);

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput,
            report(with(allWell(), {{"folder", "OK  出力フォルダ: " + shown("new") + separator() +
                                                   "level" + separator() +
                                                   "（まだありませんが、作って書き込めます）"}})));
  EXPECT_EQ(treeOf(dir.path()), before);
}

// The levels the check made are removed again, and only they, however the
// path reaches them: through "..", ".", doubled separators or a link. A
// folder of the same name that the user has elsewhere stays.
TEST_F(CheckTest, OnlyTheFoldersItMadeAreRemoved) {
  startSite();
  // In the rows with "..", a POSIX system can follow the path only once the folder before the ".."
  // exists. For "w/new/../out" that means making w/new and then w/out, and both have to be gone
  // afterwards, although w/new is not part of the final folder's real path.
  const struct {
    const char* what;
    const char* folder;  // under the test's folder
    const char* shownAs;  // as the settings leave it: separators in a row as one
    bool posixOnly;
  } cases[] = {
      {"a level and ..", "w/new/../out", "w/new/../out", false},
      {"doubled separators and .", "w//new/./out", "w/new/./out", false},
      {"a link to a folder", "link/new/out", "link/new/out", true},
      {".. past a level made", "w/new/deeper/../../out", "w/new/deeper/../../out", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.posixOnly && testingWindowsProgram()) continue;
    fs::create_directories(dir.file("w"));
    // It has the same name as the level made under "w", and it is empty, so a removal aimed at the
    // wrong path would succeed and show. A folder with something in it would resist a plain remove
    // and hide the mistake.
    fs::create_directories(dir.file("new"));  // the user's own, empty
    // Made in the first round and kept for the later ones, because creating a link that exists
    // already throws.
    if (!testingWindowsProgram() && !fs::exists(dir.file("link"))) {
      fs::create_directory_symlink(dir.file("w"), dir.file("link"));
    }
    std::string settings = settingsText();
    settings.replace(settings.find("/out"), 4, std::string("/") + c.folder);
    dir.write("tarlox.ini", settings);
    // Taken anew in each round, after that round's settings are written. The folders "w" and "new"
    // and the link are in it, so they have to survive the check.
    const auto before = treeOf(dir.path());

    ProgramResult result = check();

    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput,
              report(with(allWell(), {{"folder", "OK  出力フォルダ: " + shown(c.shownAs) +
                                                     separator() +
                                                     "（まだありませんが、作って書き込めます）"}})));
    EXPECT_EQ(treeOf(dir.path()), before);
    EXPECT_TRUE(fs::is_directory(dir.file("new")));
    // With the link, w/new is also where the level "link/new" really lies, so this line covers
    // that row too.
    EXPECT_FALSE(fs::exists(dir.file("w/new")));
  }
}

// Through a proxy that wants credentials and is given the right ones: the
// proxy's name is looked up, not the site's, and the tunnel has its line;
// the password is nowhere in the report.
TEST_F(CheckTest, ThroughAProxyWithItsCredentials) {
  startSite();
  ProxyScenario scenario;
  scenario.user = kUser;
  scenario.password = kPassword;
  TestProxy proxy(scenario);
  ASSERT_TRUE(proxy.start());
  const std::string proxyAt = "127.0.0.1:" + std::to_string(proxy.port());
  // The right credentials stand in the settings in full. The exact comparison of the report below
  // is what shows that the password is not printed.
  dir.write("tarlox.ini", settingsText(std::string("proxy=http://") + kUser + ":" + kPassword +
                                       "@" + proxyAt + "\n"));

  ProgramResult result = check();

  EXPECT_EQ(result.exitStatus, 0);
  // Four lines change. The TLS and page lines stay as in allWell(), because behind the tunnel the
  // certificate and the page are still the site's own.
  EXPECT_EQ(result.standardOutput,
            report(with(allWell(), {{"proxy", "OK  プロキシ: " + proxyAt + "（[Site] proxy）"},
                                    {"host", "OK  プロキシの名前: 127.0.0.1（アドレス1件）"},
                                    {"connect", "OK  接続: " + proxyAt},
                                    {"tunnel", "OK  プロキシ経由: " + siteTarget() + "へ"}})));
  // One tunnel and one request together show that the check went through the proxy and asked the
  // site once.
  EXPECT_EQ(proxy.tunnels(), 1);
  EXPECT_EQ(site->requests().size(), 1u);
}

// --- Each fault, in the check and in a real run ----------------------------------

// A fault as the test sets it up, what the check reports for it (the lines
// that differ from allWell()), and what a real run with the same settings
// says of it on standard output (UTF-8, with PATH for the test's folder as
// the program names it, SEP for its separator and PROXY for the proxy's
// port).
struct FaultCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits or underscores, as googletest requires.
  const char* name;
  // Runs after SetUp(). It has to start the site in every case, even one that never reaches it,
  // because allWell() reads the site's port.
  std::function<void(CheckTest&)> arrange;
  // Called after `arrange`, so it can read the ports and paths that were settled there.
  std::function<Lines(CheckTest&)> changes;
  // When empty, the real run is checked by its exit status alone.
  std::string runSays;
  // The rows fill the members by position: a single `true` after runSays sets this one, and
  // "false, true" sets checkPasses. A new member belongs at the end.
  bool posixOnly = false;
  // The check finds nothing wrong (exit 0), and the run ends well too.
  bool checkPasses = false;
};

// Adds what the fault cases need beyond CheckTest: a proxy, another account, and the marks in
// runSays. The lambdas receive a CheckTest reference and cast it to this class, which is valid
// because the test below, their one caller, passes an object of this class.
class CheckFaultTest : public CheckTest, public testing::WithParamInterface<FaultCase> {
 public:
  // Opened to another account of the machine, for a case that runs as one.
  void openToEveryone() {
    // Others may read and enter these folders but not write to them. For the other account that
    // makes the output folder the fault.
    for (const std::string& path : {dir.path(), dir.file("out")}) {
      fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    }
    fs::permissions(program, fs::perms::owner_all | fs::perms::others_read |
                                 fs::perms::others_exec | fs::perms::group_read |
                                 fs::perms::group_exec);
    // The other account could not create the log in this folder, so it is made beforehand and
    // opened for writing by everyone. The log step then holds and the folder is the one step that
    // fails.
    writeFile(dir.file("tarlox.log"), "");
    fs::permissions(dir.file("tarlox.log"), fs::perms::all & ~fs::perms::owner_exec &
                                                ~fs::perms::group_exec & ~fs::perms::others_exec);
    asAnotherUser = true;
  }

  // The check and the real run both go through here, so the two meet the same account and the same
  // surroundings.
  ProgramResult runAsSetUp(const std::vector<std::string>& arguments) {
    if (asAnotherUser) return runProgramAsUser(program, arguments, dir.path(), 65534, 65534);
    return runProgram(program, arguments, dir.path(), kNoUserProxy);
  }

  std::string placed(std::string text) const {
    // The first that is set wins: the test proxy, then tinyproxy, then the idle port. A case sets
    // one of them at most; for the others the value is not used, as their text has no PROXY mark.
    const uint16_t proxyPort = proxy       ? proxy->port()
                               : tinyproxy ? tinyproxy->port()
                                           : idlePort;
    // With the test's folder at /tmp/x/, "PATHin-the-waySEPoutSEP" becomes
    // "/tmp/x/in-the-way/out/". The search is case-sensitive, so the word "proxy" in "[Site]
    // proxy" is left alone.
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"PATH", shown("")},
                                      {"PROXY", std::to_string(proxyPort)},
                                      {"SEP", separator()}}) {
      for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        text.replace(at, mark.size(), value);
        // Goes on behind the inserted value, so a value that itself contains the mark is not
        // replaced again without end.
        at += value.size();
      }
    }
    return text;
  }

  bool asAnotherUser = false;
  // A port where no proxy listens, for a case that names one there.
  uint16_t idlePort = 0;
  // Held by the fixture and not by `arrange`, since the proxy has to go on listening through the
  // check and the real run.
  std::unique_ptr<TestProxy> proxy;
  std::unique_ptr<Tinyproxy> tinyproxy;
};

TEST_P(CheckFaultTest, TheCheckAndARunFailAlike) {
  const FaultCase& c = GetParam();
  // Comes before `arrange`, so a skipped case starts no site and writes no files.
  if (c.posixOnly && testingWindowsProgram()) GTEST_SKIP() << "POSIX only";
  c.arrange(*this);
  // An ASSERT or a GTEST_SKIP inside `arrange` leaves just the lambda. Without this line the test
  // would go on with half a set-up, and `changes` could follow a null pointer.
  if (HasFatalFailure() || IsSkipped()) return;
  const auto before = treeOf(dir.path());

  ProgramResult checked = runAsSetUp({"/check"});

  EXPECT_EQ(checked.exitStatus, c.checkPasses ? 0 : 1);
  EXPECT_EQ(checked.standardError, consoleBytes(bannerText()));
  EXPECT_EQ(checked.standardOutput, report(with(allWell(), c.changes(*this))));
  EXPECT_EQ(treeOf(dir.path()), before);
  if (site) {
    // None when the check stops before the page, one when it gets that far.
    EXPECT_LE(site->requests().size(), 1u);
  }

  // The real run comes last because it may write output and log and ask for more pages. The tree
  // and the number of requests are compared before it.
  ProgramResult ran = runAsSetUp({});
  EXPECT_EQ(ran.exitStatus, c.checkPasses ? 0 : 1);
  if (c.runSays.empty()) return;
  // The text may begin in the middle of a line but has to end it, because of the line break added
  // here. That lets a case give just the tail of a message, as AFolderThatCannotBeWritten does
  // with "csv" and what follows, without the file's full name.
  EXPECT_NE(ran.standardOutput.find(consoleBytes(utf8ToShiftJis(placed(c.runSays) + "\n"))),
            std::string::npos)
      << "the run said: " << shiftJisToUtf8(ran.standardOutput);
}

// The remedies are compared byte for byte, so the indent and the arrow are part of the expected
// text.
const char kFolderRemedy[] =
    "    → [Path] csvoutのフォルダ名と、このユーザーがそこに書き込めるかを確かめてください";
const char kNoAnswerRemedy[] =
    "    → ネットワークとファイアウォールを確かめ、時間をおいてもう一度確かめてください";
const char kPageRemedy[] =
    "    → サイトが混んでいるか保守中かもしれません。時間をおいてもう一度確かめてください";

// Both lines go into one entry, so report() counts them as one fault. The remedy has no line break
// at its end, since report() adds it.
std::string failedStep(const std::string& line, const std::string& remedy) {
  return "NG  " + line + "\n" + remedy;
}

// A proxy at `port` that refuses the credentials: its name and the
// connection hold, the tunnel does not.
Lines refusedByTheProxy(uint16_t port) {
  const std::string proxyAt = "127.0.0.1:" + std::to_string(port);
  // The test proxy and the real tinyproxy are both held to this same report. TLS and page need the
  // tunnel, so they are not tried.
  return Lines{
      {"proxy", "OK  プロキシ: " + proxyAt + "（[Site] proxy）"},
      {"host", "OK  プロキシの名前: 127.0.0.1（アドレス1件）"},
      {"connect", "OK  接続: " + proxyAt},
      {"tunnel", failedStep("プロキシ経由: プロキシ認証失敗（" + proxyAt + "、[Site] proxy）",
                            "    → [Site] proxyにhttp://ユーザー名:パスワード@ホスト:ポートの形で"
                            "正しいユーザー名とパスワードを書いてください")},
      {"tls", notTried("TLS")},
      {"page", notTried("ページ")},
  };
}

SiteScenario everyPage(FaultKind kind) {
  SiteScenario scenario;
  PageFault fault;
  fault.kind = kind;
  fault.times = -1;
  // The scenario holds exactly one fault, so a case that needs a status or a number of bytes sets
  // it afterwards on faults[0].
  scenario.faults.push_back(fault);
  return scenario;
}

// One row is one test. Whatever depends on the fixture, such as ports and paths, is worked out
// inside the lambdas, because the table is built before a fixture exists; runSays is fixed text
// and uses the marks of placed() instead.
const FaultCase kFaultCases[] = {
    {"NoSettingsFile",
     [](CheckTest& t) {
       // No settings are written, and this is the fault. The site is there just for its port,
       // which allWell() reads.
       t.startSite();
     },
     [](CheckTest& t) {
       // Every value its default: the program's folder, no log, the
       // system's roots, Prime and Standard, and the example host.
       return Lines{
           {"settings",
            failedStep("設定ファイル: " + t.shown("tarlox.ini") + "が見つかりません",
                       "    → /nonexistent/tarlox-tests/tarlox/tarlox.iniか、プログラムと同じフォ"
                       "ルダか、/etc/tarlox/tarlox.iniに置いてください（ないとすべての値が既定値"
                       "になります）")},
           {"order", t.settingsOrder()},
           {"folder", "OK  出力フォルダ: " + t.shown("") + "（書き込めます）"},
           {"log", "OK  実行ログ: なし（[Path] logが空です）"},
           {"cert", "OK  証明書: システムのルート証明書"},
           {"markets", "OK  市場: プライム、スタンダード"},
           {"pacing", "OK  待ち時間: SleepTime 0ミリ秒、WaitTime1 50秒、WaitTimes 5秒、timeout 60秒"},
           {"host", failedStep("サイトの名前: quotes.example.com　接続失敗（ホスト名が見つかりません）",
                               "    → 名前の綴り（[Site] host、プロキシの指定）と、ネットワークにつ"
                               "ながっているかを確かめてください")},
           {"connect", notTried("接続")},
           {"tls", notTried("TLS")},
           {"page", notTried("ページ")},
       };
     },
     "接続失敗（ホスト名が見つかりません）", true},
    {"AValueThatCannotBeUsed",
     [](CheckTest& t) {
       t.startSite();
       // Half of a surrogate pair followed by a line break stands for no character, so the value
       // cannot be converted. [Config] goes in front because settingsText() ends inside [Site].
       t.dir.write("tarlox.ini",
                   settingsFileBytes("[Config]\nperiod=this" + loneSurrogate(0xD842) + "\n" +
                                         t.settingsText(),
                                     SettingsEncoding::kUtf16LittleEndian));
     },
     [](CheckTest& t) {
       // The other steps stay as in allWell(): the period is still reported as this week and the
       // page is still fetched, so the check goes on past this fault.
       return Lines{
           {"settings", "OK  設定ファイル: " + t.shown("tarlox.ini") + "（UTF-16）"},
           {"value", failedStep("設定の値: [Config] periodの値が使えません",
                                "    → その値を書き直してください（日本語を含むときはUTF-8で保存し"
                                "てください）")},
       };
     },
     "[Config] periodの値が使えません"},
    {"AFolderThatCannotBeMade",
     [](CheckTest& t) {
       t.startSite();
       // A plain file stands where a folder is needed, so nothing can be made beneath it, whatever
       // rights the account has.
       t.dir.write("in-the-way", "a file\r\n");
       std::string settings = t.settingsText();
       settings.replace(settings.find("/out"), 4, "/in-the-way/out");
       t.dir.write("tarlox.ini", settings);
     },
     [](CheckTest& t) {
       return Lines{{"folder", failedStep("出力フォルダ: 書き込みフォルダ" + t.shown("in-the-way") +
                                              separator() + "out" + separator() + "を作れません",
                                          kFolderRemedy)}};
     },
     "書き込みフォルダPATHin-the-waySEPoutSEPを作れません"},
    {"AFolderThatCannotBeWritten",
     [](CheckTest& t) {
       // Changing to another account takes root, and root itself would not be stopped by the
       // folder's permissions. The skip leaves the lambda, and the test body then sees
       // IsSkipped().
       if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another account";
       t.startSite();
       t.dir.write("tarlox.ini", t.settingsText());
       static_cast<CheckFaultTest&>(t).openToEveryone();
     },
     [](CheckTest& t) {
       return Lines{{"folder", failedStep("出力フォルダ: " + t.shown("out") + separator() +
                                              "に書き込めません（権限がありません）",
                                          kFolderRemedy)}};
     },
     "csvに書き込めません（権限がありません）", true},
    {"ALogThatCannotBeAppended",
     [](CheckTest& t) {
       t.startSite();
       std::string settings = t.settingsText();
       // The log's name is that of a folder, which cannot be opened for appending under any
       // account. The folder is made below, before the tree is first recorded.
       settings.replace(settings.find("tarlox.log"), 10, "logs");
       t.dir.write("tarlox.ini", settings);
       fs::create_directories(t.dir.file("logs"));
     },
     [](CheckTest& t) {
       return Lines{{"log", failedStep("実行ログ: " + t.shown("logs") + "に書き込めません",
                                       "    → [Path] logのファイル名と、このユーザーがそこに書き込め"
                                       "るかを確かめてください")}};
     },
     "PATHlogsに書き込めません"},
    {"AHostNotFound",
     [](CheckTest& t) {
       t.startSite();
       std::string settings = t.settingsText();
       // The top-level name "invalid" is reserved and does not resolve, so the lookup fails on any
       // machine with an ordinary resolver.
       settings.replace(settings.find("host=127.0.0.1"), 14, "host=no-such-host.invalid");
       t.dir.write("tarlox.ini", settings);
     },
     [](CheckTest&) {
       return Lines{
           {"host", failedStep("サイトの名前: no-such-host.invalid　接続失敗（ホスト名が見つかりません）",
                               "    → 名前の綴り（[Site] host、プロキシの指定）と、ネットワークにつ"
                               "ながっているかを確かめてください")},
           {"connect", notTried("接続")},
           {"tls", notTried("TLS")},
           {"page", notTried("ページ")},
       };
     },
     "接続失敗（ホスト名が見つかりません）"},
    {"AConnectionRefused",
     [](CheckTest& t) {
       SiteScenario scenario;
       PageFault refuse;
       refuse.kind = FaultKind::kRefuse;
       scenario.faults.push_back(refuse);
       t.startSite(scenario);
       t.dir.write("tarlox.ini", t.settingsText());
     },
     [](CheckTest& t) {
       // The name is found, so the host line stays OK and the fault falls on the connection; the
       // steps that need it are not tried.
       return Lines{
           {"connect", failedStep("接続: " + t.siteTarget() + "　接続失敗（接続できません）",
                                  "    → [Site] hostとport、ファイアウォールの設定を確かめてください")},
           {"tls", notTried("TLS")},
           {"page", notTried("ページ")},
       };
     },
     "取得不能"},
    {"ASiteThatDoesNotAnswer",
     [](CheckTest& t) {
       SiteScenario scenario;
       scenario.stalls = 100;
       // The site takes the connection and then keeps silent, so connecting holds and TLS is the
       // step that runs out of time.
       scenario.stallAt = StallPoint::kBeforeHandshake;
       t.startSite(scenario);
       std::string settings = t.settingsText();
       // Shortens the wait from five seconds to one. The figure appears in the pacing line and in
       // the failure's text, so both expected lines say 1秒.
       settings.replace(settings.find("timeout=5"), 9, "timeout=1");
       t.dir.write("tarlox.ini", settings);
     },
     [](CheckTest& t) {
       return Lines{
           {"pacing", "OK  待ち時間: SleepTime 0ミリ秒、WaitTime1 10秒、WaitTimes 1秒、timeout 1秒"},
           {"tls", failedStep("TLS: " + t.siteTarget() + "　接続失敗（1秒以内に応答がありません）",
                              kNoAnswerRemedy)},
           {"page", notTried("ページ")},
       };
     },
     "取得不能"},
    {"ACertificateRejected",
     [](CheckTest& t) {
       t.startSite(SiteScenario{}, sharedTestCertificates().otherHostCert,
                   sharedTestCertificates().otherHostKey);
       t.dir.write("tarlox.ini", t.settingsText());
     },
     [](CheckTest& t) {
       return Lines{
           {"tls", failedStep("TLS: " + t.siteTarget() + "　接続失敗（証明書を確認できません）",
                              "    → [Site] hostと[Site] cafileを確かめてください（社内のプロキシが"
                              "通信を検査しているときは、その証明書をcafileに指定します）")},
           {"page", notTried("ページ")},
       };
     },
     "接続失敗（証明書を確認できません）"},
    {"ACaFileThatCannotBeRead",
     [](CheckTest& t) {
       t.startSite();
       std::string settings = t.settingsText();
       const size_t at = settings.find("cafile=") + 7;
       // The old value is a path whose length varies, so it is replaced from behind "cafile=",
       // which is 7 characters, up to the end of the line. The new file is not created.
       settings.replace(at, settings.find('\n', at) - at, onDriveZ(t.dir.file("missing.pem")));
       t.dir.write("tarlox.ini", settings);
     },
     [](CheckTest& t) {
       // The host line stays OK: the name is still looked up, and the check stops trying from the
       // connection on, where the certificates would be needed.
       return Lines{
           {"cert", failedStep("証明書: 証明書ファイル" + t.shown("missing.pem") + "を読めません",
                               "    → [Site] cafileにPEM形式の証明書ファイルを指定するか、空にして"
                               "システムの証明書を使ってください")},
           {"connect", notTried("接続")},
           {"tls", notTried("TLS")},
           {"page", notTried("ページ")},
       };
     },
     "証明書ファイルPATHmissing.pemを読めません"},
    {"AProxyRefusingTheCredentials",
     [](CheckTest& t) {
       t.startSite();
       ProxyScenario scenario;
       scenario.user = kUser;
       scenario.password = kPassword;
       auto& self = static_cast<CheckFaultTest&>(t);
       self.proxy = std::make_unique<TestProxy>(scenario);
       ASSERT_TRUE(self.proxy->start());
       t.dir.write("tarlox.ini",
                   t.settingsText(std::string("proxy=http://") + kUser + ":wrong-pw@127.0.0.1:" +
                                  std::to_string(self.proxy->port()) + "\n"));
     },
     [](CheckTest& t) {
       return refusedByTheProxy(static_cast<CheckFaultTest&>(t).proxy->port());
     },
     "プロキシ認証失敗（127.0.0.1:PROXY、[Site] proxy）"},
    {"TinyproxyRefusingTheCredentials",
     [](CheckTest& t) {
       t.startSite();
       auto& self = static_cast<CheckFaultTest&>(t);
       TinyproxyOptions options;
       // Read from the running site, so startSite() has to come first.
       options.connectPort = t.site->port();
       options.user = kUser;
       options.password = kPassword;
       self.tinyproxy = std::make_unique<Tinyproxy>(options);
       // start() returns the reason for a failure as text, and an empty string means that the
       // proxy is running.
       const std::string failure = self.tinyproxy->start();
       ASSERT_TRUE(failure.empty()) << failure;
       t.dir.write("tarlox.ini",
                   t.settingsText(std::string("proxy=http://") + kUser + ":wrong-pw@127.0.0.1:" +
                                  std::to_string(self.tinyproxy->port()) + "\n"));
     },
     [](CheckTest& t) {
       return refusedByTheProxy(static_cast<CheckFaultTest&>(t).tinyproxy->port());
     },
     "プロキシ認証失敗（127.0.0.1:PROXY、[Site] proxy）", true},
    {"APageThatIsNotTheQuotePage",
     [](CheckTest& t) {
       t.startSite(everyPage(FaultKind::kMaintenance));
       t.dir.write("tarlox.ini", t.settingsText());
     },
     [](CheckTest&) {
       return Lines{{"page", failedStep("ページ: プライム 1ページ目　取得不能（週足のページではありません）",
                                        kPageRemedy)}};
     },
     "取得不能"},

    // The page step, fault by fault: each says what the site did.
    {"ASiteAnswering503",
     [](CheckTest& t) {
       SiteScenario scenario = everyPage(FaultKind::kStatus);
       scenario.faults[0].status = 503;
       scenario.faults[0].bytes = 20000;
       t.startSite(scenario);
       t.dir.write("tarlox.ini", t.settingsText());
     },
     [](CheckTest&) {
       // The number in the message is the status set above, so the two have to change together.
       return Lines{{"page", failedStep("ページ: プライム 1ページ目　取得不能（サイトの応答: HTTP 503）",
                                        kPageRemedy)}};
     },
     "取得不能"},
    {"AnAnswerCutShort",
     [](CheckTest& t) {
       SiteScenario scenario = everyPage(FaultKind::kCut);
       scenario.faults[0].bytes = 20000;
       t.startSite(scenario);
       t.dir.write("tarlox.ini", t.settingsText());
     },
     [](CheckTest&) {
       return Lines{{"page", failedStep("ページ: プライム 1ページ目　取得不能（ページが途中で切れました）",
                                        kPageRemedy)}};
     },
     "取得不能"},
    {"APageThatNeverArrives",
     [](CheckTest& t) {
       SiteScenario scenario;
       scenario.stalls = 100;
       // In contrast to ASiteThatDoesNotAnswer, the site falls silent after it has the request.
       // Connection and TLS hold, and the page step is the one that runs out of time.
       scenario.stallAt = StallPoint::kAfterRequest;
       t.startSite(scenario);
       std::string settings = t.settingsText();
       settings.replace(settings.find("timeout=5"), 9, "timeout=1");
       t.dir.write("tarlox.ini", settings);
     },
     [](CheckTest&) {
       return Lines{
           {"pacing", "OK  待ち時間: SleepTime 0ミリ秒、WaitTime1 10秒、WaitTimes 1秒、timeout 1秒"},
           {"page", failedStep("ページ: プライム 1ページ目　取得不能（1秒以内にページが届きません）",
                               kPageRemedy)}};
     },
     "取得不能"},
    {"ATableThatCannotBeRead",
     [](CheckTest& t) {
       t.startSite(everyPage(FaultKind::kUnknownLayout));
       t.dir.write("tarlox.ini", t.settingsText());
     },
     [](CheckTest&) {
       // This remedy asks for a new version of the program instead of a later attempt, so
       // kPageRemedy does not fit here.
       return Lines{{"page", failedStep("ページ: プライム 1ページ目　表の形式が読めません",
                                        "    → サイトの表の形式が変わりました。新しい版のtarlox"
                                        "を入れてください")}};
     },
     "表の形式が読めません"},
    // What the check asks the site for: the first page of the first market
    // a run would fetch, for the period it would fetch.
    {"AMarketWithNoData",
     [](CheckTest& t) {
       // Set before startSite(), which builds the site from the content. A market without data is
       // a good answer and not a fault, so the row ends with checkPasses.
       t.content.emptyMarkets = {11};
       t.startSite();
       t.dir.write("tarlox.ini", t.settingsText());
     },
     [](CheckTest&) {
       return Lines{{"page", "OK  ページ: プライム 1ページ目、該当データがありません"}};
     },
     "", false, true},
    {"TheScannerSelection",
     [](CheckTest& t) {
       t.startSite();
       std::string settings = t.settingsText();
       // Standard is off already, so the scanner data is the one market left and becomes the first
       // that a run would fetch.
       settings.replace(settings.find("prime=on"), 8, "prime=off\nwdat=on");
       t.dir.write("tarlox.ini", settings);
     },
     [](CheckTest& t) {
       const WeekHeading week = siteWeekHeading(t.content, 0);
       return Lines{{"markets", "OK  市場: スキャナ互換データ"},
                    {"page", "OK  ページ: スキャナ互換データ 1ページ目、" +
                                 std::to_string(week.toMonth) + "月" +
                                 std::to_string(week.toDay) + "日の週、50行"}};
     },
     "", false, true},
    {"TheWeekBefore",
     [](CheckTest& t) {
       t.startSite();
       // The added lines open their own section behind [Site]. Passing "period" as `extra` without
       // a heading would put it into [Site].
       t.dir.write("tarlox.ini", t.settingsText() + "[Config]\nperiod=last\n");
     },
     [](CheckTest& t) {
       const WeekHeading week = siteWeekHeading(t.content, 1);
       return Lines{{"period", "OK  期間: 前週、前週の補完: しない"},
                    {"page", "OK  ページ: プライム 1ページ目、" + std::to_string(week.toMonth) +
                                 "月" + std::to_string(week.toDay) + "日の週、50行"}};
     },
     "", false, true},
    {"SeveralMarkets",
     [](CheckTest& t) {
       t.startSite();
       std::string settings = t.settingsText();
       settings.replace(settings.find("standard=off"), 12, "standard=on\nwdat=on");
       t.dir.write("tarlox.ini", settings);
     },
     [](CheckTest&) {
       // The page line stays that of Prime: with three markets on, the check still asks for the
       // first page of the first one.
       return Lines{{"markets", "OK  市場: プライム、スタンダード、スキャナ互換データ"}};
     },
     "", false, true},
    {"NoMarketSelected",
     [](CheckTest& t) {
       t.startSite();
       std::string settings = t.settingsText();
       settings.replace(settings.find("prime=on"), 8, "prime=off");
       t.dir.write("tarlox.ini", settings);
     },
     [](CheckTest&) {
       // The page is the one step passed over, because there is no market to ask for. Name,
       // connection and TLS do not depend on it and stay OK.
       return Lines{{"markets", failedStep("市場: 取得する市場がありません",
                                           "    → 設定ファイルの[Market]で市場をonにするか、市場の"
                                           "文字（t s gなど）を付けて実行してください")},
                    {"page", notTried("ページ")}};
     },
     "取得する市場がありません"},
    // The proxy: one the run cannot use stops the check before the site, as
    // it stops the run; one that cannot be reached, or opens no tunnel, is
    // named, with a remedy that speaks of it.
    {"AProxyValueThatCannotBeUsed",
     [](CheckTest& t) {
       t.startSite();
       t.dir.write("tarlox.ini", t.settingsText("proxy=socks5://127.0.0.1:1080\n"));
     },
     [](CheckTest&) {
       // Even the name lookup is passed over, as the proxy decides whose name is looked up. The
       // tunnel has no line here, unlike in AProxyThatCannotBeReached, where the proxy's value
       // could be read.
       return Lines{
           {"proxy", failedStep("プロキシ: [Site] proxyの値が使えません",
                                "    → プロキシをhttp://ホスト:ポートの形で指定するか、[Site] "
                                "proxyをnoneにしてください")},
           {"host", notTried("サイトの名前")},
           {"connect", notTried("接続")},
           {"tls", notTried("TLS")},
           {"page", notTried("ページ")},
       };
     },
     "[Site] proxyの値が使えません"},
    {"AProxyThatCannotBeReached",
     [](CheckTest& t) {
       t.startSite();
       auto& self = static_cast<CheckFaultTest&>(t);
       // Kept in the fixture because `changes` and placed() both need the same port again.
       self.idlePort = unusedLoopbackPort();
       t.dir.write("tarlox.ini", t.settingsText("proxy=http://127.0.0.1:" +
                                                std::to_string(self.idlePort) + "\n"));
     },
     [](CheckTest& t) {
       const std::string proxyAt =
           "127.0.0.1:" + std::to_string(static_cast<CheckFaultTest&>(t).idlePort);
       return Lines{
           {"proxy", "OK  プロキシ: " + proxyAt + "（[Site] proxy）"},
           {"host", "OK  プロキシの名前: 127.0.0.1（アドレス1件）"},
           {"connect", failedStep("接続: " + proxyAt + "　接続失敗（接続できません）",
                                  "    → [Site] proxyのホストとポートと、プロキシが動いているか"
                                  "を確かめてください")},
           {"tunnel", notTried("プロキシ経由")},
           {"tls", notTried("TLS")},
           {"page", notTried("ページ")},
       };
     },
     "プロキシに接続できません（127.0.0.1:PROXY、[Site] proxy）"},
    {"AProxyThatOpensNoTunnel",
     [](CheckTest& t) {
       t.startSite();
       auto& self = static_cast<CheckFaultTest&>(t);
       ProxyScenario scenario;
       scenario.behaviour = ProxyBehaviour::kStatus;
       scenario.status = 403;
       self.proxy = std::make_unique<TestProxy>(scenario);
       ASSERT_TRUE(self.proxy->start());
       t.dir.write("tarlox.ini", t.settingsText("proxy=http://127.0.0.1:" +
                                                std::to_string(self.proxy->port()) + "\n"));
     },
     [](CheckTest& t) {
       const std::string proxyAt =
           "127.0.0.1:" + std::to_string(static_cast<CheckFaultTest&>(t).proxy->port());
       // The proxy answers, so its name and the connection hold. The tunnel line names the site,
       // whereas a refusal of the credentials names the proxy and where its setting came from.
       return Lines{
           {"proxy", "OK  プロキシ: " + proxyAt + "（[Site] proxy）"},
           {"host", "OK  プロキシの名前: 127.0.0.1（アドレス1件）"},
           {"connect", "OK  接続: " + proxyAt},
           {"tunnel", failedStep("プロキシ経由: " + t.siteTarget() +
                                     "　接続失敗（プロキシがサイトへの中継を断りました）",
                                 "    → このサイトへの中継が許されているかを、プロキシの管理者"
                                 "に確かめてください")},
           {"tls", notTried("TLS")},
           {"page", notTried("ページ")},
       };
     },
     "プロキシ経由で接続できません（127.0.0.1:PROXY、[Site] proxy）"},
};

INSTANTIATE_TEST_SUITE_P(Faults, CheckFaultTest, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           // Names a test after its row, as in
                           // TheCheckAndARunFailAlike/AHostNotFound; without this the rows would
                           // be numbered, and a new row in the middle would shift the numbers.
                           return std::string(info.param.name);
                         });

}  // namespace
