/*
 * Unpacks a gzip-compressed tar from an open descriptor into `<staging>/tree`, one entry at a
 * time, with libarchive reading on one side and writing to disk on the other. Each entry passes
 * the count, name, type and size checks before its header is written, and its name is then
 * replaced by a destination under `tree`. The first refusal or error ends the run, and what was
 * already written stays in `staging`. After the last entry the writer is closed, and only then is
 * the launcher looked up on disk.
 */
#include "updater/release_extraction.h"

#include "common/os_error.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace ravo::updater {
namespace {

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

std::string archive_text(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown archive error";
}

// The part of `name` under the top directory, or an error reason. An empty
// rest is the top directory itself.
Result<std::string> relative_entry_path(std::string_view name, std::string_view top) {
  // For the top "quillora-desktop-0.2.765", the name "quillora-desktop-0.2.765/bin/" loses its
  // last slash, splits into two parts and gives "bin". The top name alone gives "".
  if (name.empty() || name.front() == '/') return Error("is not a relative path");
  // The bytes are read as unsigned so that UTF-8 bytes from 0x80 up pass; as negative chars they
  // would fall below 0x20.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return Error("has a control character");
  }
  std::string_view rest = name;
  // Only one slash is dropped, so "top//" still ends in an empty component and is refused below.
  if (rest.ends_with('/')) rest.remove_suffix(1);  // directories may end in "/"
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t slash = rest.find('/', start);
    auto part = rest.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                   : slash - start);
    if (part.empty() || part == "." || part == "..")
      return Error("has an empty, \".\" or \"..\" component");
    parts.push_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Whole components are compared, so "quillora-desktop-0.2.7650/x" does not pass for 0.2.765. The
  // loop above has pushed at least one part by now, which `front()` needs.
  if (parts.front() != top) return Error(fmt::format("is not under `{}/`", top));
  std::string out;
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!out.empty()) out += '/';
    out += parts[i];
  }
  return out;
}

}  // namespace

// `normalised_version` must match the archive's top directory exactly, build metadata included.
// The descriptor must be seekable, and it is still open on return.
Result<void> extract_release(int fd, const std::filesystem::path& staging,
                             std::string_view normalised_version, const ExtractionLimits& limits) {
  const std::string top = fmt::format("quillora-desktop-{}", normalised_version);
  const std::filesystem::path tree = staging / "tree";
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    return Error::format("could not read the update: {}", os_error_text(errno));
  }
  ReadArchive reader(archive_read_new(), &archive_read_free);
  WriteArchive writer(archive_write_disk_new(), &archive_write_free);
  if (!reader || !writer) return Error("could not read the update: out of memory");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // The symlink check covers the whole destination path, not just the part below `tree`, which is
  // why `staging` itself must contain no link.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_fd(reader.get(), fd, 64 * 1024) != ARCHIVE_OK) {
    return Error::format("update archive rejected: {}", archive_text(reader.get()));
  }
  auto reject = [](std::string_view name, std::string_view reason) {
    return Error::format("update archive rejected: entry `{}` {}", name, reason);
  };

  std::uint64_t entries = 0;
  std::uint64_t unpacked = 0;
  bool tree_created = false;
  while (true) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // Warnings count as failures too: anything but ARCHIVE_OK or the end of the archive stops the
    // extraction.
    if (rc != ARCHIVE_OK)
      return Error::format("update archive rejected: {}", archive_text(reader.get()));
    const char* raw_name = archive_entry_pathname(entry);
    std::string name = raw_name ? raw_name : "";
    // Counting comes first, so directories and entries that would be refused anyway use up the
    // limit as well. With a limit of 100000, entry 100001 is refused.
    if (++entries > limits.max_entries) {
      return reject(name, fmt::format("exceeds the limit of {} entries", limits.max_entries));
    }
    auto rest = relative_entry_path(name, top);
    if (!rest.ok()) return reject(name, rest.error());
    mode_t type = archive_entry_filetype(entry);
    // A hard link can carry the regular file type in a tar, so the type test alone would let it
    // through.
    if (archive_entry_hardlink(entry) != nullptr || (type != AE_IFREG && type != AE_IFDIR)) {
      return reject(name, "is neither a regular file nor a directory");
    }
    if (rest->empty()) {
      // A regular file named exactly like the top directory would otherwise be written as `tree`
      // itself.
      if (type != AE_IFDIR) return reject(name, "is neither a regular file nor a directory");
    }
    if (type == AE_IFREG) {
      std::int64_t size = archive_entry_size(entry);
      // The declared size is added before any data is written, so an entry that would pass the
      // limit leaves no file behind. Exactly the limit is still allowed.
      if (size < 0 || (unpacked += static_cast<std::uint64_t>(size)) > limits.max_unpacked_bytes) {
        return reject(
            name, fmt::format("exceeds the unpacked limit of {} bytes", limits.max_unpacked_bytes));
      }
    }
    if (!tree_created && !rest->empty()) {
      // The top directory may be missing from the archive.
      if (::mkdir(tree.c_str(), 0755) != 0 && errno != EEXIST) {
        return Error::format("could not write the update: {}", os_error_text(errno));
      }
      tree_created = true;
    }
    // `name` keeps the archive's own spelling for error messages, while the entry gets the path on
    // disk.
    std::string destination = rest->empty() ? tree.string() : (tree / *rest).string();
    archive_entry_set_pathname(entry, destination.c_str());
    // The mask drops setuid, setgid and sticky bits and write access for group and others: 04775
    // becomes 0755 and 0664 becomes 0644.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    if (rest->empty()) {
      tree_created = true;
    }
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      return reject(name, archive_text(writer.get()));
    }
    if (type == AE_IFREG) {
      const void* block = nullptr;
      size_t length = 0;
      la_int64_t offset = 0;
      while (true) {
        int r = archive_read_data_block(reader.get(), &block, &length, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return reject(name, archive_text(reader.get()));
        // The offset is passed on because a sparse file's blocks may have gaps between them.
        if (archive_write_data_block(writer.get(), block, length, offset) != ARCHIVE_OK) {
          return reject(name, archive_text(writer.get()));
        }
      }
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return reject(name, archive_text(writer.get()));
    }
  }
  // libarchive puts off some directory permissions and times until the close, so its result counts
  // as part of the extraction.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return Error::format("could not write the update: {}", archive_text(writer.get()));
  }
  struct stat st {};
  std::filesystem::path launcher = tree / "bin" / "quillora-desktop";
  // `lstat` does not follow links, so a symlink in the launcher's place fails the regular file
  // test.
  if (::lstat(launcher.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) {
    return reject(top + "/bin/quillora-desktop", "is missing or not executable");
  }
  return {};
}

}  // namespace ravo::updater
