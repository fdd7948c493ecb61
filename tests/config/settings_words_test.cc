#include "config/settings_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "support/page_generator.h"
#include "support/temp_dir.h"

namespace {

// The notices of `contents` read as a settings file, in UTF-8.
std::vector<std::string> noticesOf(const std::string& contents, std::vector<std::string>* remedies = nullptr) {
  TempDir dir;
  resetSettings();
  dir.write("tarlox.ini", contents);
  loadSettings(dir.file("tarlox.ini").c_str(), "/opt/tarlox/");
  std::vector<std::string> texts;
  for (const SettingsNotice& notice : settingsNotices) {
    texts.push_back(shiftJisToUtf8(notice.text));
    if (remedies != nullptr) remedies->push_back(shiftJisToUtf8(notice.remedy));
  }
  return texts;
}

// Each kind of slip, one line each in the file's order, naming section, key
// and value as written and what the run made of the value.
TEST(SettingsWordsTest, EachSlipIsSaidOnce) {
  struct Case {
    const char* file;
    std::vector<std::string> notices;
  } cases[] = {
      {"[Path]\ncsvotu=/srv/q\n",
       {"設定ファイルの[Path] csvotu=/srv/qは知らない項目なので読みません（csvoutの書き間違いですか）"}},
      {"[Site]\nhots=quotes.example.net\n",
       {"設定ファイルの[Site] hots=quotes.example.netは知らない項目なので読みません（hostの書き間違いですか）"}},
      // A key of another section is named with its section.
      {"[Path]\nTimeout=5\n",
       {"設定ファイルの[Path] Timeout=5は知らない項目なので読みません（[Site] timeoutの書き間違いですか）"}},
      {"[Market]\nverbose=on\n", {"設定ファイルの[Market] verbose=onは知らない項目なので読みません"}},
      {"[Sites]\nhost=a.example\n[Foo]\n",
       {"設定ファイルの[Sites]は知らないセクションなので読みません（[Site]の書き間違いですか）",
        "設定ファイルの[Foo]は知らないセクションなので読みません"}},
      {"csvout=/srv/q\nprime = on\n[Path]\n",
       {"設定ファイルのcsvout=/srv/qはセクションの外にあるので読みません（[Path]の行の下に書いてください）",
        "設定ファイルのprime=onはセクションの外にあるので読みません（[Market]の行の下に書いてください）"}},
      {"[Site]\ntimeout=6O\n",
       {"設定ファイルの[Site] timeout=6Oは数ではありません（6として読みます）"}},
      {"[Control]\nSleepTime=1e3\nWaitTime1=5s\nWaitTimes=\n",
       {"設定ファイルの[Control] SleepTime=1e3は数ではありません（1として読みます）",
        "設定ファイルの[Control] WaitTime1=5sは数ではありません（50として読みます）"}},
      {"[Site]\nport=44x3\n", {"設定ファイルの[Site] port=44x3は数ではありません（44として読みます）"}},
      {"[Site]\nport=x\n", {"設定ファイルの[Site] port=xは数ではありません（443として読みます）"}},
      {"[Market]\nprime=yes\nwdat=online\nstandard=\n",
       {"設定ファイルの[Market] prime=yesはonでもoffでもありません（offとして読みます）",
        "設定ファイルの[Market] wdat=onlineはonでもoffでもありません（onとして読みます）"}},
      {"[Config]\nperiod=Last\ncatchup=1\n",
       {"設定ファイルの[Config] period=Lastはthisでもlastでもありません（thisとして読みます）",
        "設定ファイルの[Config] catchup=1はonでもoffでもありません（offとして読みます）"}},
      // The reader passes over a second section or key of a name.
      {"[Market]\nprime=on\nPRIME=yes\n[Path]\n[market]\nwdat=yes\n[Foo]\n[foo]\n",
       {"設定ファイルの[Market] PRIME=yesは2つ目なので読みません",
        "設定ファイルの[market]は2つ目なので読みません",
        "設定ファイルの[Foo]は知らないセクションなので読みません"}},
      // A password in a value is never shown.
      {"[Site]\nproxi=http://yamada:p@ss@proxy.example:8080\n",
       {"設定ファイルの[Site] proxi=http://***@proxy.example:8080は知らない項目なので読みません（proxyの書き間違いですか）"}},
      // Control characters come out as '?'.
      {"[Path]\nlgo=a\x1b[2Jb\n",
       {"設定ファイルの[Path] lgo=a?[2Jbは知らない項目なので読みません（logの書き間違いですか）"}},
  };
  for (const Case& c : cases) EXPECT_EQ(noticesOf(c.file), c.notices) << c.file;
}

// What the reader takes without a word stays without one: every known key
// in any case, numbers as the reader takes them whole, on and off in any
// case, empty values, comments, quotes, a second section or key of a name
// (which the reader passes over), growth for grouth, and no file at all.
TEST(SettingsWordsTest, WhatIsUnderstoodIsNotSaid) {
  for (const char* file : {
           "",
           "; comment\n[PATH]\nCSVOUT=/srv/q\nlog=\n[config]\nperiod=LAST\ncatchup=ON\n"
           "[Control]\nsleeptime= 10 \nWaitTime1=+60\nWaitTimes=0x1F\n[Market]\nall=Off\n"
           "growth=on\nprime=\"on\"\n[Site]\nhost=h\nport=\ncafile=\ntimeout=-1\nproxy=none\n",
           "[Config]\nperiod=This\n[Market]\ngrouth=on\ngrowth=off\n",
           "[Site]\nnot a key line\n",
       }) {
    EXPECT_EQ(noticesOf(file), std::vector<std::string>{}) << file;
  }
  resetSettings();
  loadSettings("/nonexistent/tarlox.ini", "/opt/tarlox/");
  EXPECT_TRUE(settingsNotices.empty());
}

// The set-up check's words for each: what to do.
TEST(SettingsWordsTest, EachKindHasItsRemedy) {
  std::vector<std::string> remedies;
  noticesOf("x=1\n[Sites]\n[Path]\ncsvotu=a\n[Site]\ntimeout=6O\n[Market]\nprime=yes\n[Config]\nperiod=prev\n"
            "[Path]\n",
            &remedies);
  EXPECT_EQ(remedies, (std::vector<std::string>{
                          "その行を、項目の属するセクション（[Path]など）の行の下に移してください",
                          "綴りを直すか、その行を消してください",
                          "綴りを直すか、その行を消してください",
                          "数字だけで書いてください",
                          "onかoffを書いてください",
                          "thisかlastを書いてください",
                          "1つ目にまとめて、2つ目を消してください",
                      }));
}

// A UTF-8 file's names and values come out in Shift_JIS.
TEST(SettingsWordsTest, AUnicodeFilesValueIsShownInShiftJis) {
  EXPECT_EQ(noticesOf("[Path]\n出力=株価\n"),
            std::vector<std::string>{"設定ファイルの[Path] 出力=株価は知らない項目なので読みません"});
}

TEST(SettingsWordsTest, TheNearestNameIsASlipOfTheHandAway) {
  const std::vector<std::string> known = {"csvout", "log", "host", "timeout", "all"};
  EXPECT_EQ(nearestName("csvotu", known), "csvout");
  EXPECT_EQ(nearestName("HOTS", known), "host");
  EXPECT_EQ(nearestName("lg", known), "log");
  EXPECT_EQ(nearestName("foo", known), "");
  EXPECT_EQ(nearestName("timeot", known), "timeout");
  EXPECT_EQ(nearestName("tmeot", known), "timeout");
  EXPECT_EQ(nearestName("verbose", known), "");
}

TEST(SettingsWordsTest, CredentialsAreHidden) {
  EXPECT_EQ(withoutCredentials("http://u:p@h:1"), "http://***@h:1");
  EXPECT_EQ(withoutCredentials("u:p@h"), "***@h");
  EXPECT_EQ(withoutCredentials("http://h:1"), "http://h:1");
  EXPECT_EQ(withoutCredentials("a:b@c@d"), "***@d");
}

}  // namespace
