// The request text for one weekly page.
#ifndef TARLOX_NET_WEEK_PAGE_REQUEST_H_
#define TARLOX_NET_WEEK_PAGE_REQUEST_H_

#include <cstddef>
#include <cstdint>

constexpr size_t kRequestBufferSize = 2048;

// Writes the HTTP/1.0 GET for page `page` of market `siteCode` (current
// week, or the previous one when `previousWeek` is not 0) to `hostName`
// into `out`. Returns the text's length, or -1 when it does not fit.
int32_t formatWeekPageRequest(char* out, size_t capacity, int32_t siteCode, int32_t page,
                              int32_t previousWeek, const char* hostName);

#endif  // TARLOX_NET_WEEK_PAGE_REQUEST_H_
