// The process's file-size limit lowered for a while (POSIX): a write that
// crosses it is cut short, as on a disk that fills, and a child started
// meanwhile inherits it. SIGXFSZ is ignored meanwhile, so that the write
// fails instead of killing the process.
#ifndef TARLOX_TESTS_SUPPORT_FILE_SIZE_LIMIT_H_
#define TARLOX_TESTS_SUPPORT_FILE_SIZE_LIMIT_H_

#include <signal.h>
#include <sys/resource.h>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (sigaction(SIGXFSZ, &ignore, &previous_) != 0) return;
    struct rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    active_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    if (!active_) sigaction(SIGXFSZ, &previous_, nullptr);
  }
  ~FileSizeLimit() {
    if (!active_) return;
    setrlimit(RLIMIT_FSIZE, &saved_);
    sigaction(SIGXFSZ, &previous_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // Whether the limit is in force.
  bool active() const { return active_; }

 private:
  struct rlimit saved_ {};
  struct sigaction previous_ {};
  bool active_ = false;
};

#endif  // TARLOX_TESTS_SUPPORT_FILE_SIZE_LIMIT_H_
