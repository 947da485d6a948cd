// The resolution layer against the reference resolver on random small repositories: the same class path in
// the same order, or an error of the same kind. ZARN_RESOLUTION_SEEDS=<first>:<count> runs other seeds
// (a failure names its seed), and ZARN_RESOLUTION_KEEP=<folder> keeps a copy of each repository
// where they disagree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "RandomRepository.hpp"
#include "ReferenceResolver.hpp"
#include "ResolverTestEnv.hpp"
#include "resolver/Cache.hpp"

namespace {

namespace fs = std::filesystem;
using resolvertest::ModelRepository;

constexpr std::uint64_t kFirstSeed = 1;
constexpr std::uint64_t kSeeds = 300;

struct Outcome {
  std::vector<std::string> classPath;
  std::string error, message;
};

Outcome resolveForReal(const fs::path& repo, resolver::FileCache& cache, std::size_t exactContexts) {
  Outcome out;
  resolver::ResolveOptions options;
  options.exactContextsPerModule = exactContexts;
  try {
    for (const auto& f :
         resolver::fetchClassPath({"g:root:1.0"}, {resolver::repositoryOf(repo.string())}, cache, options))
      out.classPath.push_back(fs::relative(f, repo).generic_string());
  } catch (const resolver::ResolverError& e) {
    out.message = e.what();
    out.error = resolvertest::errorKind(out.message);
  }
  return out;
}

// Removes the files of the last repository but keeps its folders: a module folder without a POM is not a
// module, and removing folders is slow on some disks.
void clearFiles(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  for (const auto& f : files) fs::remove(f);
}

std::string shown(const std::vector<std::string>& classPath, const std::string& error, const std::string& detail) {
  if (!error.empty()) return "error " + error + " (" + detail + ")";
  std::string s;
  for (const auto& p : classPath) s += "\n    " + p;
  return s.empty() ? "(empty class path)" : s;
}

TEST(ResolutionProperty, AgreesWithTheReferenceOnRandomRepositories) {
  std::uint64_t first = kFirstSeed, count = kSeeds;
  if (const char* seeds = std::getenv("ZARN_RESOLUTION_SEEDS")) {
    std::string s = seeds;
    first = std::stoull(s.substr(0, s.find(':')));
    count = std::stoull(s.substr(s.find(':') + 1));
  }
  resolvertest::IsolatedCache env;
  resolver::FileCache cache(resolver::CacheSettings::fromEnvironment(), resolver::ProgressLogger::silent());
  const fs::path repo = env.dir() / "repo";
  int failures = 0;
  std::map<std::string, int> kinds;
  for (std::uint64_t seed = first; seed < first + count && failures < 5; ++seed) {
    ModelRepository model = resolvertest::randomRepository(seed);
    clearFiles(repo);
    model.write(repo);
    resolvertest::ReferenceOutcome expected = resolvertest::referenceResolve(model);
    ++kinds[expected.error.empty() ? "class path" : expected.error];
    bool same = true;
    // As configured, and narrowing every context of every module to what can matter below it.
    for (std::size_t exactContexts : {resolver::ResolveOptions{}.exactContextsPerModule, std::size_t{0}}) {
      Outcome actual = resolveForReal(repo, cache, exactContexts);
      if (expected.error.empty() ? actual.error.empty() && actual.classPath == expected.classPath
                                 : actual.error == expected.error)
        continue;
      same = false;
      ++failures;
      ADD_FAILURE() << "seed " << seed << " (ZARN_RESOLUTION_SEEDS=" << seed << ":1), exact contexts per module "
                    << exactContexts << "\nrepository:\n"
                    << model.listing() << "reference: " << shown(expected.classPath, expected.error, expected.detail)
                    << "\nresolver:  " << shown(actual.classPath, actual.error, actual.message) << "\n";
      break;
    }
    if (const char* keep = std::getenv("ZARN_RESOLUTION_KEEP"); keep && !same)
      fs::copy(repo, fs::path(keep) / ("repo-" + std::to_string(seed)), fs::copy_options::recursive);
  }
  std::string summary;
  for (const auto& [k, n] : kinds) summary += " " + k + "=" + std::to_string(n);
  RecordProperty("outcomes", summary);
  std::cout << "outcomes:" << summary << "\n";
}

}  // namespace
