/*
 * Holds the run log to exact bytes: what a RunRecord turns into, what happens when that text is
 * appended to a file, and whether the local clock agrees with the C library. Small builders make a
 * MarketOutcome, market() or caughtUp() gives it a name, and runOf() puts the results between a
 * fixed start and end. The tables spell the expected lines in UTF-8, and block() turns them into
 * the Shift_JIS that runLogBlock() returns. Paths that hold Japanese go into a record through
 * hostPath(), while market names and settings words go in as Shift_JIS.
 */
#include "app/run_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/page_generator.h"
#include "support/temp_dir.h"

namespace {

// A path a run uses, written here in UTF-8: in the host's form, as the job
// records it (UTF-8 on every host). The log holds it in Shift_JIS.
std::string hostPath(const std::string& utf8) {
  std::string path;
  // An EXPECT, as gtest's ASSERT macros return void and cannot stand in a function that returns a
  // string. A conversion that fails marks the test as failed, and the test runs on with whatever
  // path holds.
  EXPECT_TRUE(platform::hostTextFromUtf8(utf8, &path));
  return path;
}

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Fixed times, so that the first and last line of a block can be written out in the tables. The
// fields run from year to second with the month counted from 1: kStart reads 2026-06-14 07:00:01.
const LogTime kStart{2026, 6, 14, 7, 0, 1};
const LogTime kEnd{2026, 6, 14, 7, 3, 12};

// Readable lines of a block: each ends with CR LF, and an empty line ends
// the block, all in Shift_JIS.
std::string block(const std::vector<std::string>& utf8Lines) {
  // {"a", "b"} becomes "a", CR LF, "b", CR LF, CR LF. No lines at all would still give the closing
  // CR LF.
  std::string bytes;
  for (const std::string& line : utf8Lines) bytes += utf8ToShiftJis(line) + "\r\n";
  return bytes + "\r\n";
}

// Failure stays at its default, which means none. An outcome with nothing filled in at all is a
// different case: the tables expect 該当データがありません for it.
MarketOutcome written(int32_t pages, int32_t rows, const std::string& fileName) {
  MarketOutcome outcome;
  outcome.pages = pages;
  outcome.rows = rows;
  outcome.fileName = fileName;
  return outcome;
}

// A file name has two uses. With oldFileKept the line gains a second part, 取得失敗のため…を更新しません, after
// the reason; without it the name appears where the reason itself speaks of the file, as for
// kCannotWrite or kCannotRead.
MarketOutcome failed(MarketFailure failure, const std::string& fileName = "",
                     bool oldFileKept = false) {
  MarketOutcome outcome;
  outcome.failure = failure;
  outcome.fileName = fileName;
  outcome.oldFileKept = oldFileKept;
  return outcome;
}

// Takes its outcome by value, like detailed() and shrank(), so that builders can be nested around
// a temporary. The second part of the line then ends in は作りませんでした instead of を更新しません.
MarketOutcome notMade(MarketOutcome outcome) {
  outcome.fileNotMade = true;
  return outcome;
}

// The detail is a proxy's host and port, with the setting or variable that named it as origin, or
// the path of a certificate file with an empty origin. The proxy lines show both in brackets:
// （proxy.example:3128、https_proxy）.
MarketOutcome detailed(MarketOutcome outcome, const std::string& detail,
                       const std::string& origin) {
  outcome.detail = detail;
  outcome.detailOrigin = origin;
  return outcome;
}

// A file `/srv/quotes/20260613t.csv` that could not be written, for `cause`.
MarketOutcome causing(platform::FailureCause cause) {
  MarketOutcome outcome = failed(MarketFailure::kCannotWrite, "/srv/quotes/20260613t.csv");
  // Gives the reason in brackets. A kCannotWrite outcome straight from failed() keeps the default
  // cause, which reads その他のエラーです.
  outcome.writeCause = cause;
  return outcome;
}

MarketRecord market(const char* utf8Name, const MarketOutcome& outcome) {
  // The record points at its name, as it points at the market table's; a
  // deque never moves what it holds.
  static std::deque<std::string> names;
  // The deque is static and never emptied, so a name outlives the record pointing at it, also
  // after this function returns. The name must be in the deque before its address is taken.
  names.push_back(utf8ToShiftJis(utf8Name));
  MarketRecord record;
  record.displayName = names.back().c_str();
  record.outcome = outcome;
  return record;
}

// The catch-up of the week before for the market: （前週） follows its name.
MarketRecord caughtUp(const char* utf8Name, const MarketOutcome& outcome) {
  MarketRecord record = market(utf8Name, outcome);
  // The name is passed without its suffix, since runLogBlock() adds it: プライム goes in and プライム（前週）
  // is expected out.
  record.catchUp = true;
  return record;
}

// Pages and rows stay unset, as nothing was fetched: the line reads 取得済み and the file name, with
// no counts.
MarketOutcome alreadyThere(const std::string& fileName) {
  MarketOutcome outcome;
  outcome.fileName = fileName;
  outcome.alreadyThere = true;
  return outcome;
}

MarketOutcome shrank(MarketOutcome outcome, int32_t olderRows) {
  // The new count is the outcome's own rows, so 300 around written(5, 250, ...) reads 300→250. The
  // tests set the older count by hand and check the wording, not how large a drop must be to earn
  // it.
  outcome.shrankFrom = olderRows;
  return outcome;
}

// Fills in what every run has. The week, the settings file and the reasons for stopping early keep
// their defaults, and a case that needs one sets it on the returned record.
RunRecord runOf(std::vector<std::string> arguments, std::vector<MarketRecord> markets,
                int32_t exitStatus) {
  RunRecord run;
  run.started = kStart;
  run.arguments = std::move(arguments);
  run.markets = std::move(markets);
  run.ended = kEnd;
  run.exitStatus = exitStatus;
  return run;
}

// Compares whole blocks, so a line that is missing, added or out of order fails the case as surely
// as a wrong word. Records that need more than runOf() sets are built ahead of the table.
TEST(RunLogTest, WholeRuns) {
  struct Case {
    const char* what;
    RunRecord run;
    std::vector<std::string> lines;
  };
  // The run stops before any market, so the list is empty and the folder's line stands where the
  // market lines would be.
  RunRecord folderFailure = runOf({"t"}, {}, 1);
  folderFailure.folderFailed = true;
  folderFailure.folder = hostPath("D:\\株価\\週足\\");
  RunRecord nothingSelected = runOf({}, {}, 1);
  // This flag brings the line 取得する市場がありません, not the empty list: the case without arguments below
  // has an empty list too and expects just the start and end lines.
  nothingSelected.noMarketSelected = true;
  RunRecord unusableProxy = runOf({}, {}, 1);
  unusableProxy.unusableSetting = "[Site] proxy";
  // One second apart, yet each field from year to second differs, so a line that took its date
  // from the other time would show. The zeros also check the padding: 00:00:00.
  RunRecord lateNight = runOf({}, {}, 0);
  lateNight.started = {2025, 12, 31, 23, 59, 59};
  lateNight.ended = {2026, 1, 1, 0, 0, 0};
  RunRecord unreadable = runOf({"t\r\n2026-06-14 07:00:01 x", "\x7F"}, {}, 0);
  RunRecord ownSettings =
      runOf({"t"}, {market("プライム", written(1, 2, "/home/kabu/quotes/20260613t.csv"))}, 0);
  ownSettings.settingsFile = "/home/kabu/.config/tarlox/tarlox.ini";
  // Has both a settings file and a reason for stopping, to fix their order: the file's line comes
  // first.
  RunRecord settingsWindows = runOf({}, {}, 1);
  settingsWindows.settingsFile = hostPath("C:\\株価\\tarlox.ini");
  settingsWindows.noMarketSelected = true;
  RunRecord settingsUnreadable = runOf({}, {}, 0);
  settingsUnreadable.settingsFile = "/home/kabu/x\ny.ini";
  RunRecord settingsSlips =
      runOf({}, {market("プライム", written(1, 2, "/q/20260613t.csv"))}, 0);
  settingsSlips.settingsFile = "/q/tarlox.ini";
  settingsSlips.settingsWords = {utf8ToShiftJis("設定ファイルの[Market] prime=yesはonでもoffでもありません（onとして読みます）"),
                                 utf8ToShiftJis("設定ファイルの[Path] lgo=a\r\nbは知らない項目なので読みません")};
  // The arguments are joined by single spaces and an empty one keeps its place, so {"?", "x", "",
  // "/?"} reads "? x  /?" with two spaces in the middle. No arguments at all read なし.
  const Case cases[] = {
      {"a clean two-market run",
       runOf({"t", "s"},
             {market("プライム", written(5, 250, "/srv/quotes/20260613t.csv")),
              market("スタンダード", written(3, 120, "/srv/quotes/20260613s.csv"))},
             0),
       {"2026-06-14 07:00:01 開始 引数: t s 週: 今週",
        "プライム: 5ページ 250行 /srv/quotes/20260613t.csv",
        "スタンダード: 3ページ 120行 /srv/quotes/20260613s.csv",
        "2026-06-14 07:03:12 終了 終了コード: 0"}},
      {"one market written, one failed midway",
       runOf({"t", "s", "w"},
             {market("プライム", written(5, 250, hostPath("C:\\株価\\20260613t.csv"))),
              market("スタンダード", failed(MarketFailure::kGaveUp,
                                            hostPath("C:\\株価\\20260613s.csv"), true)),
              market("スキャナ互換データ",
                     written(10, 500, hostPath("C:\\株価\\W260613.DAT")))},
             1),
       {"2026-06-14 07:00:01 開始 引数: t s w 週: 今週",
        "プライム: 5ページ 250行 C:\\株価\\20260613t.csv",
        "スタンダード: 取得不能、取得失敗のためC:\\株価\\20260613s.csvを更新しません",
        "スキャナ互換データ: 10ページ 500行 C:\\株価\\W260613.DAT",
        "2026-06-14 07:03:12 終了 終了コード: 1"}},
      {"the previous week, and a market without data",
       [] {
         // A lambda called on the spot, because runOf() has no parameter for the week and the
         // record is wanted inside the table.
         RunRecord run = runOf({"P", "T", "g"},
                               {market("プライム", MarketOutcome{}),
                                market("グロース", written(1, 7, "/q/20260606g.csv"))},
                               0);
         // With 1 the start line ends in 週: 前週; the cases that leave the default expect 今週.
         run.previousWeek = 1;
         return run;
       }(),
       {"2026-06-14 07:00:01 開始 引数: P T g 週: 前週", "プライム: 該当データがありません",
        "グロース: 1ページ 7行 /q/20260606g.csv", "2026-06-14 07:03:12 終了 終了コード: 0"}},
      {"no arguments, no market selected",
       runOf({}, {}, 0),
       {"2026-06-14 07:00:01 開始 引数: なし 週: 今週", "2026-06-14 07:03:12 終了 終了コード: 0"}},
      {"arguments that are not letters stay as given",
       runOf({"?", "x", "", "/?"}, {}, 0),
       {"2026-06-14 07:00:01 開始 引数: ? x  /? 週: 今週",
        "2026-06-14 07:03:12 終了 終了コード: 0"}},
      {"the output folder could not be made",
       folderFailure,
       {"2026-06-14 07:00:01 開始 引数: t 週: 今週", "書き込みフォルダD:\\株価\\週足\\を作れません",
        "2026-06-14 07:03:12 終了 終了コード: 1"}},
      {"no market selected",
       nothingSelected,
       {"2026-06-14 07:00:01 開始 引数: なし 週: 今週", "取得する市場がありません",
        "2026-06-14 07:03:12 終了 終了コード: 1"}},
      {"a proxy that cannot be used",
       unusableProxy,
       {"2026-06-14 07:00:01 開始 引数: なし 週: 今週", "[Site] proxyの値が使えません",
        "2026-06-14 07:03:12 終了 終了コード: 1"}},
      {"a run across midnight",
       lateNight,
       {"2025-12-31 23:59:59 開始 引数: なし 週: 今週", "2026-01-01 00:00:00 終了 終了コード: 0"}},
      {"each market followed by its catch-up",
       runOf({"t", "s", "g", "w"},
             {market("プライム", written(5, 250, "/q/20260613t.csv")),
              caughtUp("プライム", written(5, 248, "/q/20260606t.csv")),
              market("スタンダード", written(3, 120, "/q/20260613s.csv")),
              caughtUp("スタンダード", alreadyThere("/q/20260606s.csv")),
              market("グロース", written(1, 7, "/q/20260613g.csv")),
              caughtUp("グロース", MarketOutcome{}),
              market("スキャナ互換データ", written(10, 500, "/q/W260613.DAT")),
              caughtUp("スキャナ互換データ",
                       failed(MarketFailure::kGaveUp, "/q/W260606.DAT", true))},
             1),
       {"2026-06-14 07:00:01 開始 引数: t s g w 週: 今週",
        "プライム: 5ページ 250行 /q/20260613t.csv",
        "プライム（前週）: 5ページ 248行 /q/20260606t.csv",
        "スタンダード: 3ページ 120行 /q/20260613s.csv",
        "スタンダード（前週）: 取得済み /q/20260606s.csv",
        "グロース: 1ページ 7行 /q/20260613g.csv",
        "グロース（前週）: 該当データがありません",
        "スキャナ互換データ: 10ページ 500行 /q/W260613.DAT",
        "スキャナ互換データ（前週）: 取得不能、取得失敗のため/q/W260606.DATを更新しません",
        "2026-06-14 07:03:12 終了 終了コード: 1"}},
      {"markets far smaller than their last files",
       runOf({"t", "w"},
             {market("プライム", shrank(written(5, 250, "/q/20260613t.csv"), 300)),
              caughtUp("プライム", shrank(written(1, 12, "/q/20260606t.csv"), 1600)),
              market("スキャナ互換データ", shrank(written(4, 180, "/q/W260613.DAT"), 500))},
             0),
       {"2026-06-14 07:00:01 開始 引数: t w 週: 今週",
        "プライム: 5ページ 250行 /q/20260613t.csv、前週より銘柄数が大きく減りました（300→250）",
        "プライム（前週）: 1ページ 12行 "
        "/q/20260606t.csv、前週より銘柄数が大きく減りました（1600→12）",
        "スキャナ互換データ: 4ページ 180行 "
        "/q/W260613.DAT、前週より銘柄数が大きく減りました（500→180）",
        "2026-06-14 07:03:12 終了 終了コード: 0"}},
      {"the settings file the run read, after its start",
       ownSettings,
       {"2026-06-14 07:00:01 開始 引数: t 週: 今週",
        "設定ファイル: /home/kabu/.config/tarlox/tarlox.ini",
        "プライム: 1ページ 2行 /home/kabu/quotes/20260613t.csv",
        "2026-06-14 07:03:12 終了 終了コード: 0"}},
      {"the settings file of a run stopped before its markets",
       settingsWindows,
       {"2026-06-14 07:00:01 開始 引数: なし 週: 今週", "設定ファイル: C:\\株価\\tarlox.ini",
        "取得する市場がありません", "2026-06-14 07:03:12 終了 終了コード: 1"}},
      {"what the run said of its settings file, after its name",
       settingsSlips,
       {"2026-06-14 07:00:01 開始 引数: なし 週: 今週", "設定ファイル: /q/tarlox.ini",
        "設定ファイルの[Market] prime=yesはonでもoffでもありません（onとして読みます）",
        "設定ファイルの[Path] lgo=a??bは知らない項目なので読みません",
        "プライム: 1ページ 2行 /q/20260613t.csv", "2026-06-14 07:03:12 終了 終了コード: 0"}},
      {"a settings file's name cannot break a line",
       settingsUnreadable,
       {"2026-06-14 07:00:01 開始 引数: なし 週: 今週", "設定ファイル: /home/kabu/x?y.ini",
        "2026-06-14 07:03:12 終了 終了コード: 0"}},
      {"control characters cannot break a line",
       unreadable,
       {"2026-06-14 07:00:01 開始 引数: t??2026-06-14 07:00:01 x ? 週: 今週",
        "2026-06-14 07:03:12 終了 終了コード: 0"}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, which helps as the compared bytes are Shift_JIS and may
    // not be readable there.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(runLogBlock(c.run), block(c.lines));
  }
}

// Each way a market can fail, in the words the console uses for it.
TEST(RunLogTest, EveryWayAMarketCanFail) {
  const std::string file = "/srv/quotes/20260613t.csv";
  struct Case {
    const char* what;
    MarketOutcome outcome;
    const char* line;  // after "プライム: "
  };
  // A line is the reason, then 、 and the fate of the file if there is one to tell. Two failures
  // may share their words: kGaveUp and kUnreachable both read 取得不能. One failure may also have two
  // wordings: kCatchUpSkipped blames the connection, or the certificate file once a detail is set,
  // and kProxyAuthFailed adds its brackets only with a detail.
  const Case cases[] = {
      {"ten failed attempts at page 1", failed(MarketFailure::kGaveUp), "取得不能"},
      {"ten failed attempts midway", failed(MarketFailure::kGaveUp, file, true),
       "取得不能、取得失敗のため/srv/quotes/20260613t.csvを更新しません"},
      {"no usable client", failed(MarketFailure::kConnectFailed), "接続失敗"},
      {"a rejected certificate", failed(MarketFailure::kCertificateRejected),
       "接続失敗（証明書を確認できません）"},
      {"a rejected certificate midway", failed(MarketFailure::kCertificateRejected, file, true),
       "接続失敗（証明書を確認できません）、取得失敗のため/srv/quotes/20260613t.csvを更新しません"},
      {"a host name not found", failed(MarketFailure::kHostNotFound), "接続失敗（ホスト名が見つかりません）"},
      {"credentials the proxy refused", failed(MarketFailure::kProxyAuthFailed),
       "プロキシ認証失敗"},
      {"credentials the proxy refused in the pair's second market",
       failed(MarketFailure::kProxyAuthFailed, "/q/W260613.DAT", true),
       "プロキシ認証失敗、取得失敗のため/q/W260613.DATを更新しません"},
      {"an unreadable layout", failed(MarketFailure::kLayoutUnknown), "表の形式が読めません"},
      {"an unreadable layout in the pair's second market",
       failed(MarketFailure::kLayoutUnknown, "/q/W260613.DAT", true),
       "表の形式が読めません、取得失敗のため/q/W260613.DATを更新しません"},
      {"a file that cannot be written", failed(MarketFailure::kCannotWrite, file),
       "/srv/quotes/20260613t.csvに書き込めません（その他のエラーです）"},
      {"a file the user may not write", causing(platform::FailureCause::kPermission),
       "/srv/quotes/20260613t.csvに書き込めません（権限がありません）"},
      {"a file on a full disk", causing(platform::FailureCause::kNoSpace),
       "/srv/quotes/20260613t.csvに書き込めません（空き容量が足りません）"},
      {"a file on a read-only medium", causing(platform::FailureCause::kReadOnly),
       "/srv/quotes/20260613t.csvに書き込めません（読み取り専用です）"},
      {"a file whose name is too long", causing(platform::FailureCause::kNameTooLong),
       "/srv/quotes/20260613t.csvに書き込めません（名前が長すぎます）"},
      {"the page limit", failed(MarketFailure::kPageLimit, file, true),
       "ページ数の上限(1000)に達しました、取得失敗のため/srv/quotes/"
       "20260613t.csvを更新しません"},
      {"the week changed twice", failed(MarketFailure::kWeekChangedTwice, file, true),
       "週が2度変わりました、取得失敗のため/srv/quotes/20260613t.csvを更新しません"},
      {"ten attempts that never connected", failed(MarketFailure::kUnreachable), "取得不能"},
      {"a catch-up the site showed this week for", failed(MarketFailure::kNotWeekBefore),
       "サイトがまだ前週を表示していません"},
      {"a folder in a catch-up's file's place", failed(MarketFailure::kNotAFile, file),
       "/srv/quotes/20260613t.csvは通常のファイルではありません"},
      {"a catch-up's file that cannot be read", failed(MarketFailure::kCannotRead, file),
       "/srv/quotes/20260613t.csvを読めません"},
      {"a catch-up not tried", failed(MarketFailure::kCatchUpSkipped),
       "接続できないため前週分を取得しません"},
      {"a catch-up not tried for an unreadable cafile",
       detailed(failed(MarketFailure::kCatchUpSkipped), "/etc/tarlox/roots.pem", ""),
       "証明書ファイルを読めないため前週分を取得しません"},
      {"a proxy that cannot be reached",
       detailed(failed(MarketFailure::kProxyUnreachable), "proxy.example:3128", "https_proxy"),
       "プロキシに接続できません（proxy.example:3128、https_proxy）"},
      {"a proxy that opens no tunnel",
       detailed(failed(MarketFailure::kProxyRefused), "proxy.example:3128", "[Site] proxy"),
       "プロキシ経由で接続できません（proxy.example:3128、[Site] proxy）"},
      {"a file that never was, not made", notMade(failed(MarketFailure::kWeekChangedTwice, file)),
       "週が2度変わりました、取得失敗のため/srv/quotes/20260613t.csvは作りませんでした"},
      {"a cafile that cannot be read",
       detailed(failed(MarketFailure::kCaFileUnreadable), "/etc/tarlox/roots.pem", ""),
       "証明書ファイル/etc/tarlox/roots.pemを読めません"},
      {"credentials a proxy of the environment refused",
       detailed(failed(MarketFailure::kProxyAuthFailed), "proxy.example:3128", "https_proxy"),
       "プロキシ認証失敗（proxy.example:3128、https_proxy）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The market is an ordinary one even for the catch-up failures, so no （前週） follows its name
    // here; the exit status is simply printed.
    RunRecord run = runOf({"t"}, {market("プライム", c.outcome)}, 1);
    EXPECT_EQ(runLogBlock(run), block({"2026-06-14 07:00:01 開始 引数: t 週: 今週",
                                       std::string("プライム: ") + c.line,
                                       "2026-06-14 07:03:12 終了 終了コード: 1"}));
  }
}

TEST(RunLogTest, BlocksAreAppendedToTheLog) {
  TempDir dir;
  std::string log = dir.file("tarlox.log");
  // With a block already in the file, a log opened for overwriting instead of appending would lose
  // it and fail the last comparison.
  writeFile(log, "an earlier block\r\n\r\n");
  std::string first = runLogBlock(runOf({"t"}, {}, 0));
  std::string second = runLogBlock(runOf({"s"}, {}, 1));

  CaptureStdout();
  EXPECT_EQ(appendRunLog(log.c_str(), first), 0);
  EXPECT_EQ(appendRunLog(log.c_str(), second), 0);
  // A successful append prints nothing. Reading the captured text also ends the capture, so it has
  // to come after both appends.
  EXPECT_EQ(GetCapturedStdout(), "");
  // In the host's log encoding (UTF-8 on POSIX, Shift_JIS on Windows).
  EXPECT_EQ(readFile(log), "an earlier block\r\n\r\n" + platform::runLogText(first) +
                               platform::runLogText(second));
}

TEST(RunLogTest, ALogThatCannotBeWrittenIsSaidOnce) {
  TempDir dir;
  // A name the host cannot take is refused whole, never cut to another
  // file's name.
  const std::string tooLong =
      dir.path() + "/" + std::string(static_cast<size_t>(platform::kPathLimit), 'x') + ".log";
  // A regular file, so "plain/tarlox.log" asks for a file inside something that is no folder. The
  // second case is a folder itself, and the third has a last name as long as the whole path limit.
  dir.write("plain", "kept");
  const std::string cases[] = {dir.file("plain/tarlox.log"), dir.path(), tooLong};
  for (const std::string& log : cases) {
    SCOPED_TRACE(log);
    CaptureStdout();
    EXPECT_EQ(appendRunLog(log.c_str(), runLogBlock(runOf({}, {}, 0))), -1);
    // The whole output is one message with the log's name as it was passed in, so a repeated
    // message or a printed block would fail. Each pass captures anew, as this call ends the
    // capture.
    EXPECT_EQ(GetCapturedStdout(), log + utf8ToShiftJis("に書き込めません\n"));
  }
  // No attempt may leave a file behind: a long name cut to fit would show up here as a second
  // entry.
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"plain"});
  EXPECT_EQ(dir.read("plain"), "kept");
}

TEST(RunLogTest, TheLocalClockReadsAsADate) {
  LogTime now = localTimeNow();
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_LE(now.hour, 23);
  EXPECT_LE(now.minute, 59);
  // 60 and not 59, as the C library's seconds leave room for a leap second.
  EXPECT_LE(now.second, 60);
}

// "YYYY-MM-DD hh:mm:ss", so that a field that is off shows in the message.
std::string dateText(const LogTime& time) {
  // The casts give %d the int it requires, whatever integer type the fields have. snprintf stops
  // at the size of the buffer, so even absurd field values cannot overrun it.
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(time.year),
                static_cast<int>(time.month), static_cast<int>(time.day),
                static_cast<int>(time.hour), static_cast<int>(time.minute),
                static_cast<int>(time.second));
  return text;
}

std::string cLibraryDateText(time_t instant) {
  // localtime hands out a buffer that later calls may overwrite, so it is formatted at once. It
  // returns null for a time it cannot represent, and the text given then can never equal a date.
  const tm* local = localtime(&instant);
  if (local == nullptr) return "no local time";
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  return text;
}

// A field off by one, a month counted from 0 say, still lies in every range
// above: only the C library's own reading of the same second shows it. The
// second may turn while the clock is read, so either side of the turn is
// right.
TEST(RunLogTest, TheLocalClockReadsAsTheCLibraryReadsTheSameSecond) {
  // The order matters: the clock under test is read between the two calls, so its second lies from
  // before to after. Usually both are equal and one text is expected; if the second turns from 100
  // to 101, both texts are accepted.
  time_t before = time(nullptr);
  std::string read = dateText(localTimeNow());
  time_t after = time(nullptr);
  std::vector<std::string> expected;
  for (time_t second = before; second <= after; ++second) {
    expected.push_back(cLibraryDateText(second));
  }
  bool matched = std::find(expected.begin(), expected.end(), read) != expected.end();
  EXPECT_TRUE(matched) << read << " read, expected " << ::testing::PrintToString(expected);
}

}  // namespace
