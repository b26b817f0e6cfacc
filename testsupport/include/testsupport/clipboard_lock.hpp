#pragma once

// Drawing tests share one X display, and with it one clipboard: a test that copies and reads back
// holds this lock from the copy to the read, so another test's copy cannot land in between.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testsupport {

class ClipboardLock {
 public:
  ClipboardLock() {
    // One lock per display; only letters and digits of DISPLAY go into the file name.
    std::string path = "/tmp/quorvel-clipboard-";
    if (const char* d = std::getenv("DISPLAY"))
      for (const char* c = d; *c; ++c)
        if ((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z'))
          path += *c;
    path += ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~ClipboardLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  }
  ClipboardLock(const ClipboardLock&) = delete;
  ClipboardLock& operator=(const ClipboardLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace testsupport
