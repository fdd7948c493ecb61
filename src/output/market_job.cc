#include "output/market_job.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "config/console_texts.h"
#include "output/csv_file.h"
#include "output/dat_file.h"
#include "output/failure_reason.h"
#include "output/older_file.h"
#include "output/staged_file.h"
#include "output/week_file_state.h"
#include "platform/platform.h"

namespace {

enum class FileKind { kCsv, kDat };

struct Job {
  PageSource& source;
  const char* outputFolder;  // ends with the path separator
  FileKind kind;
  int32_t fileSuffix;
  int32_t previousWeek;
  bool catchUp;  // a week's file already there ends the job
  LocalDate today;
  // A catch-up's week must end before this day: the Monday of the week the
  // current job fetched.
  LocalDate catchUpBefore;
  const char* tag;  // kind of the job's temporary files
  std::vector<QuoteRow> rows;
  StagedFile output;
  bool opened = false;
  char previousCode[kCodeSize] = "";
  // The week of the job's first quote page; 0/0 when that page states none.
  bool weekKnown = false;
  int32_t weekMonth = 0;
  int32_t weekDay = 0;
  MarketOutcome outcome{};
};

// Why the source failed, as it knows it; `otherwise` when it knows no
// reason of its own.
MarketFailure failureOf(const PageSource& source, MarketFailure otherwise) {
  switch (source.failure()) {
    case SourceFailure::kCertificateRejected:
      return MarketFailure::kCertificateRejected;
    case SourceFailure::kHostNotFound:
      return MarketFailure::kHostNotFound;
    case SourceFailure::kProxyAuthFailed:
      return MarketFailure::kProxyAuthFailed;
    case SourceFailure::kUnreachable:
      return MarketFailure::kUnreachable;
    case SourceFailure::kCaFileUnreadable:
      return MarketFailure::kCaFileUnreadable;
    case SourceFailure::kProxyUnreachable:
      return MarketFailure::kProxyUnreachable;
    case SourceFailure::kProxyRefused:
      return MarketFailure::kProxyRefused;
    case SourceFailure::kNone:
      break;
  }
  return otherwise;
}

// Records why the job failed, with the file it concerns; the reason is said
// once the job has stopped (sayFailure).
void failWith(Job& job, MarketFailure failure, const std::string& fileName = "") {
  job.outcome.failure = failure;
  job.outcome.fileName = fileName;
}

// Records why the source failed, with what it names.
void failWithSource(MarketOutcome& outcome, const PageSource& source, MarketFailure otherwise) {
  outcome.failure = failureOf(source, otherwise);
  SourceFailurePlace place = source.failurePlace();
  if (outcome.failure == MarketFailure::kCaFileUnreadable ||
      outcome.failure == MarketFailure::kProxyAuthFailed ||
      outcome.failure == MarketFailure::kProxyUnreachable ||
      outcome.failure == MarketFailure::kProxyRefused) {
    outcome.detail = place.place;
    outcome.detailOrigin = place.origin;
  }
}

// Says why the market failed, on standard output, before what became of its
// file and its "end". The client has said 取得不能 itself, after its last
// attempt; through a proxy the proxy that failed is named after it.
void sayFailure(const MarketOutcome& outcome) {
  if (outcome.failure == MarketFailure::kGaveUp || outcome.failure == MarketFailure::kUnreachable) {
    return;
  }
  platform::ConsoleText reason = failureReason(outcome);
  reason += "\n";
  platform::consoleWrite(stdout, reason);
}

enum class OpenResult { kOpened, kFailed, kAlreadyThere };

// For a catch-up: whether the week's file `name` holds the week already,
// may be fetched into, or is in the way (kFailed).
OpenResult checkWeekFile(Job& job, const std::string& name) {
  switch (weekFileState(name)) {
    case WeekFileState::kWhole:
      job.outcome.alreadyThere = true;
      job.outcome.fileName = name;
      return OpenResult::kAlreadyThere;
    case WeekFileState::kMissing:
    case WeekFileState::kNoFirstLine:
      return OpenResult::kOpened;
    case WeekFileState::kNotAFile:
      // Not the run's to replace: a folder or a FIFO is someone's own.
      failWith(job, MarketFailure::kNotAFile, name);
      return OpenResult::kFailed;
    case WeekFileState::kUnreadable:
      // It may hold the week; renaming over it would lose what it holds.
      failWith(job, MarketFailure::kCannotRead, name);
      return OpenResult::kFailed;
  }
  return OpenResult::kFailed;
}

// Opens the output file, named for the job's week (today's date when its
// pages state none), and writes its first line. kFailed when the file
// cannot be created; kAlreadyThere, for a catch-up,
// when the week's file is there already and is to be left as it is.
OpenResult openOutput(Job& job) {
  int32_t month = job.weekMonth != 0 ? job.weekMonth : job.today.month;
  int32_t day = job.weekMonth != 0 ? job.weekDay : job.today.day;
  int32_t fileYear = fileYearFor(job.today, month);
  std::string name = job.kind == FileKind::kCsv
                         ? csvFileName(job.outputFolder, fileYear, month, day, job.fileSuffix)
                         : datFileName(job.outputFolder, fileYear, month, day);
  if (job.catchUp) {
    OpenResult state = checkWeekFile(job, name);
    if (state != OpenResult::kOpened) return state;
  }
  if (openStagedFile(job.outputFolder, job.tag, name, &job.output) != 0) {
    failWith(job, MarketFailure::kCannotWrite, name);
    job.outcome.writeCause = job.output.failureCause;
    return OpenResult::kFailed;
  }
  job.opened = true;
  if (job.kind == FileKind::kCsv) {
    writeCsvHeader(job.output.file);
  } else {
    writeDatDateLine(job.output.file, fileYear, month, day);
  }
  return OpenResult::kOpened;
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

enum class PagesEnd { kEnded, kFailed, kWeekChanged, kAlreadyThere };

// The job's week is the one its first quote page states (0/0: none).
void learnWeek(Job& job, int32_t month, int32_t day) {
  job.weekKnown = true;
  job.weekMonth = month;
  job.weekDay = day;
}

// Whether a catch-up's first quote page, of the week ending `month`/`day`
// (0/0: it states none), is of a week before the current job's.
bool isWeekBefore(const Job& job, int32_t month, int32_t day) {
  if (month == 0) return false;
  LocalDate weekEnd{fileYearFor(job.today, month), month, day};
  return dayNumber(weekEnd) < dayNumber(job.catchUpBefore);
}

// Fetches the pages of `siteCode` from page 1 until one yields no rows, or
// repeats the page before it again when asked for a second time, and
// writes their rows. The file is opened on the job's first page with rows,
// wherever that is. A page that cannot be had whole fails the market, as
// does a first page whose table cannot be read or a file that cannot be
// written (their messages printed); nothing more is fetched then. A page of
// another week than the job's first quote page stops the pages at once.
PagesEnd runPages(Job& job, int32_t siteCode) {
  std::vector<std::string> previousCodes;
  bool repeatSeen = false;
  // An empty page right after a full one may be a busy site's hiccup as
  // much as the market's end (a market of exactly so many pages): it is
  // asked for once more. After a shorter page the market is plainly over.
  bool lastPageFull = false;
  bool emptyAskedAgain = false;
  auto askAgainForEmptyPage = [&] {
    if (!lastPageFull || emptyAskedAgain) return false;
    emptyAskedAgain = true;
    job.source.waitBeforeRetry();
    return true;
  };
  // No market has that many pages: a site that never ends one.
  for (int32_t page = 1; page < kPageLimit;) {
    int32_t month = 0;
    int32_t day = 0;
    int32_t rowCount = 0;
    int32_t result = job.source.fetchWeekPage(siteCode, page, job.previousWeek, &month, &day,
                                              &rowCount, job.rows);
    if (result == kFetchGaveUp) {
      failWithSource(job.outcome, job.source, MarketFailure::kGaveUp);
      return PagesEnd::kFailed;
    }
    // The no-data page has no week heading, so it has no week to compare.
    if (result == kFetchNoData) {
      if (askAgainForEmptyPage()) continue;
      return PagesEnd::kEnded;
    }
    // A quote page that starts a market with no row read is a table the
    // parser no longer understands, not an empty market.
    if (rowCount <= 0 && page == 1) {
      // Its heading still names the week, should a catch-up follow.
      if (!job.weekKnown) learnWeek(job, month, day);
      failWith(job, MarketFailure::kLayoutUnknown);
      return PagesEnd::kFailed;
    }
    if (!job.weekKnown) {
      // A site that has not moved its weeks on shows the current week (or,
      // mid-catch-up, moves into it) as the week before: taking it would
      // pass the current week's file off as the missed one.
      if (job.catchUp && !isWeekBefore(job, month, day)) {
        failWith(job, MarketFailure::kNotWeekBefore);
        return PagesEnd::kFailed;
      }
      learnWeek(job, month, day);
    } else if (month != job.weekMonth || day != job.weekDay) {
      return PagesEnd::kWeekChanged;
    }
    if (rowCount <= 0) {
      if (askAgainForEmptyPage()) continue;
      return PagesEnd::kEnded;
    }
    size_t count = std::min(static_cast<size_t>(rowCount), job.rows.size());
    if (page > 1 && sameCodes(job.rows, count, previousCodes)) {
      // A busy site may answer with the page before; only a second such
      // answer is taken for the site's way of saying the market is over.
      if (repeatSeen) return PagesEnd::kEnded;
      repeatSeen = true;
      job.source.waitBeforeRetry();
      continue;
    }
    repeatSeen = false;
    if (!job.opened) {
      OpenResult opened = openOutput(job);
      if (opened == OpenResult::kFailed) return PagesEnd::kFailed;
      if (opened == OpenResult::kAlreadyThere) return PagesEnd::kAlreadyThere;
    }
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
      failWith(job, MarketFailure::kCannotWrite, job.output.finalName);
      job.outcome.writeCause = platform::lastFailureCause();
      discardStagedFile(&job.output);
      job.opened = false;
      return PagesEnd::kFailed;
    }
    platform::consoleWrite(stderr, text::kPageDone);
    ++job.outcome.pages;
    job.outcome.rows += static_cast<int32_t>(count);
    lastPageFull = count >= static_cast<size_t>(kRowsPerPage);
    emptyAskedAgain = false;
    ++page;
  }
  failWith(job, MarketFailure::kPageLimit);
  return PagesEnd::kFailed;
}

// The market's pages, or in the pair sequence both markets' pages one
// after the other.
PagesEnd runSequence(Job& job, int32_t siteCode) {
  if (job.kind == FileKind::kCsv) return runPages(job, siteCode);
  PagesEnd end = runPages(job, kScannerFirstSiteCode);
  return end == PagesEnd::kEnded ? runPages(job, kScannerSecondSiteCode) : end;
}

// Forgets what was fetched, so that the job can start again from page 1.
// The staged file is dropped without a word: it never took the place of
// anything.
void startOver(Job& job) {
  if (job.opened) discardStagedFile(&job.output);
  job.opened = false;
  job.previousCode[0] = '\0';
  job.weekKnown = false;
  job.weekMonth = 0;
  job.weekDay = 0;
  job.outcome = MarketOutcome{};
}

}  // namespace

int32_t fileYearFor(const LocalDate& today, int32_t weekMonth) {
  return (today.month <= 6 && weekMonth >= 7) ? today.year - 1 : today.year;
}

namespace {

int32_t runJob(JobServices& services, const MarketEntry& market, int32_t previousWeek,
               const MarketOutcome* current, const char* outputFolder, MarketOutcome& outcome) {
  bool catchUp = current != nullptr;
  platform::consoleWrite(stderr, market.displayName);
  if (catchUp) platform::consoleWrite(stderr, text::kCatchUpMark);
  LocalDate today = services.today();

  // Temporary files of this market that a killed run left behind.
  const char tag[2] = {market.letter, '\0'};
  removeStaleStagedFiles(outputFolder, tag);

  std::unique_ptr<PageSource> source = services.openSource();
  // A source that is not ready would fail every fetch at once; say why, as
  // for one that could not be created, rather than end with an empty "end".
  if (source == nullptr || !source->ready()) {
    if (source == nullptr) {
      outcome.failure = MarketFailure::kConnectFailed;
    } else {
      failWithSource(outcome, *source, MarketFailure::kConnectFailed);
    }
    sayFailure(outcome);
    platform::consoleWrite(stderr, text::kJobEnd);
    return -1;
  }

  // The current job's week, or today's when it learned none.
  LocalDate catchUpBefore = today;
  if (catchUp && current->week.month != 0) catchUpBefore = current->week;
  catchUpBefore = mondayOf(catchUpBefore);
  Job job{*source,
          outputFolder,
          market.siteCode == kScannerSiteCode ? FileKind::kDat : FileKind::kCsv,
          market.fileSuffix,
          previousWeek,
          catchUp,
          today,
          catchUpBefore,
          tag,
          {},
          {}};
  job.rows.reserve(kRowsPerPage);
  PagesEnd end = runSequence(job, market.siteCode);
  // The site moved on to a new week while the market was being fetched:
  // its pages are fetched again, all of them from the new week. A site
  // that changes week again is not settled enough to be trusted.
  if (end == PagesEnd::kWeekChanged) {
    startOver(job);
    end = runSequence(job, market.siteCode);
    if (end == PagesEnd::kWeekChanged) {
      failWith(job, MarketFailure::kWeekChangedTwice);
      end = PagesEnd::kFailed;
    }
  }

  if (job.weekKnown && job.weekMonth != 0) {
    job.outcome.week = LocalDate{fileYearFor(today, job.weekMonth), job.weekMonth, job.weekDay};
  }
  // The reason first, then what became of the file, then "end": the user
  // reads why before the verdict.
  if (end == PagesEnd::kFailed) {
    sayFailure(job.outcome);
    // A market that did not arrive whole keeps last run's file: a short
    // file in its place would pass for the whole week. Where there was
    // none, none is made, and the message must not send the user looking
    // for one.
    if (job.opened) {
      job.outcome.fileName = job.output.finalName;
      bool wasThere = platform::fileKindOf(job.output.finalName.c_str()) != platform::FileKind::kMissing;
      job.outcome.oldFileKept = wasThere;
      job.outcome.fileNotMade = !wasThere;
      platform::ConsoleText verdict = fileVerdict(job.outcome);
      verdict += "\n";
      platform::consoleWrite(stdout, verdict);
      discardStagedFile(&job.output);
      job.opened = false;
    }
  }
  int32_t result = end == PagesEnd::kEnded || end == PagesEnd::kAlreadyThere ? 0 : -1;
  // The file takes its name before "end", so that a failure to write it is
  // said within the market's block.
  if (job.opened) {
    job.outcome.fileName = job.output.finalName;
    if (commitStagedFile(&job.output) != 0) {
      job.outcome.failure = MarketFailure::kCannotWrite;
      job.outcome.writeCause = job.output.failureCause;
      sayFailure(job.outcome);
      result = -1;
    }
  }
  platform::consoleWrite(stderr, text::kJobEnd);
  outcome = job.outcome;
  if (result == 0 && !outcome.fileName.empty() && !outcome.alreadyThere) {
    // Said, not failed: a market can shrink for real, and the file is the
    // week's whole table either way.
    int32_t olderRows = olderFileRows(outputFolder, outcome.fileName);
    if (shrankFarBelow(outcome.rows, olderRows)) {
      platform::consolePrintf(stdout, text::kShrankFormat, static_cast<int>(olderRows),
                              static_cast<int>(outcome.rows));
      outcome.shrankFrom = olderRows;
    }
  }
  return result;
}

}  // namespace

int32_t runMarketJob(JobServices& services, const MarketEntry& market, int32_t previousWeek,
                     const char* outputFolder, MarketOutcome* outcome) {
  MarketOutcome recorded;
  int32_t result = runJob(services, market, previousWeek, nullptr, outputFolder, recorded);
  if (outcome != nullptr) *outcome = recorded;
  return result;
}

bool siteOutOfReach(MarketFailure failure) {
  switch (failure) {
    case MarketFailure::kConnectFailed:
    case MarketFailure::kCertificateRejected:
    case MarketFailure::kHostNotFound:
    case MarketFailure::kProxyAuthFailed:
    case MarketFailure::kUnreachable:
    case MarketFailure::kCaFileUnreadable:
    case MarketFailure::kProxyUnreachable:
    case MarketFailure::kProxyRefused:
      return true;
    default:
      return false;
  }
}

int32_t runCatchUpJob(JobServices& services, const MarketEntry& market,
                      const MarketOutcome& current, const char* outputFolder,
                      MarketOutcome* outcome) {
  MarketOutcome recorded;
  int32_t result = -1;
  // The site the current week could not reach is as far out of reach a
  // moment later: trying would only cost every retry's wait once more.
  if (siteOutOfReach(current.failure)) {
    platform::consoleWrite(stderr, market.displayName);
    platform::consoleWrite(stderr, text::kCatchUpMark);
    recorded.failure = MarketFailure::kCatchUpSkipped;
    // The reason the current week had: no connection was tried without roots.
    recorded.detail = current.failure == MarketFailure::kCaFileUnreadable ? current.detail : "";
    sayFailure(recorded);
    platform::consoleWrite(stderr, text::kJobEnd);
  } else {
    result = runJob(services, market, 1, &current, outputFolder, recorded);
  }
  if (outcome != nullptr) *outcome = recorded;
  return result;
}
