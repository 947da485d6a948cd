// resolver_bench <group:artifact:version> <repository> <cache folder> <runs> [--warm]
// Times the resolution of a module to its class path. Cold runs (the default) start each from an empty
// download cache; warm runs reuse the cache in offline mode, so no network is used. Prints each run and the
// median in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "resolver/Cache.hpp"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: resolver_bench <module> <repository> <cache folder> <runs> [--warm]\n");
    return 2;
  }
  const std::string module = argv[1];
  const std::string repository = argv[2];
  const std::filesystem::path cacheDir = argv[3];
  const int runs = std::atoi(argv[4]);
  const bool warm = argc > 5 && std::string(argv[5]) == "--warm";
  std::vector<double> times;
  try {
    for (int i = 0; i < runs; ++i) {
      if (!warm) std::filesystem::remove_all(cacheDir);
      auto start = std::chrono::steady_clock::now();
      resolver::CacheSettings settings = resolver::CacheSettings::fromEnvironment();
      settings.root = cacheDir;
      settings.offline = warm;
      resolver::FileCache cache(settings, resolver::ProgressLogger::silent());
      std::vector<std::filesystem::path> files =
          resolver::fetchClassPath({module}, {resolver::repositoryOf(repository)}, cache);
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      times.push_back(ms);
      std::printf("%s run %d: %.1f ms, %zu files\n", warm ? "warm" : "cold", i + 1, ms, files.size());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::sort(times.begin(), times.end());
  std::printf("median %.1f ms\n", times[times.size() / 2]);
  return 0;
}
