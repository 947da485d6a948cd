// Unpacking a runtime archive into the archive cache's form, beside `tar -xzf` of the same file.
// Usage: jvm_unpack_bench <archive.tar.gz> <scratch folder> [runs]
// Each run unpacks into a fresh folder (removed afterwards, untimed); the two take turns so that both see
// the same state of the page cache. Prints the median wall time of each and their ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Process.hpp"
#include "resolver/jvm/ArchiveUnpacker.hpp"

namespace fs = std::filesystem;

namespace {

double seconds(const std::chrono::steady_clock::duration& d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename F>
double timed(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return seconds(std::chrono::steady_clock::now() - start);
}

void runTar(const fs::path& archive, const fs::path& target) {
  platform::ProcessSpec spec;
  spec.argv = {"tar", "-xzf", archive.string(), "-C", target.string()};
  int status = platform::Process::start(spec).waitFor();
  if (status != 0) {
    std::fprintf(stderr, "tar failed with %d\n", status);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <archive.tar.gz> <scratch folder> [runs]\n", argv[0]);
    return 2;
  }
  fs::path archive = fs::absolute(argv[1]);
  fs::path scratch = fs::absolute(argv[2]);
  int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  std::printf("archive: %s (%.1f MiB)\n", archive.c_str(), static_cast<double>(fs::file_size(archive)) / (1 << 20));

  std::vector<double> ours, tar;
  for (int i = 0; i <= runs; ++i) {  // run 0 warms the page cache and is not counted
    fs::path a = scratch / "zarn", b = scratch / "tar";
    fs::remove_all(a);
    fs::remove_all(b);
    fs::create_directories(a);
    fs::create_directories(b);
    double t1 = timed([&] { resolver::jvm::unpackArchive(archive, resolver::jvm::ArchiveType::Tgz, a); });
    double t2 = timed([&] { runTar(archive, b); });
    if (i > 0) {
      ours.push_back(t1);
      tar.push_back(t2);
    }
    std::printf("run %d: zarn %.3f s, tar %.3f s%s\n", i, t1, t2, i == 0 ? " (warm-up)" : "");
  }
  fs::remove_all(scratch / "zarn");
  fs::remove_all(scratch / "tar");
  double o = median(ours), t = median(tar);
  std::printf("median: zarn %.3f s, tar -xzf %.3f s, ratio %.2f (goal: at most 1.10)\n", o, t, o / t);
  return 0;
}
