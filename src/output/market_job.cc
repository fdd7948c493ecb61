#include "output/market_job.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/market_table.h"
#include "app/settings.h"
#include "output/csv_file.h"
#include "output/dat_file.h"
#include "output/staged_file.h"
#include "platform/platform.h"

namespace {

// "%sに書き込めません\n"; the file name goes in as an argument.
constexpr char kCannotWriteFormat[] =
    "%s"
    "\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1"  // に書き込めません
    "\n";
constexpr char kConnectionFailed[] = "\x90\xDA\x91\xB1\x8E\xB8\x94\x73\n";  // 接続失敗

enum class FileKind { kCsv, kDat };

struct Job {
  const JobServices& services;
  void* source;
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
  platform::consolePrintf(stdout, kCannotWriteFormat, name.c_str());
}

// Opens the output file for the week date that the fetch just left in the
// job and writes its first line. False, with the message printed, when the
// file cannot be created.
bool openOutput(Job& job) {
  int32_t fileYear = fileYearFor(job.today, job.weekMonth);
  std::string name =
      job.kind == FileKind::kCsv
          ? csvFileName(settings.outputFolder, fileYear, job.weekMonth, job.weekDay, job.fileSuffix)
          : datFileName(settings.outputFolder, fileYear, job.weekMonth, job.weekDay);
  if (openStagedFile(settings.outputFolder, job.tag, name, &job.output) != 0) {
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

// Fetches the pages of `siteCode` from page 1 until one yields no rows and
// writes their rows. The file is opened on the job's first page with rows,
// wherever that is. False when the file cannot be written, after which the
// job fetches nothing more.
bool runPages(Job& job, int32_t siteCode) {
  for (int32_t page = 1;; ++page) {
    int32_t rowCount = 0;
    job.services.fetch(job.source, siteCode, page, job.previousWeek, &job.weekMonth, &job.weekDay,
                       &rowCount, job.rows);
    if (rowCount <= 0) return true;
    if (!job.opened && !openOutput(job)) return false;
    size_t count = std::min(static_cast<size_t>(rowCount), job.rows.size());
    for (size_t i = 0; i < count; ++i) {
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
      return false;
    }
    platform::consoleWrite(stderr, ".");
  }
}

}  // namespace

int32_t fileYearFor(const LocalDate& today, int32_t weekMonth) {
  return (today.month <= 6 && weekMonth >= 7) ? today.year - 1 : today.year;
}

void runMarketJobWith(const JobServices& services, int32_t marketIndex, int32_t siteCode,
                      int32_t fileSuffix, int32_t previousWeek) {
  if (marketIndex < 0 || marketIndex >= kMarketCount) return;
  const MarketEntry& market = marketTable[marketIndex];
  platform::consoleWrite(stderr, market.displayName);
  LocalDate today = services.today(services.context);

  // Temporary files of this market that a killed run left behind.
  const char tag[2] = {market.letter, '\0'};
  removeStaleStagedFiles(settings.outputFolder, tag);

  void* source = services.openSource(services.context, settings.siteHost);
  if (source == nullptr) {
    platform::consoleWrite(stdout, kConnectionFailed);
    return;
  }
  if (services.sourceReady(source) == 0) {
    // Every fetch would fail at once; say so, as for a client that could
    // not be created, rather than end with an empty "end".
    platform::consoleWrite(stdout, kConnectionFailed);
    services.closeSource(source);
    return;
  }

  Job job{services,
          source,
          siteCode == kScannerSiteCode ? FileKind::kDat : FileKind::kCsv,
          fileSuffix,
          previousWeek,
          today,
          tag,
          today.month,
          today.day,
          {},
          {}};
  job.rows.reserve(kRowsPerPage);
  if (job.kind == FileKind::kCsv) {
    runPages(job, siteCode);
  } else if (runPages(job, kScannerFirstSiteCode)) {
    runPages(job, kScannerSecondSiteCode);
  }

  platform::consoleWrite(stderr, "end\n");
  if (job.opened && commitStagedFile(&job.output) != 0) reportCannotWrite(job.output.finalName);
  services.closeSource(source);
}
