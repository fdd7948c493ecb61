/*
 * Runs a watcher thread that sleeps until the destructor sets a flag or the limit runs out,
 * whichever comes first.
 */
#include "support/deadline.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

Deadline::Deadline(std::chrono::milliseconds limit, std::string what) {
  watcher_ = std::thread([this, limit, what = std::move(what)] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (done_.wait_for(lock, limit, [this] { return finished_; })) return;
    std::fprintf(stderr, "\nFAILED: still running after %lld ms: %s\n",
                 static_cast<long long>(limit.count()), what.c_str());
    std::fflush(stderr);
    // The stalled call holds the test's thread; nothing can unwind it.
    std::_Exit(1);
  });
}

Deadline::~Deadline() {
  {
    // Setting the flag under the mutex keeps the watcher from missing it between its check and its
    // sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  done_.notify_one();
  watcher_.join();
}
