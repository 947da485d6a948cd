#pragma once
// Archives built by the tests, entry by entry, so that each can hold exactly the entry a case needs.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace jvmtest {

struct Entry {
  enum class Kind { File, Folder, Symlink, Hardlink, CharDevice, Fifo };
  Kind kind;
  std::string name;
  std::string content;  // a file's data, or a link's target
  mode_t mode = 0644;
  std::int64_t size = -1;  // a file's size when more than its data: the writer pads it with zeros

  // A file of `size` zero bytes, written without holding them in memory.
  static Entry zeros(std::string name, std::int64_t size) { return {Kind::File, std::move(name), {}, 0644, size}; }

  static Entry file(std::string name, std::string content, mode_t mode = 0644) {
    return {Kind::File, std::move(name), std::move(content), mode};
  }
  static Entry folder(std::string name, mode_t mode = 0755) { return {Kind::Folder, std::move(name), {}, mode}; }
  static Entry symlink(std::string name, std::string target) {
    return {Kind::Symlink, std::move(name), std::move(target), 0777};
  }
  static Entry hardlink(std::string name, std::string target) {
    return {Kind::Hardlink, std::move(name), std::move(target), 0644};
  }
  static Entry device(std::string name) { return {Kind::CharDevice, std::move(name), {}, 0600}; }
  static Entry fifo(std::string name) { return {Kind::Fifo, std::move(name), {}, 0600}; }
};

enum class Format { TarGz, TarXz, Zip };

void writeArchive(const std::filesystem::path& file, Format format, const std::vector<Entry>& entries);

// A runtime archive: "<top>/bin/java" is a script that runs the machine's own java with its arguments,
// "<top>/release" names the version.
std::vector<Entry> runtimeEntries(const std::string& top, const std::string& version);

// The machine's own java program (JAVA_HOME's, else the one on PATH, resolved).
std::filesystem::path hostJava();

}  // namespace jvmtest
