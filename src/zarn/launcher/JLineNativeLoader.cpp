/*
 * Copies the embedded terminal library to a cache file whose path holds its version and platform,
 * then opens it with dlopen. doInitJLineNative drives the work: it derives the paths through
 * forVersion, calls loadSlow when the file is missing, sets the two process properties and loads
 * the library. One mutex is held for that whole sequence, so threads of this process take turns.
 * Between processes there is no lock; the unique temporary name and the final rename keep them
 * apart.
 */
#include "zarn/launcher/JLineNativeLoader.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/Console.hpp"
#include "platform/Environment.hpp"
#include "platform/Errors.hpp"
#include "platform/Properties.hpp"
#include "zarn/client/BuildInfo.hpp"
#include "zarn/constants/Util.hpp"

namespace zarn::launcher {

namespace fs = std::filesystem;

namespace {

// The function-local static is constructed on first use, so the mutex is ready even for a caller
// that runs during static initialisation.
std::mutex& loaderMutex() {
  static std::mutex m;
  return m;
}

bool initialised = false;  // guarded by loaderMutex
// Also guarded by loaderMutex. It stays false when the build bundles no library, although
// initialised is then true.
bool libraryLoaded = false;

std::string randomUuid() {
  std::random_device rd;
  std::mt19937_64 rng((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
  unsigned char b[16];
  for (int i = 0; i < 16; i += 8) {
    std::uint64_t v = rng();
    std::memcpy(b + i, &v, 8);
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  // Keeps the low six bits and sets the top two to 10, so 0xFF becomes 0xBF and this group starts
  // with 8, 9, a or b.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // IETF variant
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[b[i] >> 4];
    s += hex[b[i] & 15];
  }
  return s;
}

// The library is loaded into this program, so it is the one built for the program's architecture, which the
// kernel's machine name need not be (a 32-bit user space on a 64-bit kernel). jline-native's folder names.
std::string archFolder() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#else
  struct utsname u {};
  return uname(&u) == 0 ? u.machine : "";
#endif
}

}  // namespace

std::string JLineNativeLoader::nativeLibFolderPathForCurrentOS() {
  const std::string& os = constants::Util::lowerCaseOsName();
  // Only the start of the name is compared, and a name with neither prefix counts as Linux.
  std::string osFolder = os.rfind("windows", 0) == 0 ? "Windows" : os.rfind("mac", 0) == 0 ? "Mac" : "Linux";
  return osFolder + "/" + archFolder();
}

std::string JLineNativeLoader::libraryFileName() {
  if (constants::Util::isWindows()) return "jlinenative.dll";
  if (constants::Util::lowerCaseOsName().rfind("mac", 0) == 0) return "libjlinenative.jnilib";
  return "libjlinenative.so";
}

std::string JLineNativeLoader::resourcePath() {
  return "org/jline/nativ/" + nativeLibFolderPathForCurrentOS() + "/" + libraryFileName();
}

JLineNativeLoader JLineNativeLoader::forVersion(const std::string& version) {
  JLineNativeLoader l;
  if (constants::Util::isWindows()) {
    l.cacheFolder = fs::path(platform::env::get("UserProfile").value_or("")) / ".cache" / "zarn";
  } else if (auto xdg = platform::env::get("XDG_CACHE_HOME")) {
    l.cacheFolder = fs::path(*xdg) / "zarn";
  } else {
    l.cacheFolder = fs::path(platform::properties::get("user.home").value_or("")) / ".cache" / "zarn";
  }
  // With XDG_CACHE_HOME=/c and version 1.2 on 64-bit x86 Linux, this is /c/zarn/jline/1.2 and the
  // file is Linux/x86_64/libjlinenative.so below it.
  l.versionFolder = l.cacheFolder / ("jline/" + version);
  l.libraryFile = l.versionFolder / nativeLibFolderPathForCurrentOS() / libraryFileName();
  return l;
}

void JLineNativeLoader::loadSlow() const {
  const auto resource = jlineNativeResource(resourcePath());
  if (!resource) throw platform::IOError("No terminal native library in the launcher for " + resourcePath());
  // The temporary file is a sibling of the target, which keeps the rename within one folder.
  const fs::path temp = libraryFile.string() + "-" + randomUuid();
  struct TempGuard {
    const fs::path& path;
    // Runs on every way out; after a successful rename the name is gone and the unlink does
    // nothing.
    ~TempGuard() { ::unlink(path.c_str()); }
  } guard{temp};
  try {
    std::error_code ec;
    fs::create_directories(libraryFile.parent_path(), ec);
    if (ec) throw platform::IOError(libraryFile.parent_path().string() + ": " + ec.message());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (fd < 0) platform::throwErrno(temp.string());
    try {
      platform::console::writeAll(fd, *resource);
    } catch (...) {
      ::close(fd);
      throw;
    }
    // Some file systems report a failed write only at close, so the result is checked before the
    // file gets its final name.
    if (::close(fd) != 0) platform::throwErrno(temp.string());
    if (fs::exists(libraryFile, ec)) return;  // another launcher placed it first
    if (::rename(temp.c_str(), libraryFile.c_str()) != 0) {
      // Saved first, because the existence check below may change errno.
      int err = errno;
      if ((err == EACCES || err == EPERM || err == EEXIST) && fs::exists(libraryFile, ec)) return;
      platform::throwErrno(libraryFile.string(), err);
    }
  } catch (const platform::IOError&) {
    std::throw_with_nested(std::runtime_error("Failed to place the terminal native library at " + libraryFile.string()));
  }
}

bool JLineNativeLoader::loaded() {
  std::lock_guard<std::mutex> guard(loaderMutex());
  return libraryLoaded;
}

void JLineNativeLoader::doInitJLineNative() {
  std::lock_guard<std::mutex> guard(loaderMutex());
  if (initialised) return;
  if (!jlineNativeBundled()) {
    initialised = true;  // this build carries no library: nothing to place or load
    return;
  }
  const JLineNativeLoader loader = forVersion(client::Versions::jlineNativeVersion());
  std::error_code ec;
  if (!fs::exists(loader.libraryFile, ec)) loader.loadSlow();
  // This is the version folder, not the platform folder below it that holds the file.
  platform::properties::set("library.jline.path", loader.versionFolder.string());
  platform::properties::set("library.jline.name", loader.libraryFile.filename().string());
  // RTLD_NOW resolves the symbols here, so a missing one fails this call and not a later use.
  if (!::dlopen(loader.libraryFile.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    const char* why = ::dlerror();
    throw std::runtime_error("Cannot load " + loader.libraryFile.string() + ": " + (why ? why : "unknown error"));
  }
  // Both flags are set only after dlopen succeeds; an exception before this leaves them false, and
  // the next call tries again.
  libraryLoaded = true;
  initialised = true;
}

}  // namespace zarn::launcher
