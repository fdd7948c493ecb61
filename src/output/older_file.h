// The market's file of an earlier week in the same folder, so that a run can
// tell a market that came out far smaller than before.
#ifndef TARLOX_OUTPUT_OLDER_FILE_H_
#define TARLOX_OUTPUT_OLDER_FILE_H_

#include <cstdint>
#include <string>

// The rows of the newest file in `outputFolder` (ending with the path
// separator) of the same market as `fileName` (a name the job made there:
// the eight-digit date, the suffix and ".csv", or "W", six digits and
// ".DAT") with an earlier week date in its name. -1 when there is none, or
// it cannot be read. Rows are the file's lines after its first (the CSV
// header, the DAT date line).
int32_t olderFileRows(const char* outputFolder, const std::string& fileName);

// Whether `rows` is fewer than 90% of `olderRows`: far enough below last
// week's count to be worth saying (a market can shrink for real; a few
// stocks more or less is every week's news).
bool shrankFarBelow(int32_t rows, int32_t olderRows);

#endif  // TARLOX_OUTPUT_OLDER_FILE_H_
