/*
 * Writes archives with libarchive from lists of entries, and supplies the entries of a small
 * runtime whose java hands over to the machine's own. writeArchive stores names, link targets and
 * kinds as given and in the given order, so a test can also build archives that an unpacker must
 * refuse. hostJava finds the real program, and runtimeEntries embeds its path in a script.
 */
#include "resolver/jvm/TestArchives.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace jvmtest {

namespace fs = std::filesystem;

void writeArchive(const fs::path& file, Format format, const std::vector<Entry>& entries) {
  archive* a = archive_write_new();
  switch (format) {
    case Format::TarGz:
      // This format is plain ustar where that suffices and adds pax headers where it does not, for
      // instance for very long names.
      archive_write_set_format_pax_restricted(a);
      archive_write_add_filter_gzip(a);
      break;
    case Format::TarXz:
      archive_write_set_format_pax_restricted(a);
      archive_write_add_filter_xz(a);
      break;
    case Format::Zip:
      archive_write_set_format_zip(a);
      break;
  }
  if (archive_write_open_filename(a, file.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error(std::string("cannot write archive: ") + archive_error_string(a));
  }
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, e.mode);
    // A fixed time keeps the entries independent of when the test runs.
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.kind) {
      case Entry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The size goes into the header ahead of the data, so it must already include the padding.
        // The default of -1 means the content's own length.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.size >= 0 ? e.size : e.content.size()));
        break;
      case Entry::Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case Entry::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case Entry::Kind::Hardlink:
        // A hard link is a regular file entry with a link target. It carries no data, so no size
        // is set.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case Entry::Kind::CharDevice:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdev(entry, makedev(1, 3));
        break;
      case Entry::Kind::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    if (archive_write_header(a, entry) != ARCHIVE_OK) {
      throw std::runtime_error(std::string("cannot write entry: ") + archive_error_string(a));
    }
    if (e.kind == Entry::Kind::File && !e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    // The header has promised e.size bytes, so the rest is filled with zeros from one reused 64
    // KiB block. For 614400 bytes without content that is nine full blocks and one of 24576.
    if (e.kind == Entry::Kind::File && e.size > static_cast<std::int64_t>(e.content.size())) {
      const std::string block(1 << 16, '\0');
      for (std::int64_t left = e.size - static_cast<std::int64_t>(e.content.size()); left > 0;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
        archive_write_data(a, block.data(), n);
        left -= static_cast<std::int64_t>(n);
      }
    }
    archive_entry_free(entry);
  }
  // Closing writes what is still pending, including a zip's central directory, so the file is not
  // complete before this.
  archive_write_close(a);
  archive_write_free(a);
}

fs::path hostJava() {
  // A JAVA_HOME that is empty or has no bin/java falls through to PATH.
  if (const char* home = std::getenv("JAVA_HOME"); home && *home && fs::exists(fs::path(home) / "bin" / "java")) {
    return fs::canonical(fs::path(home) / "bin" / "java");
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // With "/a:/b" (5 characters) start takes the values 0 and 3, then 6 ends the loop. The "<="
  // lets an empty last part be tried too; an empty part means the current folder.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / "java";
    if (::access(candidate.c_str(), X_OK) == 0) return fs::canonical(candidate);
    start = end + 1;
  }
  throw std::runtime_error("no java program on this machine");
}

std::vector<Entry> runtimeEntries(const std::string& top, const std::string& version) {
  // The path is fixed when the entries are built, so later changes to PATH do not affect the
  // script. The single quotes keep a path with spaces whole, "$@" passes each argument unchanged,
  // and exec makes java's exit status the script's own.
  std::string script = "#!/bin/sh\nexec '" + hostJava().string() + "' \"$@\"\n";
  return {
      Entry::folder(top + "/"),
      Entry::folder(top + "/bin/"),
      Entry::file(top + "/bin/java", script, 0755),
      Entry::file(top + "/release", "JAVA_VERSION=\"" + version + "\"\n"),
  };
}

}  // namespace jvmtest
