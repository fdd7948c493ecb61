// Writes that fail partway, as on a disk that fills up, made real by a
// limit on the size of every file the process writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/market_table.h"
#include "output/market_job.h"
#include "output/staged_file.h"
#include "support/page_generator.h"
#include "support/temp_dir.h"

namespace {

// While it lives, no file may grow past `bytes`: a write beyond fails with
// EFBIG instead of raising SIGXFSZ, as a write to a full disk fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    savedSignal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, savedSignal_);
  }

 private:
  rlimit saved_{};
  sighandler_t savedSignal_;
};

// Pages of 80 rows each, with codes of their own.
class ThreePages : public JobServices {
 public:
  struct Source : PageSource {
    explicit Source(std::vector<int32_t>& pagesAsked) : asked(pagesAsked) {}
    bool ready() const override { return true; }
    int32_t fetchWeekPage(int32_t, int32_t page, int32_t, int32_t* month, int32_t* day,
                          int32_t* rowCount, std::vector<QuoteRow>& rows) override {
      asked.push_back(page);
      rows.clear();
      *rowCount = 0;
      if (page > 3) return -1;
      for (int i = 0; i < 80; ++i) {
        QuoteRow row{};
        std::snprintf(row.code, sizeof row.code, "%d", page * 1000 + i);
        std::snprintf(row.name, sizeof row.name, "Stock %d", i);
        row.close = 1234.5;
        rows.push_back(row);
      }
      *month = 6;
      *day = 13;
      *rowCount = static_cast<int32_t>(rows.size());
      return 0;
    }
    void waitBeforeRetry() override {}
    std::vector<int32_t>& asked;
  };
  LocalDate today() override { return {2025, 6, 14}; }
  std::unique_ptr<PageSource> openSource() override { return std::make_unique<Source>(asked); }
  std::vector<int32_t> asked;
};

TEST(MarketJobWriteErrorTest, AWriteThatFailsOnPage2StopsTheJobAndKeepsTheOldFile) {
  TempDir dir;
  const std::string old = "last week's complete file\r\n";
  dir.write("20250613t.csv", old);
  const std::string folder = dir.path() + "/";
  ThreePages site;

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int32_t result;
  {
    // Page 1 (about 4 KB with its header) stays in the stream's buffer;
    // the buffer's first write, during page 2, runs into the limit.
    FileSizeLimit limit(2000);
    result = runMarketJob(site, marketTable[1], 0, folder.c_str());
  }
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(result, -1);
  EXPECT_EQ(site.asked, (std::vector<int32_t>{1, 2})) << "page 3 was asked for after the failure";
  EXPECT_EQ(out, dir.file("20250613t.csv") + utf8ToShiftJis("に書き込めません（その他のエラーです）\n"))
      << "the failure must be reported exactly once";
  EXPECT_EQ(err, utf8ToShiftJis("プライム.end\n"));
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"20250613t.csv"})
      << "a temporary file was left";
  EXPECT_EQ(dir.read("20250613t.csv"), old);
}

// A stream that recorded an error has lost bytes, even when nothing is left
// for the final flush to fail on.
TEST(MarketJobWriteErrorTest, CommitRefusesAStreamThatRecordedAnError) {
  TempDir dir;
  dir.write("out.csv", "old");
  StagedFile staged;
  ASSERT_EQ(openStagedFile((dir.path() + "/").c_str(), "t", dir.file("out.csv"), &staged), 0);
  {
    FileSizeLimit limit(4);
    EXPECT_EQ(std::fwrite("0123456789", 1, 10, staged.file), 10u);  // buffered
    EXPECT_NE(std::fflush(staged.file), 0);
  }
  ASSERT_TRUE(std::ferror(staged.file));
  // The limit is gone: the final flush of what is still buffered succeeds.

  EXPECT_EQ(commitStagedFile(&staged), -1);

  EXPECT_EQ(dir.read("out.csv"), "old");
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"out.csv"}) << "the temporary file was left";
}

}  // namespace
