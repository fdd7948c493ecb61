/*
 * Builds the text of one HTTP GET in the caller's buffer and treats a cut text as failure.
 */
#include "net/week_page_request.h"

#include <cstdio>

int32_t formatWeekPageRequest(char* out, size_t capacity, int32_t siteCode, int32_t page,
                              int32_t previousWeek, const char* hostName) {
  const char* period = previousWeek != 0 ? "weekly_p" : "weekly";
  // The host name is data, never part of the format.
  int length =
      std::snprintf(out, capacity,
                    "GET /markets/kabu/historical/?hp=%s&ba=%02d&Gcode=00&hm=%d HTTP/1.0\r\n"
                    "Host: %s\r\n\r\n",
                    period, static_cast<int>(siteCode), static_cast<int>(page), hostName);
  // snprintf returns the length the whole text needs without its NUL, so a length equal to
  // `capacity` is already cut.
  if (length < 0 || static_cast<size_t>(length) >= capacity) return -1;
  return length;
}
