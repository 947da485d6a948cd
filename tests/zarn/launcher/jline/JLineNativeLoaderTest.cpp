// The terminal native library loader, with a small library of the tests embedded in place of the real one.

#include "zarn/launcher/JLineNativeLoader.hpp"

#include <dlfcn.h>
#include <sys/personality.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Properties.hpp"
#include "support/TestSupport.hpp"
#include "zarn/client/BuildInfo.hpp"

namespace {

namespace fs = std::filesystem;
using zarn::launcher::JLineNativeLoader;

// jline-native's folder of the platform that this test program is built for.
#if defined(__x86_64__)
const std::string kPlatform = "Linux/x86_64";
#elif defined(__aarch64__)
const std::string kPlatform = "Linux/arm64";
#else
#error "the folder of this platform's library is not known to the tests"
#endif

// Runs a body in a child process (the loader's state is per process) and gives its exit status.
template <typename Body>
int inChild(Body body) {
  // The child returns the body's result as its exit status, or 99 if an exception escapes. It
  // leaves through _exit so that it neither runs the parent's exit handlers nor flushes output
  // buffers copied by the fork.
  pid_t pid = ::fork();
  if (pid == 0) {
    int code = 1;
    try {
      code = body();
    } catch (...) {
      code = 99;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal is reported above 128, for example 137 for signal 9, which keeps it apart
  // from the small codes and the 99 used here.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> filesUnder(const fs::path& root) {
  std::vector<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
  }
  // Directory iteration has no specified order, so sorting makes the list comparable.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(JLineNativeLoader, PathsFollowTheCacheFolderRules) {
  platform::properties::initHostFacts();
  const std::string home = platform::properties::get("user.home").value();
  ::unsetenv("XDG_CACHE_HOME");
  auto l = JLineNativeLoader::forVersion("3.29.0");
  EXPECT_EQ(l.libraryFile, fs::path(home) / (".cache/zarn/jline/3.29.0/" + kPlatform + "/libjlinenative.so"));
  EXPECT_EQ(l.versionFolder, fs::path(home) / ".cache/zarn/jline/3.29.0");
  ::setenv("XDG_CACHE_HOME", "/x", 1);
  EXPECT_EQ(JLineNativeLoader::forVersion("1").libraryFile, fs::path("/x/zarn/jline/1/" + kPlatform + "/libjlinenative.so"));
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(JLineNativeLoader::resourcePath(), "org/jline/nativ/" + kPlatform + "/libjlinenative.so");
}

// A 32-bit personality makes the kernel name a 32-bit machine ("i686" on x86-64, "armv8l" on arm64), as a
// 32-bit user space on a 64-bit kernel sees it: the library must still be the one this program can load.
TEST(JLineNativeLoader, ThePlatformIsTheProgramsNotTheKernels) {
  const int status = inChild([] {
    platform::properties::initHostFacts();
    if (::personality(PER_LINUX32) == -1) return 2;
    return JLineNativeLoader::nativeLibFolderPathForCurrentOS() == kPlatform ? 0 : 3;
  });
  EXPECT_EQ(status, 0);
}

TEST(JLineNativeLoader, PlacesLoadsAndReusesTheLibrary) {
  testsupport::TempDir cache;
  ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
  const std::string version = zarn::client::Versions::jlineNativeVersion();
  const fs::path lib = cache / ("zarn/jline/" + version + "/" + kPlatform + "/libjlinenative.so");
  for (int run = 0; run < 2; ++run) {  // the second run finds the library in place
    int status = inChild([&] {
      platform::properties::initHostFacts();
      JLineNativeLoader::doInitJLineNative();
      if (!JLineNativeLoader::loaded()) return 2;
      if (platform::properties::get("library.jline.path") != (cache / ("zarn/jline/" + version)).string()) return 3;
      if (platform::properties::get("library.jline.name") != "libjlinenative.so") return 4;
      void* handle = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
      if (!handle) return 5;
      auto answer = reinterpret_cast<int (*)()>(::dlsym(handle, "zarn_test_jline_answer"));
      return answer && answer() == 42 ? 0 : 6;
    });
    EXPECT_EQ(status, 0) << "run " << run;
    EXPECT_EQ(filesUnder(cache.path()), std::vector<std::string>{"zarn/jline/" + version + "/" + kPlatform + "/libjlinenative.so"});
  }
  ::unsetenv("XDG_CACHE_HOME");
}

TEST(JLineNativeLoader, ConcurrentLaunchersPlaceOneLibraryAndLeaveNoTemporaryFile) {
  testsupport::TempDir cache;
  ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
  std::vector<pid_t> children;
  for (int i = 0; i < 12; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      int code = 0;
      try {
        platform::properties::initHostFacts();
        JLineNativeLoader::forVersion("9.9").loadSlow();
      } catch (...) {
        code = 1;
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(filesUnder(cache.path()), std::vector<std::string>{"zarn/jline/9.9/" + kPlatform + "/libjlinenative.so"});
  ::unsetenv("XDG_CACHE_HOME");
}

TEST(JLineNativeLoader, ACacheFolderThatCannotBeWrittenFails) {
  // A cache folder below a plain file cannot be created, whoever runs the test.
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "file", "");
  ::setenv("XDG_CACHE_HOME", (dir / "file").c_str(), 1);
  int status = inChild([&] {
    platform::properties::initHostFacts();
    JLineNativeLoader::doInitJLineNative();
    return 0;
  });
  // The 99 comes from the catch in inChild(), so the loader threw; a crash would give a value
  // above 128 and a silent return 0.
  EXPECT_EQ(status, 99);
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
