#pragma once
// Writes the entries of an archive below one folder and nowhere else. Every step goes through folder handles
// opened without following symbolic links, so neither a name nor a link made by an earlier entry can lead a
// write outside the folder.

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace resolver::jvm {

using EntrySteps = std::vector<std::string>;

// The folder steps of an entry name: "." and empty steps dropped. An absolute name, a ".." step or a control
// character fails with ArchiveError naming the entry. The archive's own root ("./") gives no steps.
EntrySteps splitEntryName(std::string_view name);

class TreeWriter {
 public:
  // The root folder must exist.
  explicit TreeWriter(const std::filesystem::path& root);
  ~TreeWriter();
  TreeWriter(const TreeWriter&) = delete;
  TreeWriter& operator=(const TreeWriter&) = delete;

  // A regular file being written; data may arrive at increasing or sparse offsets.
  class File {
   public:
    File(File&& other) noexcept;
    File& operator=(File&&) = delete;
    ~File();
    void write(const void* data, std::size_t size, off_t offset);
    // Sets the final size (holes at the end stay holes) and the modification time, and closes the file.
    void finish(std::optional<off_t> size, std::optional<timespec> mtime);

   private:
    friend class TreeWriter;
    File(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    int fd_;
    std::string name_;
    off_t end_ = 0;  // the end of the data written so far
  };

  void directory(const EntrySteps& steps, mode_t mode, std::optional<timespec> mtime);
  File file(const EntrySteps& steps, mode_t mode);
  // The target must stay inside the root when read from the link's folder (checked again by finish()).
  void symlink(const EntrySteps& steps, const std::string& target);
  // A hard link to an entry written before.
  void hardlink(const EntrySteps& steps, const EntrySteps& target);

  // Gives the folders their modes and times, then follows every symbolic link of the finished tree and
  // fails with ArchiveError when one leads outside the root. Call once, after the last entry.
  void finish();

 private:
  struct Folder {
    EntrySteps steps;
    mode_t mode;
    std::optional<timespec> mtime;
  };

  // A handle of the folder holding the entry, creating missing folders. Owned by the writer.
  int parentOf(const EntrySteps& steps);
  // A new handle of the folder at the first `count` steps (the caller closes it); creates missing ones
  // when `create` is set.
  int openFolder(const EntrySteps& steps, std::size_t count, bool create);
  // Removes what stands at the entry's place so that a later entry of the same name replaces it; a folder
  // is never replaced.
  void clearPlace(int parent, const EntrySteps& steps);
  void checkLink(const EntrySteps& steps, const std::string& target) const;

  std::filesystem::path root_;
  int rootFd_ = -1;
  mode_t umask_;
  EntrySteps cachedParent_;
  int cachedParentFd_ = -1;
  std::vector<Folder> folders_;
  std::vector<EntrySteps> links_;
};

}  // namespace resolver::jvm
