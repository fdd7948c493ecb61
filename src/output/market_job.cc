#include "output/market_job.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "config/console_texts.h"
#include "output/csv_file.h"
#include "output/dat_file.h"
#include "output/staged_file.h"
#include "platform/platform.h"

namespace {

enum class FileKind { kCsv, kDat };

struct Job {
  PageSource& source;
  const char* outputFolder;  // ends with the path separator
  FileKind kind;
  int32_t fileSuffix;
  int32_t previousWeek;
  LocalDate today;
  const char* tag;  // kind of the job's temporary files
  int32_t weekMonth;
  int32_t weekDay;
  std::vector<QuoteRow> rows;
  StagedFile output;
  bool opened = false;
  char previousCode[kCodeSize] = "";
};

void reportCannotWrite(const std::string& name) {
  platform::consolePrintf(stdout, text::kCannotWriteFormat, name.c_str());
}

// Opens the output file for the week date that the fetch just left in the
// job and writes its first line. False, with the message printed, when the
// file cannot be created.
bool openOutput(Job& job) {
  int32_t fileYear = fileYearFor(job.today, job.weekMonth);
  std::string name =
      job.kind == FileKind::kCsv
          ? csvFileName(job.outputFolder, fileYear, job.weekMonth, job.weekDay, job.fileSuffix)
          : datFileName(job.outputFolder, fileYear, job.weekMonth, job.weekDay);
  if (openStagedFile(job.outputFolder, job.tag, name, &job.output) != 0) {
    reportCannotWrite(name);
    return false;
  }
  job.opened = true;
  if (job.kind == FileKind::kCsv) {
    writeCsvHeader(job.output.file);
  } else {
    writeDatDateLine(job.output.file, fileYear, job.weekMonth, job.weekDay);
  }
  return true;
}

// The same codes in the same order: a site that answers every page past
// the last with the last page again.
bool sameCodes(const std::vector<QuoteRow>& rows, size_t count,
               const std::vector<std::string>& codes) {
  if (count != codes.size()) return false;
  for (size_t i = 0; i < count; ++i) {
    if (codes[i] != rows[i].code) return false;
  }
  return true;
}

enum class PagesEnd { kEnded, kFailed };

// Fetches the pages of `siteCode` from page 1 until one yields no rows, or
// repeats the page before it, and writes their rows. The file is opened on
// the job's first page with rows, wherever that is. A page that cannot be
// had whole fails the market, as does a file that cannot be written (its
// message printed); nothing more is fetched then.
PagesEnd runPages(Job& job, int32_t siteCode) {
  std::vector<std::string> previousCodes;
  for (int32_t page = 1;; ++page) {
    // No market has that many pages: a site that never ends one.
    if (page >= kPageLimit) return PagesEnd::kFailed;
    int32_t rowCount = 0;
    int32_t result = job.source.fetchWeekPage(siteCode, page, job.previousWeek, &job.weekMonth,
                                              &job.weekDay, &rowCount, job.rows);
    if (result == -2) return PagesEnd::kFailed;
    if (rowCount <= 0) return PagesEnd::kEnded;
    size_t count = std::min(static_cast<size_t>(rowCount), job.rows.size());
    if (page > 1 && sameCodes(job.rows, count, previousCodes)) return PagesEnd::kEnded;
    if (!job.opened && !openOutput(job)) return PagesEnd::kFailed;
    previousCodes.clear();
    for (size_t i = 0; i < count; ++i) {
      previousCodes.emplace_back(job.rows[i].code);
      if (job.kind == FileKind::kCsv) {
        writeCsvRow(job.output.file, job.rows[i]);
      } else {
        writeDatRow(job.output.file, job.rows[i], job.previousCode);
      }
    }
    if (ferror(job.output.file)) {
      reportCannotWrite(job.output.finalName);
      discardStagedFile(&job.output);
      job.opened = false;
      return PagesEnd::kFailed;
    }
    platform::consoleWrite(stderr, text::kPageDone);
  }
}

}  // namespace

int32_t fileYearFor(const LocalDate& today, int32_t weekMonth) {
  return (today.month <= 6 && weekMonth >= 7) ? today.year - 1 : today.year;
}

int32_t runMarketJob(JobServices& services, const MarketEntry& market, int32_t previousWeek,
                     const char* outputFolder) {
  platform::consoleWrite(stderr, market.displayName);
  LocalDate today = services.today();

  // Temporary files of this market that a killed run left behind.
  const char tag[2] = {market.letter, '\0'};
  removeStaleStagedFiles(outputFolder, tag);

  std::unique_ptr<PageSource> source = services.openSource();
  // A source that is not ready would fail every fetch at once; say so, as
  // for one that could not be created, rather than end with an empty "end".
  if (source == nullptr || !source->ready()) {
    platform::consoleWrite(stdout, text::kConnectFailed);
    return -1;
  }

  Job job{*source,
          outputFolder,
          market.siteCode == kScannerSiteCode ? FileKind::kDat : FileKind::kCsv,
          market.fileSuffix,
          previousWeek,
          today,
          tag,
          today.month,
          today.day,
          {},
          {}};
  job.rows.reserve(kRowsPerPage);
  PagesEnd end;
  if (job.kind == FileKind::kCsv) {
    end = runPages(job, market.siteCode);
  } else {
    end = runPages(job, kScannerFirstSiteCode);
    if (end == PagesEnd::kEnded) end = runPages(job, kScannerSecondSiteCode);
  }

  // A market that did not arrive whole keeps last run's file: a short file
  // in its place would pass for the whole week.
  if (end == PagesEnd::kFailed && job.opened) {
    platform::consolePrintf(stdout, text::kNotUpdatedFormat, job.output.finalName.c_str());
    discardStagedFile(&job.output);
    job.opened = false;
  }
  platform::consoleWrite(stderr, text::kJobEnd);
  if (job.opened && commitStagedFile(&job.output) != 0) {
    reportCannotWrite(job.output.finalName);
    return -1;
  }
  return end == PagesEnd::kEnded ? 0 : -1;
}
