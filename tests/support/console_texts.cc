/*
 * Each text is written here as UTF-8 and converted by utf8ToShiftJis on every call, so tests
 * compare it with the program's output byte for byte, where every space and line break counts.
 */
#include "support/console_texts.h"

#include "support/page_generator.h"

std::string bannerText() {
  return utf8ToShiftJis("Tarlox v1.04 (c) 2026 the tarlox developers\nLorvi週足データ取得ソフト\n");
}

std::string helpText() {
  return utf8ToShiftJis(
      "使用方法：Tarlox [option1] [option2] ...\n\n"
      "optionは下記を複数指定可能\n"
      "　p : 前週分\n"
      "　a : 全市場\n"
      "　t : プライム   s : スタンダード\n"
      "　g : グロース\n"
      "　n : 名証プレミア   m : 名証メイン\n"
      "　w : スキャナ互換データ\n"
      "　市場指定なし : 設定ファイル[Market]の市場\n"
      "　/check --check : 設定の確認（取得はしません）\n"
      "　? /? -h --help : この使い方（ほかの引数なしで）\n"
      "　--version -V /version : 版の表示\n");
}

std::string headingText() { return utf8ToShiftJis("日経株式週間高低取得\n\n"); }
