/*
 * Starts real programs with usable and unusable folders, input files and names, and compares the
 * wording of each failure. Each row of a table goes through startFailure, which builds the spec,
 * starts the child and gives either the error's text or "started".
 */
#include "platform/Process.hpp"

#include <gtest/gtest.h>

#include "platform/Errors.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;

// The message of the IOError that the start fails with, or "started".
std::string startFailure(const std::vector<std::string>& argv, const std::optional<std::string>& workingDirectory,
                         const std::optional<std::string>& stdinFile) {
  platform::ProcessSpec spec;
  spec.argv = argv;
  spec.workingDirectory = workingDirectory;
  if (stdinFile) spec.in = platform::Redirect::file(*stdinFile);
  spec.out = platform::Redirect::discard();
  try {
    platform::Process p = platform::Process::start(spec);
    // Waiting leaves no child behind. The exit status is not looked at, so "started" says only
    // that the launch worked.
    p.waitFor();
  } catch (const platform::IOError& e) {
    return e.what();
  }
  return "started";
}

TEST(Process, AStartThatFailsNamesTheProgramOrWhatTheChildCouldNotUse) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "file", "");
  const std::string missing = (dir / "gone").string();
  const std::string file = (dir / "file").string();
  // The name holds a byte that is not UTF-8 and an escape character; the message has to show both
  // as \xE9 and \x1B, while the folder is looked up by its real bytes.
  const std::string odd = (dir / "caf\xE9\x1B").string();
  // One start and the text expected from it. Where both the folder and the program are missing,
  // the folder is the one named.
  struct Case {
    std::vector<std::string> argv;
    std::optional<std::string> workingDirectory;
    std::string failure;
    // Last and with a default, so that rows without an input file can leave it out.
    std::optional<std::string> stdinFile = std::nullopt;
  } cases[] = {
      {{"true"}, dir.path().string(), "started"},
      {{"true"}, missing,
       "Cannot run program \"true\": cannot enter its working folder " + missing + ": No such file or directory"},
      {{"true"}, file, "Cannot run program \"true\": cannot enter its working folder " + file + ": Not a directory"},
      {{"true"}, odd,
       "Cannot run program \"true\": cannot enter its working folder " + dir.path().string() +
           "/caf\\xE9\\x1B: No such file or directory"},
      {{"no-such-program-anywhere"}, dir.path().string(),
       "Cannot run program \"no-such-program-anywhere\": No such file or directory"},
      {{"no-such-program-anywhere"}, missing,
       "Cannot run program \"no-such-program-anywhere\": cannot enter its working folder " + missing +
           ": No such file or directory"},
      {{"true"}, std::nullopt, "Cannot run program \"true\": cannot open its standard input " + missing +
           ": No such file or directory", missing},
  };
  for (const auto& c : cases) EXPECT_EQ(startFailure(c.argv, c.workingDirectory, c.stdinFile), c.failure);
}

}  // namespace
