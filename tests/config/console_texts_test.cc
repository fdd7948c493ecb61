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
      {text::kNotUpdatedFormat, "取得失敗のため%sを更新しません\n"},
      {text::kLayoutUnknown, "表の形式が読めません\n"},
      {text::kProxyAuthFailed, "プロキシ認証失敗\n"},
      {text::kProxyUnusableFormat, "%sの値が使えません\n"},
      {text::kSystemProxyUnusable, "Windowsのプロキシ設定が使えません\n"},
      {text::kNotWeekBefore, "サイトがまだ前週を表示していません\n"},
      {text::kNotAFileFormat, "%sは通常のファイルではありません\n"},
      {text::kCannotReadFormat, "%sを読めません\n"},
      {text::kCatchUpSkipped, "接続できないため前週分を取得しません\n"},
      {text::kLogStartFormat, "%s 開始 引数: %s 週: %s"},
      {text::kLogNoArguments, "なし"},
      {text::kLogThisWeek, "今週"},
      {text::kLogPreviousWeek, "前週"},
      {text::kLogWrittenFormat, "%sページ %s行 %s"},
      {text::kLogNoData, "該当データがありません"},
      {text::kLogAnd, "、"},
      {text::kLogEndFormat, "%s 終了 終了コード: %s"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, utf8ToShiftJis(c.readable)) << c.readable;
}

// The banner shows the version the packages are named after.
TEST(ConsoleTextsTest, TheBannerShowsTheBuildsVersion) {
  EXPECT_NE(std::string(text::kBannerTitle).find(std::string(" v") + TARLOX_VERSION + " "),
            std::string::npos);
}

TEST(ConsoleTextsTest, BannerHelpAndHeadingAreTheOnesTheTestsExpect) {
  EXPECT_EQ(std::string(text::kBannerTitle) + text::kBannerSubtitle, bannerText());
  std::string help;
  for (const char* line : text::kHelpLines) help += line;
  EXPECT_EQ(help, helpText());
  EXPECT_EQ(text::kHeading, headingText());
}

TEST(ConsoleTextsTest, TheMarketTableShowsTheMarketsInTableOrder) {
  const char* const names[kMarketCount] = {
      "全市場",       "プライム",   "スタンダード",      "グロース",
      "名証プレミア", "名証メイン", "スキャナ互換データ"};
  for (int i = 0; i < kMarketCount; ++i) {
    EXPECT_EQ(marketTable[i].displayName, utf8ToShiftJis(names[i])) << i;
  }
}

}  // namespace
