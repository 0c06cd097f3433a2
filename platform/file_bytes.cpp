/*
 * Reads a regular file into memory up to a cap, and words the notice for a file that did not load.
 * ReadFileBytes opens the file, checks type and size on the open descriptor, then reads in a loop;
 * a failure leaves the output empty and a short reason that fits ReportFileNotLoaded.
 */
#include "platform/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/message.h"

namespace mg {

namespace {

std::string OpenFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "no such file";
    case EACCES:
    case EPERM:
      return "permission denied";
    default:
      return std::string("cannot open: ") + std::strerror(error);
  }
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool ReadFileBytes(const std::string& name, size_t max_bytes, OverCap over_cap,
                   std::vector<uint8_t>* out, std::string* reason) {
  out->clear();
  if (name.empty()) {
    *reason = "no file name";
    return false;
  }
  // Non-blocking, so opening a FIFO with no writer returns at once; it is
  // then refused as not a regular file.
  FileDescriptor file(open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    *reason = OpenFailure(errno);
    return false;
  }
  struct stat info {};
  // Asks the open descriptor, not the name, so type and size belong to the file read below even if
  // the name is replaced meanwhile.
  if (fstat(file.get(), &info) != 0) {
    *reason = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *reason = S_ISDIR(info.st_mode) ? "a directory" : "not a regular file";
    return false;
  }
  const size_t size = size_t(info.st_size);
  if (size > max_bytes && over_cap == OverCap::Refuse) {
    *reason = "too large";
    return false;
  }
  // The size is only a hint: a file that grows meanwhile is still cut at
  // the cap, one that shrinks ends early.
  out->resize(size < max_bytes ? size : max_bytes);
  size_t done = 0;
  while (done < out->size()) {
    const ssize_t got = read(file.get(), out->data() + done, out->size() - done);
    // A signal that arrives before the first byte is no failure; the same range is asked for
    // again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *reason = std::string("read error: ") + std::strerror(errno);
      out->clear();
      return false;
    }
    if (got == 0) break;
    done += size_t(got);
  }
  // Drops the unread tail when the file ended early: sized for 100 bytes with 60 read, it shrinks
  // to 60.
  out->resize(done);
  if (done == 0) {
    *reason = "empty file";
    return false;
  }
  return true;
}

void ReportFileNotLoaded(std::string_view name, std::string_view reason) {
  std::string text = "cannot load ";
  // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
  // characters.
  for (char c : name) text += (uint8_t(c) < 0x20 || c == 0x7F) ? '?' : c;
  if (!name.empty()) text += ' ';
  text += '(';
  text += reason;
  text += ')';
  ReportNotice(text, "file");
}

}  // namespace mg
