// What the console says of a market that failed, and the run log repeats:
// one set of words for both, so that a user who reads either learns the
// same thing.
#ifndef TARLOX_OUTPUT_FAILURE_REASON_H_
#define TARLOX_OUTPUT_FAILURE_REASON_H_

#include <string>

#include "output/market_job.h"
#include "platform/console.h"
#include "platform/failure_cause.h"

// Why the market failed, without a line end: Shift_JIS, with any path in
// it in Shift_JIS too, and the path itself for a console that shows it.
// Empty for a market that did not fail.
platform::ConsoleText failureReason(const MarketOutcome& outcome);

// What became of the file the market had begun when it failed: kept as it
// was (取得失敗のため…を更新しません) or never made (…は作りませんでした);
// empty when it had begun none.
platform::ConsoleText fileVerdict(const MarketOutcome& outcome);

// Why a file could not be written, in brackets, to follow the words that
// say it could not.
const char* writeCauseText(platform::FailureCause cause);

// A path of the host's, as Shift_JIS texts show it.
std::string shownPath(const std::string& path);

#endif  // TARLOX_OUTPUT_FAILURE_REASON_H_
