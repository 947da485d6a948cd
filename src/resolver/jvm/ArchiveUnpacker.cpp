#include "resolver/jvm/ArchiveUnpacker.hpp"

#include <archive.h>
#include <archive_entry.h>

#include "resolver/jvm/ArchiveLibrary.hpp"

#include <memory>

#include "resolver/jvm/JvmErrors.hpp"
#include "resolver/jvm/TreeWriter.hpp"

namespace resolver::jvm {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBlock = 1 << 20;

struct ArchiveFree {
  void operator()(archive* a) const { ArchiveLibrary::get().read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

std::string errorOf(archive* a) {
  const char* message = ArchiveLibrary::get().error_string(a);
  return message ? message : "unknown error";
}

ArchivePtr openArchive(const fs::path& file, ArchiveType type) {
  ArchivePtr a(ArchiveLibrary::get().read_new());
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
  if (ArchiveLibrary::get().read_open_filename(a.get(), file.c_str(), kReadBlock) != ARCHIVE_OK) {
    throw ArchiveError("Cannot read the archive " + file.string() + ": " + errorOf(a.get()));
  }
  return a;
}

// The next entry, or null at the end.
archive_entry* nextEntry(archive* a, const fs::path& file) {
  archive_entry* entry = nullptr;
  int rc = ArchiveLibrary::get().read_next_header(a, &entry);
  if (rc == ARCHIVE_EOF) return nullptr;
  if (rc < ARCHIVE_WARN) throw ArchiveError("Cannot read the archive " + file.string() + ": " + errorOf(a));
  return entry;
}

std::string entryName(archive_entry* entry) {
  const char* name = ArchiveLibrary::get().entry_pathname(entry);
  if (!name) name = ArchiveLibrary::get().entry_pathname_utf8(entry);
  return name ? name : "";
}

std::optional<timespec> mtimeOf(archive_entry* entry) {
  if (!ArchiveLibrary::get().entry_mtime_is_set(entry)) return std::nullopt;
  return timespec{ArchiveLibrary::get().entry_mtime(entry), ArchiveLibrary::get().entry_mtime_nsec(entry)};
}

void copyData(archive* a, const fs::path& file, TreeWriter::File& out) {
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int rc = ArchiveLibrary::get().read_data_block(a, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) return;
    if (rc < ARCHIVE_WARN) throw ArchiveError("Cannot read the archive " + file.string() + ": " + errorOf(a));
    out.write(block, size, static_cast<off_t>(offset));
  }
}

void unpackEntry(archive* a, archive_entry* entry, const fs::path& file, TreeWriter& writer) {
  std::string name = entryName(entry);
  EntrySteps steps = splitEntryName(name);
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
      TreeWriter::File out = writer.file(steps, mode);
      copyData(a, file, out);
      out.finish(ArchiveLibrary::get().entry_size_is_set(entry) ? std::optional<off_t>(ArchiveLibrary::get().entry_size(entry)) : std::nullopt,
                 mtimeOf(entry));
      return;
    }
    default:
      throw ArchiveError("Refusing archive entry \"" + name +
                         "\": only files, folders and links are unpacked, not devices, pipes or sockets");
  }
}

}  // namespace

void unpackArchive(const fs::path& file, ArchiveType type, const fs::path& target) {
  ArchivePtr a = openArchive(file, type);
  TreeWriter writer(target);
  while (archive_entry* entry = nextEntry(a.get(), file)) unpackEntry(a.get(), entry, file, writer);
  writer.finish();
}

std::optional<std::string> readZipEntry(const fs::path& file, std::string_view name) {
  ArchivePtr a = openArchive(file, ArchiveType::Zip);
  while (archive_entry* entry = nextEntry(a.get(), file)) {
    if (entryName(entry) != name) continue;
    std::string content;
    char buffer[1 << 16];
    for (;;) {
      la_ssize_t n = ArchiveLibrary::get().read_data(a.get(), buffer, sizeof buffer);
      if (n < 0) {
        throw ArchiveError("Cannot read " + std::string(name) + " in " + file.string() + ": " + errorOf(a.get()));
      }
      if (n == 0) return content;
      content.append(buffer, static_cast<std::size_t>(n));
    }
  }
  return std::nullopt;
}

}  // namespace resolver::jvm
