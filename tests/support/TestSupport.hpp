#pragma once
// Helpers shared by the tests: temporary folders, files, and running the built programs.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its content when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, const std::string& content);
std::string readFile(const std::filesystem::path& path);

// The message of the exception that the call ends with, or "(no error)".
std::string errorOf(const std::function<void()>& call);

// The seed inputs of a fuzz target (the files of fuzz/corpus/<name>), by path.
std::map<std::filesystem::path, std::string> fuzzSeeds(const std::string& name);

struct RunResult {
  int status = -1;  // exit code, or 128 + signal
  std::string out;
  std::string err;
};

struct RunOptions {
  std::optional<std::filesystem::path> cwd;
  std::map<std::string, std::string> setEnv;  // added to (or replacing in) the test's environment
  std::vector<std::string> unsetEnv;
  std::string stdinText;  // written to the child's standard input, which is then closed
};

// Runs a program to its end, capturing standard output and error.
RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// The command line that runs a program of this build with the arguments: in a cross build, through the
// build's emulator, since the kernel cannot start the target's programs itself.
std::vector<std::string> programCommand(const std::filesystem::path& program,
                                        const std::vector<std::string>& args = {});

// The built launcher.
std::filesystem::path zarnBinary();
std::filesystem::path binaryDir();
std::filesystem::path sourceDir();

}  // namespace testsupport
