#include "config/console_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "config/market_table.h"
#include "support/console_texts.h"
#include "support/page_generator.h"

namespace {

// Each text the program prints against its readable form, converted by an
// independent route; a slip in an escape shows here, not on a user's screen.
TEST(ConsoleTextsTest, EveryTextIsItsReadableFormInShiftJis) {
  struct Case {
    const char* text;
    const char* readable;
  };
  const Case cases[] = {
      {text::kAllMarkets, "全市場"},
      {text::kPrime, "プライム"},
      {text::kStandard, "スタンダード"},
      {text::kGrowth, "グロース"},
      {text::kNagoyaPremier, "名証プレミア"},
      {text::kNagoyaMain, "名証メイン"},
      {text::kScannerData, "スキャナ互換データ"},
      {text::kPageDone, "."},
      {text::kJobEnd, "end\n"},
      {text::kCannotMakeFolderFormat, "書き込みフォルダ%sを作れません\n"},
      {text::kNoMarketSelected, "取得する市場がありません\n"},
      {text::kCertificateRejected, "接続失敗（証明書を確認できません）\n"},
      {text::kHostNotFound, "接続失敗（ホスト名が見つかりません）\n"},
      {text::kCaFileUnreadableFormat, "証明書ファイル%sを読めません\n"},
      {text::kProxyAuthFailedFormat, "プロキシ認証失敗（%s、%s）\n"},
      {text::kSystemProxySource, "Windowsのプロキシ設定"},
      {text::kPageLimitFormat, "ページ数の上限(%s)に達しました\n"},
      {text::kWeekChangedTwice, "週が2度変わりました\n"},
      {text::kNotMadeFormat, "取得失敗のため%sは作りませんでした\n"},
      {text::kConnectFailed, "接続失敗\n"},
      {text::kWaitFormat, "%d秒待機"},
      {text::kGaveUp, "取得不能\n"},
      {text::kCannotWriteFormat, "%sに書き込めません\n"},
      {text::kWriteNoPermission, "（権限がありません）"},
      {text::kWriteNoSpace, "（空き容量が足りません）"},
      {text::kWriteReadOnly, "（読み取り専用です）"},
      {text::kWriteNameTooLong, "（名前が長すぎます）"},
      {text::kWriteOtherError, "（その他のエラーです）"},
      {text::kProxyUnreachableFormat, "プロキシに接続できません（%s、%s）\n"},
      {text::kProxyRefusedFormat, "プロキシ経由で接続できません（%s、%s）\n"},
      {text::kNotUpdatedFormat, "取得失敗のため%sを更新しません\n"},
      {text::kLayoutUnknown, "表の形式が読めません\n"},
      {text::kProxyAuthFailed, "プロキシ認証失敗\n"},
      {text::kProxyUnusableFormat, "%sの値が使えません\n"},
      {text::kSystemProxyUnusable, "Windowsのプロキシ設定が使えません\n"},
      {text::kNotWeekBefore, "サイトがまだ前週を表示していません\n"},
      {text::kNotAFileFormat, "%sは通常のファイルではありません\n"},
      {text::kCannotReadFormat, "%sを読めません\n"},
      {text::kCatchUpSkipped, "接続できないため前週分を取得しません\n"},
      {text::kUnknownArgumentFormat, "引数「%s」は使えません\n"},
      {text::kRunTogetherLettersFormat, "引数「%s」は使えません（文字は1つずつ空白で区切ります: %s）\n"},
      {text::kSeeHelp, "引数の一覧は -h で表示します\n"},
      {text::kSettingsMissingFormat, "設定ファイルが見つからないため、既定値で実行します（%s）\n"},
      {text::kSettingsUnreadableFormat, "設定ファイル%sを読めないため、既定値で実行します\n"},
      {text::kUnknownSectionFormat, "設定ファイルの[%s]は知らないセクションなので読みません%s\n"},
      {text::kUnknownKeyFormat, "設定ファイルの[%s] %s=%sは知らない項目なので読みません%s\n"},
      {text::kOutsideSectionFormat, "設定ファイルの%s=%sはセクションの外にあるので読みません%s\n"},
      {text::kNotANumberFormat, "設定ファイルの[%s] %s=%sは数ではありません（%sとして読みます）\n"},
      {text::kNotOneOfFormat,
       "設定ファイルの[%s] %s=%sは%sでも%sでもありません（%sとして読みます）\n"},
      {text::kRepeatedFormat, "設定ファイルの%sは2つ目なので読みません\n"},
      {text::kCheckRepeatedRemedy, "1つ目にまとめて、2つ目を消してください"},
      {text::kNearestNameFormat, "（%sの書き間違いですか）"},
      {text::kBelongsInFormat, "（[%s]の行の下に書いてください）"},
      {text::kCheckNameRemedy, "綴りを直すか、その行を消してください"},
      {text::kCheckSectionRemedy, "その行を、項目の属するセクション（[Path]など）の行の下に移してください"},
      {text::kCheckNumberRemedy, "数字だけで書いてください"},
      {text::kCheckOneOfRemedyFormat, "%sか%sを書いてください"},
      {text::kCatchUpSkippedCaFile, "証明書ファイルを読めないため前週分を取得しません\n"},
      {text::kLogStartFormat, "%s 開始 引数: %s 週: %s"},
      {text::kLogNoArguments, "なし"},
      {text::kLogThisWeek, "今週"},
      {text::kLogPreviousWeek, "前週"},
      {text::kLogWrittenFormat, "%sページ %s行 %s"},
      {text::kLogNoData, "該当データがありません"},
      {text::kLogAnd, "、"},
      {text::kLogEndFormat, "%s 終了 終了コード: %s"},
      {text::kCheckRemedyFormat, "    → %s\n"},
      {text::kCheckProgramLabel, "プログラム"},
      {text::kCheckSettingsLabel, "設定ファイル"},
      {text::kCheckValueLabel, "設定の値"},
      {text::kCheckFolderLabel, "出力フォルダ"},
      {text::kCheckLogLabel, "実行ログ"},
      {text::kCheckCertificateLabel, "証明書"},
      {text::kCheckProxyLabel, "プロキシ"},
      {text::kCheckMarketsLabel, "市場"},
      {text::kCheckPeriodLabel, "期間"},
      {text::kCheckPacingLabel, "待ち時間"},
      {text::kCheckSiteHostLabel, "サイトの名前"},
      {text::kCheckProxyHostLabel, "プロキシの名前"},
      {text::kCheckConnectLabel, "接続"},
      {text::kCheckTunnelLabel, "プロキシ経由"},
      {text::kCheckPageLabel, "ページ"},
      {text::kCheckProgramFormat, "%s（%s）"},
      {text::kCheckSettingsFormat, "%s（%s）"},
      {text::kCheckUtf8WithMark, "UTF-8 BOM付き"},
      {text::kCheckSettingsMissingFormat, "%sが見つかりません"},
      {text::kCheckSettingsUnreadableFormat, "%sを読めません"},
      {text::kCheckFolderWritableFormat, "%s（書き込めます）"},
      {text::kCheckFolderMadeFormat, "%s（まだありませんが、作って書き込めます）"},
      {text::kCheckLogWritableFormat, "%s（追記できます）"},
      {text::kCheckNoLog, "なし（[Path] logが空です）"},
      {text::kCheckSystemRoots, "システムのルート証明書"},
      {text::kCheckSystemRootsUnreadable, "システムのルート証明書を読めません"},
      {text::kCheckProxyFormat, "%s（%s）"},
      {text::kCheckNoProxy, "なし（直接接続）"},
      {text::kCheckListSeparator, "、"},
      {text::kCheckPeriodFormat, "%s、前週の補完: %s"},
      {text::kCheckCatchUpOn, "する"},
      {text::kCheckCatchUpOff, "しない"},
      {text::kCheckPacingFormat, "SleepTime %sミリ秒、WaitTime1 %s秒、WaitTimes %s秒、timeout %s秒"},
      {text::kCheckAddressesFormat, "%s（アドレス%s件）"},
      {text::kCheckTunnelFormat, "%sへ"},
      {text::kCheckTlsFormat, "証明書を確認しました（%s）"},
      {text::kCheckFirstPageFormat, "%s 1ページ目"},
      {text::kCheckPageFormat, "%s、%s月%s日の週、%s行"},
      {text::kCheckPageNoDataFormat, "%s、該当データがありません"},
      {text::kCheckRefused, "接続失敗（接続できません）"},
      {text::kCheckNoAnswerFormat, "接続失敗（%s秒以内に応答がありません）"},
      {text::kCheckTunnelRefused, "接続失敗（プロキシがサイトへの中継を断りました）"},
      {text::kCheckTlsFailed, "接続失敗（TLSの接続を確立できません）"},
      {text::kCheckRequestFailed, "接続失敗（要求を送れません）"},
      {text::kCheckStatusFormat, "取得不能（サイトの応答: HTTP %s）"},
      {text::kCheckAnswerCut, "取得不能（ページが途中で切れました）"},
      {text::kCheckNotQuotePage, "取得不能（週足のページではありません）"},
      {text::kCheckPageTimeFormat, "取得不能（%s秒以内にページが届きません）"},
      {text::kCheckPlaceFormat, "%s　%s"},
      {text::kCheckNotTried, "確かめません"},
      {text::kCheckSettingsMissingRemedy, "プログラムと同じフォルダに置いてください（ないとすべての値が既定値になります）"},
      {text::kCheckSettingsMissingOwnRemedyFormat,
       "%sか、プログラムと同じフォルダに置いてください（ないとすべての値が既定値になります）"},
      {text::kCheckSettingsUnreadableRemedy, "ファイルの読み取りの権限と、ほかのプログラムが開いていないかを確かめてください"},
      {text::kCheckValueRemedy, "その値を書き直してください（日本語を含むときはUTF-8で保存してください）"},
      {text::kCheckFolderRemedy, "[Path] csvoutのフォルダ名と、このユーザーがそこに書き込めるかを確かめてください"},
      {text::kCheckLogRemedy, "[Path] logのファイル名と、このユーザーがそこに書き込めるかを確かめてください"},
      {text::kCheckCaFileRemedy, "[Site] cafileにPEM形式の証明書ファイルを指定するか、空にしてシステムの証明書を使ってください"},
      {text::kCheckSystemRootsRemedy, "システムのルート証明書を入れるか、[Site] cafileに証明書ファイルを指定してください"},
      {text::kCheckProxyRemedy, "プロキシをhttp://ホスト:ポートの形で指定するか、[Site] proxyをnoneにしてください"},
      {text::kCheckMarketsRemedy, "設定ファイルの[Market]で市場をonにするか、市場の文字（t s gなど）を付けて実行してください"},
      {text::kCheckHostRemedy, "名前の綴り（[Site] host、プロキシの指定）と、ネットワークにつながっているかを確かめてください"},
      {text::kCheckRefusedRemedy, "[Site] hostとport、ファイアウォールの設定を確かめてください"},
      {text::kCheckNoAnswerRemedy, "ネットワークとファイアウォールを確かめ、時間をおいてもう一度確かめてください"},
      {text::kCheckProxyAuthRemedy, "[Site] proxyにhttp://ユーザー名:パスワード@ホスト:ポートの形で正しいユーザー名とパスワードを書いてください"},
      {text::kCheckProxyRefusedRemedyFormat,
       "%sのホストとポートと、プロキシが動いているかを確かめてください"},
      {text::kCheckTunnelRemedy, "このサイトへの中継が許されているかを、プロキシの管理者に確かめてください"},
      {text::kCheckCertificateRemedy, "[Site] hostと[Site] cafileを確かめてください（社内のプロキシが通信を検査しているときは、その証明書をcafileに指定します）"},
      {text::kCheckTlsRemedy, "[Site] hostとportがHTTPSのサイトを指しているかを確かめてください"},
      {text::kCheckPageRemedy, "サイトが混んでいるか保守中かもしれません。時間をおいてもう一度確かめてください"},
      {text::kCheckLayoutRemedy, "サイトの表の形式が変わりました。新しい版のtarloxを入れてください"},
      {text::kCheckAllWell, "確認はすべて問題ありません\n"},
      {text::kCheckFailedCountFormat, "%s件の確認に問題があります\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, utf8ToShiftJis(c.readable)) << c.readable;
}

// The banner shows the version the packages are named after.
TEST(ConsoleTextsTest, TheBannerShowsTheBuildsVersion) {
  // The blanks on both sides make the whole version count: with 1.0 as the build's version, a
  // banner showing v1.04 would not match.
  EXPECT_NE(std::string(text::kBannerTitle).find(std::string(" v") + TARLOX_VERSION + " "),
            std::string::npos);
}

// The expected texts are single strings while the constants are stored in pieces, so the pieces
// are joined first. The std::string around the title is needed, as two character pointers cannot
// be added.
TEST(ConsoleTextsTest, BannerHelpAndHeadingAreTheOnesTheTestsExpect) {
  EXPECT_EQ(std::string(text::kBannerTitle) + text::kBannerSubtitle, bannerText());
  std::string help;
  // Nothing is put between the lines, so each must carry its own line break.
  for (const char* line : text::kHelpLines) help += line;
  EXPECT_EQ(help, helpText());
  EXPECT_EQ(text::kHeading, headingText());
}

TEST(ConsoleTextsTest, TheMarketTableShowsTheMarketsInTableOrder) {
  // The array has the table's size: a name too many does not compile, but a name too few leaves a
  // null pointer at the end. A market added to marketTable therefore needs its name here, at the
  // same index.
  const char* const names[kMarketCount] = {
      "全市場",       "プライム",   "スタンダード",      "グロース",
      "名証プレミア", "名証メイン", "スキャナ互換データ"};
  // Comparing by index catches two swapped rows, which a check of the names alone would pass; the
  // index in the message tells which row is off.
  for (int i = 0; i < kMarketCount; ++i) {
    EXPECT_EQ(marketTable[i].displayName, utf8ToShiftJis(names[i])) << i;
  }
}

}  // namespace
