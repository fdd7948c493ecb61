// A deadline of a test's own, for tests of time limits and stalls: when the
// code under test ignores its limit, the test program ends within seconds
// with a message that says which limit failed, instead of hanging until the
// test runner gives up on it without a word.
#ifndef TARLOX_TESTS_SUPPORT_DEADLINE_H_
#define TARLOX_TESTS_SUPPORT_DEADLINE_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class Deadline {
 public:
  // Ends the program with a failure naming `what` unless this object is
  // destroyed within `limit`.
  Deadline(std::chrono::milliseconds limit, std::string what);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread watcher_;
};

#endif  // TARLOX_TESTS_SUPPORT_DEADLINE_H_
