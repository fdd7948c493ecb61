// What one weekly page download came to, for the client and its callers.
#ifndef TARLOX_NET_FETCH_RESULT_H_
#define TARLOX_NET_FETCH_RESULT_H_

#include <cstdint>

constexpr int32_t kFetchRows = 0;     // a quote page with at least one row
constexpr int32_t kFetchNoRows = -1;  // a whole quote page without a complete row
constexpr int32_t kFetchGaveUp = -2;  // no whole quote page could be had
constexpr int32_t kFetchNoData = -3;  // the site's no-data page

#endif  // TARLOX_NET_FETCH_RESULT_H_
