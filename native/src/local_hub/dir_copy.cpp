/*
 * Copies a directory tree, trying the cheapest method first for each file. copy_regular_file asks
 * for a clone that shares the data blocks, then an in-kernel copy, then a plain read and write
 * loop, and moves on only when the error suggests that the method is not available.
 * copy_dir_recursive walks the tree and uses the caller's copier instead when one is given. The
 * first error ends the walk and leaves what was copied so far at the destination.
 */
#include "local_hub/dir_copy.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/os_error.h"
#include "common/unique_fd.h"
#include "storage/file_helpers.h"

namespace ravo::local_hub {

namespace {

bool copy_unsupported(int err) {
  return err == EXDEV || err == EOPNOTSUPP || err == EINVAL || err == ENOSYS || err == ENOTTY;
}

// 0 when done; -1 when the kernel cannot do it this way; else the errno.
int copy_with_file_range(int in, int out) {
  bool any = false;
  while (true) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Falling back is allowed only before any data has moved; after that the same errno is
      // reported as a real failure.
      if (!any && copy_unsupported(errno)) return -1;
      return errno;
    }
    if (n == 0) return 0;
    any = true;
  }
}

Result<void> copy_with_read_write(int in, int out) {
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(os_error_text(errno));
    }
    if (n == 0) return ok();
    TRY(storage::write_all(out, std::string_view(buffer, static_cast<std::size_t>(n))));
  }
}

}  // namespace

Result<void> copy_regular_file(const std::string& source, const std::string& dest) {
  // With O_NOFOLLOW, a source whose last component is a symbolic link fails to open instead of
  // being followed.
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in.valid()) return Error(os_error_text(errno));
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return Error(os_error_text(errno));
  // Not std::filesystem::copy_file: it applies the umask to the bits.
  UniqueFd out(::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  // O_EXCL makes an existing destination an error, so no file is overwritten.
  if (!out.valid()) return Error(os_error_text(errno));
  if (::ioctl(out.get(), FICLONE, in.get()) != 0) {
    if (!copy_unsupported(errno) && errno != EBADF && errno != EPERM) {
      return Error(os_error_text(errno));
    }
    int err = copy_with_file_range(in.get(), out.get());
    if (err < 0) {
      // The fallback uses the descriptors' own offsets, so the input is rewound and the output
      // emptied first.
      if (::lseek(in.get(), 0, SEEK_SET) < 0 || ::ftruncate(out.get(), 0) != 0) {
        return Error(os_error_text(errno));
      }
      TRY(copy_with_read_write(in.get(), out.get()));
      err = 0;
    }
    if (err != 0) return Error(os_error_text(err));
  }
  // fchmod ignores the umask, and running it last keeps the file at 0600 or less while it fills.
  // The mask drops the file type: 0100644 becomes 0644.
  if (::fchmod(out.get(), st.st_mode & 07777) != 0) return Error(os_error_text(errno));
  return ok();
}

Result<void> copy_dir_recursive(const std::string& source, const std::string& dest,
                                const FileCopier& copier) {
  TRY(storage::create_private_dir(dest));
  DIR* dir = ::opendir(source.c_str());
  if (dir == nullptr) return Error(os_error_text(errno));
  struct Closer {
    DIR* d;
    ~Closer() { ::closedir(d); }
  } closer{dir};
  while (true) {
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) return Error(os_error_text(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    // Some filesystems do not report the type in the entry, so it is looked up without following
    // links.
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return Error(os_error_text(errno));
      }
      type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
    }
    const std::string from = source + "/" + std::string(name);
    const std::string to = dest + "/" + std::string(name);
    // Symbolic links, sockets, FIFOs and devices match neither branch and are left out without an
    // error.
    if (type == DT_REG) {
      TRY(copier ? copier(from, to) : copy_regular_file(from, to));
    } else if (type == DT_DIR) {
      TRY(copy_dir_recursive(from, to, copier));
    }
  }
  return ok();
}

}  // namespace ravo::local_hub
