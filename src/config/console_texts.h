// Every text the program prints, in the Shift_JIS bytes it prints them in,
// each beside its readable form. Kept in one place so that a change of
// wording touches one file, and so that tests can check every text against
// its readable form.
#ifndef TARLOX_CONFIG_CONSOLE_TEXTS_H_
#define TARLOX_CONFIG_CONSOLE_TEXTS_H_

namespace text {

// Standard error: the banner, the help, the heading and the progress.

inline constexpr char kBannerTitle[] = "Tarlox v1.04 (c) 2026 the tarlox developers\n";
// Lorvi週足データ取得ソフト
inline constexpr char kBannerSubtitle[] =
    "Lorvi\x8FT\x91\xAB\x83\x66\x81[\x83^\x8E\xE6\x93\xBE\x83\x5C\x83t\x83g\n";

inline constexpr const char* kHelpLines[] = {
    // 使用方法：Tarlox [option1] [option2] ...
    "\x8Eg\x97p\x95\xFB\x96@\x81\x46Tarlox [option1] [option2] ...\n\n",
    // optionは下記を複数指定可能
    "option\x82\xCD\x89\xBA\x8BL\x82\xF0\x95\xA1\x90\x94\x8Ew\x92\xE8\x89\xC2\x94\x5C\n",
    "\x81@p : \x91O\x8FT\x95\xAA\n",  // 　p : 前週分
    "\x81@a : \x91S\x8Es\x8F\xEA\n",  // 　a : 全市場
    // 　t : プライム   s : スタンダード
    "\x81@t : \x83v\x83\x89\x83\x43\x83\x80   s : \x83X\x83^\x83\x93\x83_\x81[\x83h\n",
    "\x81@g : \x83O\x83\x8D\x81[\x83X\n",  // 　g : グロース
    // 　n : 名証プレミア   m : 名証メイン
    "\x81@n : \x96\xBC\x8F\xD8\x83v\x83\x8C\x83~\x83\x41   m : "
    "\x96\xBC\x8F\xD8\x83\x81\x83\x43\x83\x93\n",
    // 　w : スキャナ互換データ
    "\x81@w : \x83X\x83L\x83\x83\x83i\x8C\xDD\x8A\xB7\x83\x66\x81[\x83^\n",
    // 　市場指定なし : 設定ファイル[Market]の市場
    "\x81@\x8Es\x8F\xEA\x8Ew\x92\xE8\x82\xC8\x82\xB5 : \x90\xDD\x92\xE8\x83t\x83@\x83\x43\x83\x8B"
    "[Market]\x82\xCC\x8Es\x8F\xEA\n",
};

// 日経株式週間高低取得, then a blank line
inline constexpr char kHeading[] =
    "\x93\xFA\x8Co\x8A\x94\x8E\xAE\x8FT\x8A\xD4\x8D\x82\x92\xE1\x8E\xE6\x93\xBE\n\n";

// The markets' display names, printed as each job starts.
inline constexpr char kAllMarkets[] = "\x91S\x8Es\x8F\xEA";               // 全市場
inline constexpr char kPrime[] = "\x83v\x83\x89\x83\x43\x83\x80";         // プライム
inline constexpr char kStandard[] = "\x83X\x83^\x83\x93\x83_\x81[\x83h";  // スタンダード
inline constexpr char kGrowth[] = "\x83O\x83\x8D\x81[\x83X";              // グロース
inline constexpr char kNagoyaPremier[] =
    "\x96\xBC\x8F\xD8\x83v\x83\x8C\x83~\x83\x41";  // 名証プレミア
inline constexpr char kNagoyaMain[] = "\x96\xBC\x8F\xD8\x83\x81\x83\x43\x83\x93";  // 名証メイン
// スキャナ互換データ
inline constexpr char kScannerData[] = "\x83X\x83L\x83\x83\x83i\x8C\xDD\x8A\xB7\x83\x66\x81[\x83^";

// （前週）: after the display name, a job that catches up the week before
inline constexpr char kCatchUpMark[] = "\x81i\x91O\x8FT\x81j";

inline constexpr char kPageDone[] = ".";
inline constexpr char kJobEnd[] = "end\n";

// Standard output: failures and waits.

// 書き込みフォルダ%sを作れません: the whole folder, as the run used it
inline constexpr char kCannotMakeFolderFormat[] =
    "\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x83t\x83H\x83\x8B\x83_%s"
    "\x82\xF0\x8D\xEC\x82\xEA\x82\xDC\x82\xB9"
    "\x82\xF1\n";
// 取得する市場がありません: no market is selected, by the settings' [Market]
// section or by a letter
inline constexpr char kNoMarketSelected[] =
    "\x8E\xE6\x93\xBE\x82\xB7\x82\xE9\x8Es\x8F\xEA\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n";
inline constexpr char kConnectFailed[] = "\x90\xDA\x91\xB1\x8E\xB8\x94\x73\n";  // 接続失敗
// %d秒待機: the number of seconds about to be waited
inline constexpr char kWaitFormat[] = "%d\x95\x62\x91\xD2\x8B\x40";
inline constexpr char kGaveUp[] = "\x8E\xE6\x93\xBE\x95\x73\x94\x5C\n";  // 取得不能
// %sに書き込めません: the full name of the file
inline constexpr char kCannotWriteFormat[] =
    "%s\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\n";

// A market's reasons: what failed it, said before what became of its file.
// 接続失敗（証明書を確認できません）: the site's certificate was rejected
inline constexpr char kCertificateRejected[] =
    "\x90\xDA\x91\xB1\x8E\xB8\x94s\x81i\x8F\xD8\x96\xBE\x8F\x91\x82\xF0\x8Am\x94\x46\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1\x81j\n";
// 接続失敗（ホスト名が見つかりません）: the site's (or its proxy's) name
// could not be looked up
inline constexpr char kHostNotFound[] =
    "\x90\xDA\x91\xB1\x8E\xB8\x94s\x81i\x83z\x83X\x83g\x96\xBC\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8"
    "\x82\xDC\x82\xB9\x82\xF1\x81j\n";
// 証明書ファイル%sを読めません: the whole name of the [Site] cafile that
// holds no certificate the run can read (missing, or no certificate file)
inline constexpr char kCaFileUnreadableFormat[] =
    "\x8F\xD8\x96\xBE\x8F\x91\x83t\x83@\x83\x43\x83\x8B%s\x82\xF0\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1\n";
// プロキシ認証失敗（%s、%s）: the same, with the proxy's host and port and
// where it came from ([Site] proxy, a variable's name, or
// kSystemProxySource); never its credentials
inline constexpr char kProxyAuthFailedFormat[] =
    "\x83v\x83\x8D\x83L\x83V\x94\x46\x8F\xD8\x8E\xB8\x94s\x81i%s\x81\x41%s\x81j\n";
// ページ数の上限(%s)に達しました: the page limit
inline constexpr char kPageLimitFormat[] =
    "\x83y\x81[\x83W\x90\x94\x82\xCC\x8F\xE3\x8C\xC0(%s)\x82\xC9\x92\x42\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n";
// 週が2度変わりました: the site's week changed again while the market was
// fetched anew
inline constexpr char kWeekChangedTwice[] = "\x8FT\x82\xAA\x32\x93x\x95\xCF\x82\xED\x82\xE8\x82\xDC\x82\xB5\x82\xBD\n";
// %sの値が使えません: the setting or variable whose value the program cannot
// use: a proxy it cannot speak to ("[Site] proxy", "https_proxy", ...), or
// a value with a character the host cannot hold ("[Path] csvout"); never
// the value, which may hold a password
inline constexpr char kProxyUnusableFormat[] =
    "%s\x82\xCC\x92\x6C\x82\xAA\x8E\x67\x82\xA6\x82\xDC\x82\xB9\x82\xF1\n";
// Windowsのプロキシ設定が使えません: the proxy that the Windows Internet
// settings name cannot be used (never its value, which may hold a password)
inline constexpr char kSystemProxyUnusable[] =
    "Windows\x82\xCC\x83v\x83\x8D\x83L\x83V\x90\xDD\x92\xE8\x82\xAA\x8E\x67\x82\xA6\x82\xDC\x82\xB9"
    "\x82\xF1\n";

// 表の形式が読めません: the site's table is in a form the program no longer
// reads (its layout changed)
inline constexpr char kLayoutUnknown[] =
    "\x95\x5C\x82\xCC\x8C\x60\x8E\xAE\x82\xAA\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1\n";

// 取得失敗のため%sを更新しません: the full name of the file kept as it was
inline constexpr char kNotUpdatedFormat[] =
    "\x8E\xE6\x93\xBE\x8E\xB8\x94\x73\x82\xCC\x82\xBD\x82\xDF%s\x82\xF0\x8D\x58\x90\x56\x82\xB5"
    "\x82\xDC\x82\xB9\x82\xF1\n";
// 取得失敗のため%sは作りませんでした: the full name of the file the market
// began, where no file of that name was: none is made
inline constexpr char kNotMadeFormat[] =
    "\x8E\xE6\x93\xBE\x8E\xB8\x94s\x82\xCC\x82\xBD\x82\xDF%s\x82\xCD\x8D\xEC\x82\xE8\x82\xDC\x82\xB9"
    "\x82\xF1\x82\xC5\x82\xB5\x82\xBD\n";

// 前週より銘柄数が大きく減りました（%d→%d）: the rows of the market's newest
// older file, then this file's, when this one has fewer than 90% of them
inline constexpr char kShrankFormat[] =
    "\x91O\x8FT\x82\xE6\x82\xE8\x96\xC1\x95\xBF\x90\x94\x82\xAA\x91\xE5\x82\xAB\x82\xAD\x8C\xB8\x82\xE8"
    "\x82\xDC\x82\xB5\x82\xBD\x81i%d\x81\xA8%d\x81j\n";

// A catch-up of the week before that cannot be had.
// サイトがまだ前週を表示していません: the site's view of the week before
// shows the current week or a later one (it has not moved its weeks on yet)
inline constexpr char kNotWeekBefore[] =
    "\x83T\x83\x43\x83g\x82\xAA\x82\xDC\x82\xBE\x91O\x8FT\x82\xF0\x95\x5C\x8E\xA6\x82\xB5"
    "\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\n";
// %sは通常のファイルではありません: the full name of the week's file, where
// a folder, a FIFO or a device stands in its place
inline constexpr char kNotAFileFormat[] =
    "%s\x82\xCD\x92\xCA\x8F\xED\x82\xCC\x83t\x83@\x83\x43\x83\x8B\x82\xC5\x82\xCD\x82\xA0"
    "\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n";
// %sを読めません: the full name of a week's file the run cannot read
inline constexpr char kCannotReadFormat[] = "%s\x82\xF0\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1\n";
// 接続できないため前週分を取得しません: the current week could not reach the
// site, so the week before is not tried (it would only wait as long again)
inline constexpr char kCatchUpSkipped[] =
    "\x90\xDA\x91\xB1\x82\xC5\x82\xAB\x82\xC8\x82\xA2\x82\xBD\x82\xDF\x91O\x8FT\x95\xAA\x82\xF0"
    "\x8E\xE6\x93\xBE\x82\xB5\x82\xDC\x82\xB9\x82\xF1\n";

// The run log: one block per run, in the same words as the console where
// the console has them. Each %s is a value the log fills in.

// %s 開始 引数: %s 週: %s: the start time, the arguments, the week
inline constexpr char kLogStartFormat[] = "%s \x8AJ\x8En \x88\xF8\x90\x94: %s \x8FT: %s";
inline constexpr char kLogNoArguments[] = "\x82\xC8\x82\xB5";  // なし
inline constexpr char kLogThisWeek[] = "\x8D\xA1\x8FT";        // 今週
inline constexpr char kLogPreviousWeek[] = "\x91O\x8FT";       // 前週
// 設定ファイル: %s: the settings file the run read, its full name
inline constexpr char kLogSettingsFileFormat[] = "\x90\xDD\x92\xE8\x83t\x83@\x83\x43\x83\x8B: %s";
// %sページ %s行 %s: the pages and rows written, the file's full name
inline constexpr char kLogWrittenFormat[] = "%s\x83y\x81[\x83W %s\x8Ds %s";
// 取得済み %s: a catch-up that found the week's file there already, its
// full name
inline constexpr char kLogAlreadyThereFormat[] = "\x8E\xE6\x93\xBE\x8D\xCF\x82\xDD %s";
// 該当データがありません: the site's no-data page, so no file
inline constexpr char kLogNoData[] =
    "\x8AY\x93\x96\x83\x66\x81[\x83^\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// 、: joins a failure and what became of the market's older file
inline constexpr char kLogAnd[] = "\x81\x41";
// %s 終了 終了コード: %s: the end time, the exit status
inline constexpr char kLogEndFormat[] = "%s \x8FI\x97\xB9 \x8FI\x97\xB9\x83R\x81[\x83h: %s";

// Parts of the texts above.

// プロキシ認証失敗: kProxyAuthFailedFormat for a source of pages that does
// not know its proxy
inline constexpr char kProxyAuthFailed[] =
    "\x83\x76\x83\x8D\x83\x4C\x83\x56\x94\x46\x8F\xD8\x8E\xB8\x94\x73\n";
// Windowsのプロキシ設定: where a proxy came from, in kProxyAuthFailedFormat
inline constexpr char kSystemProxySource[] =
    "Windows\x82\xCC\x83v\x83\x8D\x83L\x83V\x90\xDD\x92\xE8";

}  // namespace text

#endif  // TARLOX_CONFIG_CONSOLE_TEXTS_H_
