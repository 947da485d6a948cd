#pragma once
// libarchive, loaded when the first archive is unpacked rather than when the program starts: a runtime is
// unpacked once per machine, and linking libarchive (with its compression, XML and ICU libraries) would cost
// every launcher start milliseconds.

#include <archive.h>
#include <archive_entry.h>

namespace resolver::jvm {

struct ArchiveLibrary {
  __LA_MODE_T (*entry_filetype)(struct archive_entry *);
  const char * (*entry_hardlink)(struct archive_entry *);
  time_t (*entry_mtime)(struct archive_entry *);
  int (*entry_mtime_is_set)(struct archive_entry *);
  long (*entry_mtime_nsec)(struct archive_entry *);
  const char * (*entry_pathname)(struct archive_entry *);
  const char * (*entry_pathname_utf8)(struct archive_entry *);
  __LA_MODE_T (*entry_perm)(struct archive_entry *);
  la_int64_t (*entry_size)(struct archive_entry *);
  int (*entry_size_is_set)(struct archive_entry *);
  const char * (*entry_symlink)(struct archive_entry *);
  const char * (*error_string)(struct archive *);
  la_ssize_t (*read_data)(struct archive *, void *, size_t);
  int (*read_data_block)(struct archive *a, const void **buff, size_t *size, la_int64_t *offset);
  int (*read_free)(struct archive *);
  struct archive * (*read_new)(void);
  int (*read_next_header)(struct archive *, struct archive_entry **);
  int (*read_open_filename)(struct archive *, const char *_filename, size_t _block_size);
  int (*read_support_filter_bzip2)(struct archive *);
  int (*read_support_filter_gzip)(struct archive *);
  int (*read_support_filter_xz)(struct archive *);
  int (*read_support_format_tar)(struct archive *);
  int (*read_support_format_zip)(struct archive *);

  // Loaded once; a runtime error when the library cannot be loaded (the next call tries again).
  static const ArchiveLibrary& get();
};

}  // namespace resolver::jvm
