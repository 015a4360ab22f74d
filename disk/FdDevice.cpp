/*
 * Positioned reads and writes on one file descriptor, shared by image files and block devices.
 * `openWith` opens the path and hands the descriptor to `adopt`, which takes a non-blocking flock
 * (exclusive when writing, shared when reading) and keeps the descriptor only if the lock is
 * granted. Transfers loop until the whole length is done. `flush` and `writeBack` act only on a
 * descriptor opened for writing. `close` drops the descriptor and with it the lock.
 */
#include "disk/FdDevice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexo {

// The codes of our own get fixed texts; any other code is an errno and goes to strerror.
std::string SystemErrorText(int code) {
  switch (code) {
    case kErrorBeyondAddressLimit:
      return "The sector lies beyond the first 4 GiB of the disk, which cannot be addressed.";
    case kErrorPastEnd:
      return "The disk ends before this sector.";
    default:
      return std::strerror(code);
  }
}

OpenResult FdDevice::openWith(int flags, bool writing) {
  close();
  int fd = rawOpen(path_.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    // A refusal with EBUSY is reported as Mounted; any other refusal is a plain failure carrying
    // its errno.
    return {error == EBUSY ? OpenStatus::Mounted : OpenStatus::Failed, error, {}};
  }
  return adopt(fd, writing);
}

int FdDevice::rawOpen(const char* path, int flags) { return ::open(path, flags); }

OpenResult FdDevice::adopt(int fd, bool writing) {
  close();
  // Readers share the card; a writer has it to itself. A file system that has no locks at
  // all is read without one.
  if (::flock(fd, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 &&
      (writing || errno == EWOULDBLOCK)) {
    int error = errno;
    ::close(fd);
    return {OpenStatus::LockRefused, error, {}};
  }
  fd_ = fd;
  writable_ = writing;
  return {};
}

int FdDevice::readAt(std::uint64_t offset, void* data, std::size_t length) {
  if (fd_ < 0) return EBADF;
  auto* out = static_cast<char*>(data);
  // pread may return fewer bytes than asked, so the rest is read on. For example, reading 512
  // bytes at offset 512 of a 1000-byte image gives 488 bytes, then 0, which becomes kErrorPastEnd.
  while (length > 0) {
    ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return kErrorPastEnd;
    out += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return 0;
}

int FdDevice::writeAt(std::uint64_t offset, const void* data, std::size_t length) {
  if (fd_ < 0 || !writable_) return EBADF;
  auto* in = static_cast<const char*>(data);
  while (length > 0) {
    ssize_t n = ::pwrite(fd_, in, length, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A zero-byte write would otherwise repeat for ever; it is reported as a full medium.
    if (n == 0) return ENOSPC;
    in += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return 0;
}

int FdDevice::flush() {
  if (fd_ < 0 || !writable_) return 0;
  return ::fdatasync(fd_) == 0 ? 0 : errno;
}

int FdDevice::writeBack() {
  if (fd_ < 0 || !writable_) return 0;
  // Offset 0 with length 0 covers the whole file. WAIT_BEFORE waits for the step already sent on,
  // and WRITE then starts the pages dirtied since.
  if (::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE) == 0)
    return 0;
  // A file system that cannot do this leaves it all to the final flush.
  return errno == EINVAL || errno == ESPIPE || errno == ENOSYS ? 0 : errno;
}

void FdDevice::forget(std::uint64_t offset, std::uint64_t length) {
  // Clean pages only: callers flush first.
  if (fd_ >= 0)
    ::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_DONTNEED);
}

void FdDevice::close() {
  if (fd_ >= 0) ::close(fd_);  // also releases the flock
  fd_ = -1;
  writable_ = false;
}

}  // namespace vexo
