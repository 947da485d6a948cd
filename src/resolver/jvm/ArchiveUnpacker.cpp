/*
 * Unpacks an archive entry by entry into a folder, and reads one named entry of a zip into memory.
 * Both paths open the file through the same helper and step through headers with nextEntry;
 * libarchive is reached only through the function table of ArchiveLibrary. In unpackArchive each
 * entry goes to unpackEntry, which charges the shared Budget before handing the entry to the
 * TreeWriter. The writer's finish must come after the last entry. Failures leave as exceptions,
 * UnreadableArchiveError for data that cannot be read and ArchiveError for content that is
 * refused, and the archive handle is freed on the way out.
 */
#include "resolver/jvm/ArchiveUnpacker.hpp"

#include <archive.h>
#include <archive_entry.h>

#include "resolver/jvm/ArchiveLibrary.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "resolver/ByteCount.hpp"
#include "resolver/Url.hpp"
#include "resolver/jvm/JvmErrors.hpp"
#include "resolver/jvm/TreeWriter.hpp"

namespace resolver::jvm {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBlock = 1 << 20;

// What an archive has written so far, against its limits.
class Budget {
 public:
  Budget(const fs::path& archive, const UnpackLimits& limits) : archive_(archive), limits_(limits) {}

  void entry() {
    // Counts first, then compares: with a limit of 3, the third entry passes and the fourth
    // throws.
    if (++entries_ > limits_.maxEntries)
      throw ArchiveError("Refusing the archive " + resolver::displayPath(archive_) + ": it holds more than " +
                         std::to_string(limits_.maxEntries) + " entries");
  }
  // Bytes a file takes beyond those already counted for it.
  void bytes(std::uint64_t more) {
    // bytes_ never exceeds maxBytes, so the subtraction cannot wrap, whereas adding first could
    // overflow. With a limit of 100 and 90 counted, 10 more pass and 11 throw.
    if (more > limits_.maxBytes - bytes_)
      throw ArchiveError("Refusing the archive " + resolver::displayPath(archive_) + ": it unpacks to more than " +
                         resolver::byteCount(limits_.maxBytes) + ", far more than a runtime archive of its size");
    bytes_ += more;
  }

 private:
  // Held by reference: the path must outlive the budget, as the parameter of unpackArchive does.
  const fs::path& archive_;
  UnpackLimits limits_;
  std::uint64_t entries_ = 0;
  std::uint64_t bytes_ = 0;
};

struct ArchiveFree {
  void operator()(archive* a) const { ArchiveLibrary::get().read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

std::string errorOf(archive* a) {
  const char* message = ArchiveLibrary::get().error_string(a);
  return message ? message : "unknown error";
}

std::string shown(const fs::path& file) { return resolver::displayPath(file); }

ArchivePtr openArchive(const fs::path& file, ArchiveType type) {
  ArchivePtr a(ArchiveLibrary::get().read_new());
  // libarchive gives null here only when memory runs out.
  if (!a) throw std::bad_alloc();
  if (type == ArchiveType::Zip) {
    ArchiveLibrary::get().read_support_format_zip(a.get());
  } else {
    // The compression is recognised from the data: an index that names the wrong one still unpacks.
    ArchiveLibrary::get().read_support_format_tar(a.get());
    ArchiveLibrary::get().read_support_filter_gzip(a.get());
    ArchiveLibrary::get().read_support_filter_xz(a.get());
    ArchiveLibrary::get().read_support_filter_bzip2(a.get());
  }
  // The handle is already owned here, so a throw frees it; errorOf copies the message into a
  // string before that happens.
  if (ArchiveLibrary::get().read_open_filename(a.get(), file.c_str(), kReadBlock) != ARCHIVE_OK) {
    throw UnreadableArchiveError("Cannot read the archive " + shown(file) + ": " + errorOf(a.get()));
  }
  return a;
}

// The next entry, or null at the end.
archive_entry* nextEntry(archive* a, const fs::path& file) {
  // The entry belongs to the archive handle and is good only until the next header is read;
  // callers must not free or keep it.
  archive_entry* entry = nullptr;
  int rc = ArchiveLibrary::get().read_next_header(a, &entry);
  if (rc == ARCHIVE_EOF) return nullptr;
  // libarchive's codes grow more negative with severity. A warning still delivers a usable entry
  // and passes; only codes below it, failed or fatal, throw.
  if (rc < ARCHIVE_WARN) throw UnreadableArchiveError("Cannot read the archive " + shown(file) + ": " + errorOf(a));
  return entry;
}

std::string entryName(archive_entry* entry) {
  const char* name = ArchiveLibrary::get().entry_pathname(entry);
  // The first call can give null when the name does not convert to the current locale; the UTF-8
  // form is then tried. A name that neither yields becomes empty.
  if (!name) name = ArchiveLibrary::get().entry_pathname_utf8(entry);
  return name ? name : "";
}

std::optional<timespec> mtimeOf(archive_entry* entry) {
  if (!ArchiveLibrary::get().entry_mtime_is_set(entry)) return std::nullopt;
  return timespec{ArchiveLibrary::get().entry_mtime(entry), ArchiveLibrary::get().entry_mtime_nsec(entry)};
}

// Copies the data, counting the file's extent (sparse blocks at any offset included) against the budget;
// `counted` is what was counted for it before.
void copyData(archive* a, const fs::path& file, TreeWriter::File& out, Budget& budget, std::uint64_t counted) {
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int rc = ArchiveLibrary::get().read_data_block(a, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) return;
    if (rc < ARCHIVE_WARN) throw UnreadableArchiveError("Cannot read the archive " + shown(file) + ": " + errorOf(a));
    if (offset < 0) throw UnreadableArchiveError("Cannot read the archive " + shown(file) + ": a negative data offset");
    std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
    // Only growth past the furthest end counted so far is charged. With 100 bytes declared, blocks
    // ending at 60 and 100 add nothing, and one ending at 130 adds 30. Charging before the write
    // stops an oversized file before the block reaches the disk.
    if (end > counted) {
      budget.bytes(end - counted);
      counted = end;
    }
    out.write(block, size, static_cast<off_t>(offset));
  }
}

void unpackEntry(archive* a, archive_entry* entry, const fs::path& file, TreeWriter& writer, Budget& budget) {
  std::string name = entryName(entry);
  // Charged ahead of every other check, so links, folders and skipped root entries count too.
  budget.entry();
  if (name.size() > kMaxEntryName)
    throw ArchiveError("Refusing archive entry \"" + name.substr(0, 80) + "...\": its name is longer than " +
                       std::to_string(kMaxEntryName) + " bytes");
  EntrySteps steps = splitEntryName(name);
  // Tested before the file type, since a tar hard link can also report itself as a regular file.
  // The target is a name inside the archive, so it is split by the same rules as the entry's own
  // name. No bytes are charged on this path.
  if (const char* hardlink = ArchiveLibrary::get().entry_hardlink(entry)) {
    EntrySteps target;
    try {
      target = splitEntryName(hardlink);
    } catch (const ArchiveError&) {
      throw ArchiveError("Refusing archive entry \"" + name + "\": its hard link target \"" + hardlink +
                         "\" lands outside the folder");
    }
    writer.hardlink(steps, target);
    return;
  }
  mode_t mode = ArchiveLibrary::get().entry_perm(entry);
  switch (ArchiveLibrary::get().entry_filetype(entry)) {
    case AE_IFDIR:
      writer.directory(steps, mode, mtimeOf(entry));
      return;
    case AE_IFLNK: {
      const char* target = ArchiveLibrary::get().entry_symlink(entry);
      writer.symlink(steps, target ? target : "");
      return;
    }
    case AE_IFREG: {
      if (steps.empty()) return;  // a root entry recorded as a file carries nothing to keep
      // Stays empty when the archive declares no size; nothing is then charged up front, and
      // copyData counts the bytes as blocks arrive.
      std::optional<off_t> size;
      if (ArchiveLibrary::get().entry_size_is_set(entry)) {
        la_int64_t declared = ArchiveLibrary::get().entry_size(entry);
        if (declared < 0) throw ArchiveError("Refusing archive entry \"" + name + "\": it has a negative size");
        size = static_cast<off_t>(declared);
      }
      // The size the entry declares is its extent on disk once finished: counted before anything is written.
      std::uint64_t counted = size ? static_cast<std::uint64_t>(*size) : 0;
      budget.bytes(counted);
      TreeWriter::File out = writer.file(steps, mode);
      copyData(a, file, out, budget, counted);
      out.finish(size, mtimeOf(entry));
      return;
    }
    default:
      throw ArchiveError("Refusing archive entry \"" + name +
                         "\": only files, folders and links are unpacked, not devices, pipes or sockets");
  }
}

}  // namespace

UnpackLimits UnpackLimits::forArchive(std::uint64_t archiveBytes) {
  constexpr std::uint64_t kRatio = 16, kFloor = std::uint64_t(64) << 20, kEntries = 100000;
  // Saturates instead of wrapping around. An archive of 200 MiB may unpack to 3200 MiB; one of 1
  // MiB would get 16 MiB, so the 64 MiB floor applies.
  std::uint64_t bytes = archiveBytes > UINT64_MAX / kRatio ? UINT64_MAX : archiveBytes * kRatio;
  return UnpackLimits{std::max(bytes, kFloor), kEntries};
}

void unpackArchive(const fs::path& file, ArchiveType type, const fs::path& target, std::optional<UnpackLimits> limits) {
  if (!limits) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    // A size that cannot be read counts as 0, which leaves just the floor.
    limits = UnpackLimits::forArchive(ec ? 0 : size);
  }
  ArchivePtr a = openArchive(file, type);
  Budget budget(file, *limits);
  TreeWriter writer(target);
  while (archive_entry* entry = nextEntry(a.get(), file)) unpackEntry(a.get(), entry, file, writer, budget);
  writer.finish();
}

std::optional<std::string> readZipEntry(const fs::path& file, std::string_view name, std::uint64_t maxBytes) {
  ArchivePtr a = openArchive(file, ArchiveType::Zip);
  while (archive_entry* entry = nextEntry(a.get(), file)) {
    // The match is exact and the first entry of that name wins. Reading the next header skips the
    // data of an entry passed over.
    if (entryName(entry) != name) continue;
    std::string content;
    char buffer[1 << 16];
    for (;;) {
      la_ssize_t n = ArchiveLibrary::get().read_data(a.get(), buffer, sizeof buffer);
      if (n < 0) {
        throw UnreadableArchiveError("Cannot read " + std::string(name) + " in " + shown(file) + ": " +
                                     errorOf(a.get()));
      }
      // An entry without data returns an empty string, distinct from the none given for a missing
      // entry.
      if (n == 0) return content;
      // content never grows past maxBytes, so the subtraction cannot wrap. An entry of exactly
      // maxBytes is returned; one byte more throws before it is appended.
      if (static_cast<std::uint64_t>(n) > maxBytes - content.size()) {
        throw ArchiveError("Cannot read " + std::string(name) + " in " + shown(file) + ": it is larger than " +
                           resolver::byteCount(maxBytes));
      }
      content.append(buffer, static_cast<std::size_t>(n));
    }
  }
  return std::nullopt;
}

}  // namespace resolver::jvm
