#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "net/local_site.h"
#include "net/quote_client.h"
#include "parse/week_page_parser.h"
#include "support/page_generator.h"

namespace {

// A whole answer that is no quote page is tried ten times, then given up.
std::string tenAttemptsGivenUp() {
  std::string waits = utf8ToShiftJis("50秒待機");
  for (int attempt = 2; attempt <= 9; ++attempt) waits += utf8ToShiftJis("5秒待機");
  return waits + utf8ToShiftJis("取得不能\n");
}

int allocations = 0;
int allocationsLeft = 1 << 30;

// Counts the answer buffers made, and fails once the allowance is used up.
char* countedAllocation(size_t bytes) {
  if (allocationsLeft <= 0) return nullptr;
  --allocationsLeft;
  ++allocations;
  return allocateAnswerBuffer(bytes);
}

// Every answer buffer made so far and the byte it was filled with, a byte
// of its own, so that a byte of a buffer shows where it came from.
struct MarkedBuffer {
  const char* start;
  char mark;
};
std::vector<MarkedBuffer> markedBuffers;

char* markedAllocation(size_t bytes) {
  char* buffer = countedAllocation(bytes);
  if (buffer == nullptr) return nullptr;
  const char mark = static_cast<char>(0xA0 + allocations);
  std::memset(buffer, mark, bytes);
  markedBuffers.push_back({buffer, mark});
  return buffer;
}

char markOf(const char* buffer) {
  for (const MarkedBuffer& marked : markedBuffers) {
    if (marked.start == buffer) return marked.mark;
  }
  ADD_FAILURE() << "not a buffer of markedAllocation";
  return '\0';
}

// How many of the `length` bytes at `bytes` differ from `mark`.
size_t bytesOtherThan(const char* bytes, size_t length, char mark) {
  size_t other = 0;
  for (size_t i = 0; i < length; ++i) other += bytes[i] != mark ? 1 : 0;
  return other;
}

class ReceiveAnswerTest : public testing::Test {
 protected:
  void SetUp() override {
    allocations = 0;
    allocationsLeft = 1 << 30;
    markedBuffers.clear();
  }

  // Fetches page 1 of market 11 from a site that answers `scenario`.
  int32_t fetchFrom(TestSite& site, QuoteClient& client) {
    std::vector<QuoteRow> rows;
    int32_t month = 1, day = 1, rowCount = 0;
    testing::internal::CaptureStdout();
    int32_t result = client.fetchWeekPage(11, 1, 0, &month, &day, &rowCount, rows);
    printed_ = testing::internal::GetCapturedStdout();
    (void)site;
    return result;
  }

  std::string printed_;
};

TEST_F(ReceiveAnswerTest, GrowsBothBuffersAndKeepsEveryByte) {
  const size_t length = 6666667;  // 1.5 times this reaches the 10,000,000 of the buffers
  SiteScenario scenario;
  scenario.answerBytes = static_cast<long long>(length);
  TestSite site(SiteContent{}, scenario);
  ASSERT_TRUE(startLocalSite(site));
  QuoteClient client(localSiteAs("localhost"), localPacing(), countedAllocation);
  client.sleeper = recordSleep;
  ASSERT_EQ(allocations, 2);

  EXPECT_EQ(fetchFrom(site, client), kFetchGaveUp);  // no page markers in it
  EXPECT_EQ(client.bufferCapacity, 15000000);
  EXPECT_EQ(allocations, 4);
  ASSERT_EQ(client.receivedLength, static_cast<int32_t>(length));
  const std::string answer = sizedAnswer(length);
  EXPECT_EQ(std::memcmp(client.rawBuffer, answer.data(), length), 0);
  EXPECT_EQ(client.rawBuffer[length], '\0');

  // The grown size stays: the same answer again needs no allocation.
  EXPECT_EQ(fetchFrom(site, client), kFetchGaveUp);
  EXPECT_EQ(client.bufferCapacity, 15000000);
  EXPECT_EQ(allocations, 4);
  EXPECT_EQ(printed_, tenAttemptsGivenUp());
}  // the teardown frees the grown buffers (leak checker of the sanitized build)

// Growing copies the bytes received so far and nothing after them: past the
// answer and its NUL, both grown buffers still hold what they were filled
// with when made, not the old buffers' bytes.
TEST_F(ReceiveAnswerTest, GrowthCopiesOnlyTheReceivedBytes) {
  const size_t length = 8 * 1024 * 1024;  // growth comes mid-answer
  SiteScenario scenario;
  scenario.answerBytes = static_cast<long long>(length);
  TestSite site(SiteContent{}, scenario);
  ASSERT_TRUE(startLocalSite(site));
  QuoteClient client(localSiteAs("localhost"), localPacing(), markedAllocation);
  client.sleeper = recordSleep;

  EXPECT_EQ(fetchFrom(site, client), kFetchGaveUp);  // no page markers in it
  ASSERT_EQ(allocations, 4);
  ASSERT_EQ(client.receivedLength, static_cast<int32_t>(length));
  const size_t capacity = static_cast<size_t>(client.bufferCapacity);
  ASSERT_GT(capacity, static_cast<size_t>(kInitialBufferCapacity));
  const std::string answer = sizedAnswer(length);
  EXPECT_EQ(std::memcmp(client.rawBuffer, answer.data(), length), 0);
  EXPECT_EQ(client.rawBuffer[length], '\0');
  EXPECT_EQ(bytesOtherThan(client.rawBuffer + length + 1, capacity - length - 1,
                           markOf(client.rawBuffer)),
            0u);
  // Without a length or the page's end the answer is not whole, so it is
  // never converted: the text buffer holds only what it was made with.
  EXPECT_EQ(bytesOtherThan(client.textBuffer, capacity, markOf(client.textBuffer)), 0u);
}

TEST_F(ReceiveAnswerTest, AnAnswerJustBelowTheLimitNeedsNoAllocation) {
  SiteScenario scenario;
  scenario.answerBytes = 6666666;
  TestSite site(SiteContent{}, scenario);
  ASSERT_TRUE(startLocalSite(site));
  QuoteClient client(localSiteAs("localhost"), localPacing(), countedAllocation);
  client.sleeper = recordSleep;
  fetchFrom(site, client);
  EXPECT_EQ(client.receivedLength, 6666666);
  EXPECT_EQ(client.bufferCapacity, 10000000);
  EXPECT_EQ(allocations, 2);
}

TEST_F(ReceiveAnswerTest, WhenMemoryRunsOutTheAttemptFailsAndKeepsWhatArrived) {
  const size_t length = 6666667;
  SiteScenario scenario;
  scenario.answerBytes = static_cast<long long>(length);
  TestSite site(SiteContent{}, scenario);
  ASSERT_TRUE(startLocalSite(site));
  allocationsLeft = 3;  // the two buffers of the client, then one of the next pair
  QuoteClient client(localSiteAs("localhost"), localPacing(), countedAllocation);
  client.sleeper = recordSleep;

  // No attempt can hold the answer whole: each one fails, and the download
  // gives up.
  EXPECT_EQ(fetchFrom(site, client), -2);
  EXPECT_EQ(client.bufferCapacity, 10000000);
  int32_t kept = client.receivedLength;
  // The read that needed more room was dropped; every byte before it stays.
  EXPECT_LT(kept, static_cast<int32_t>(length));
  EXPECT_GE(kept, static_cast<int32_t>(length) - 65536);
  const std::string answer = sizedAnswer(length);
  EXPECT_EQ(std::memcmp(client.rawBuffer, answer.data(), static_cast<size_t>(kept)), 0);
  EXPECT_EQ(client.rawBuffer[kept], '\0');
  EXPECT_EQ(printed_, tenAttemptsGivenUp());
}

TEST_F(ReceiveAnswerTest, AnAnswerCutMidPageNeverYieldsRows) {
  SiteContent content;
  content.paddingBytes = 0;
  SiteScenario scenario;
  scenario.dropAfterBytes = 20000;  // every answer, without the TLS close
  TestSite site(content, scenario);
  ASSERT_TRUE(startLocalSite(site));
  QuoteClient client(localSiteAs("localhost"), localPacing());
  client.sleeper = recordSleep;

  std::vector<QuoteRow> rows;
  int32_t month = 1, day = 1, rowCount = 0;
  testing::internal::CaptureStdout();
  int32_t result = client.fetchWeekPage(11, 1, 0, &month, &day, &rowCount, rows);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, -2);
  EXPECT_EQ(rowCount, 0);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(site.connections(), 10);
  // What arrived was read to the cut, and no further.
  const std::string arrived = siteAnswer(content, site.requests().at(0)).substr(0, 20000);
  ASSERT_EQ(client.receivedLength, 20000);
  EXPECT_EQ(std::string(client.rawBuffer, 20000), arrived);
}

size_t largestAllocation = 0;

char* measuredAllocation(size_t bytes) {
  largestAllocation = std::max(largestAllocation, bytes);
  return countedAllocation(bytes);
}

// An answer that never ends is cut at the size limit, far above any page:
// no buffer grows past it, the grown ones are given back, and the next
// attempt brings the page.
TEST_F(ReceiveAnswerTest, AnEndlessAnswerStopsAtTheSizeLimitAndGivesItsBuffersBack) {
  SiteScenario scenario;
  scenario.faults.push_back(pageFault(1, FaultKind::kEndless));
  TestSite site(SiteContent{}, scenario);
  ASSERT_TRUE(startLocalSite(site));
  largestAllocation = 0;
  QuoteSite quoteSite = localSiteAs("localhost");
  quoteSite.timeoutMs = 120000;  // the limit, not the time, must end it
  QuoteClient client(quoteSite, localPacing(), measuredAllocation);
  client.sleeper = recordSleep;

  EXPECT_EQ(fetchFrom(site, client), kFetchRows);
  EXPECT_EQ(printed_, utf8ToShiftJis("50秒待機"));
  EXPECT_EQ(site.connections(), 2);
  EXPECT_GT(allocations, 4);  // the buffers did grow on the way to the limit
  EXPECT_LE(largestAllocation, static_cast<size_t>(kAnswerSizeLimit) + 1);
  EXPECT_EQ(client.bufferCapacity, kInitialBufferCapacity);
}

}  // namespace
