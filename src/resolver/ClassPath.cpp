// Module resolution to artifact files: the graph, then every artifact of it fetched in parallel.
#include <set>

#include "resolver/Cache.hpp"
#include "resolver/FileCacheLookup.hpp"
#include "resolver/ModuleStore.hpp"
#include "resolver/Resolution.hpp"
#include "resolver/Url.hpp"

namespace resolver {

namespace fs = std::filesystem;

namespace {

// Asked both for the type of a dependency and for the packaging its project declares.
bool jarLike(const std::string& kind) {
  static const std::set<std::string> types = {"jar",         "bundle",     "maven-plugin", "eclipse-plugin", "ejb",
                                              "ejb-client",  "test-jar",   "hk2-jar",      "orbit",          "scala-jar",
                                              "takari-jar",  "java-source", "javadoc"};
  return types.count(kind) > 0;
}

struct Wanted {
  std::string url;
  // When false, a missing file is left out of the class path without an error.
  bool required;
};

// The artifact a resolved module contributes to the class path, if any.
std::optional<Wanted> artifactOf(const ResolvedModule& m) {
  const Project& p = *m.project;
  if (p.relocation || m.type == "pom" || !jarLike(m.type)) return std::nullopt;
  std::string classifier = m.classifier;
  // With this default a test-jar of artifact lib at version 1.0 is looked for as
  // lib-1.0-tests.jar.
  if (m.type == "test-jar" && classifier.empty()) classifier = "tests";
  bool required;
  // With a classifier the file has to exist. Without one the project's packaging decides: a
  // jar-like packaging makes the file required, another such as "war" leaves it optional.
  if (!classifier.empty()) required = true;
  else if (!p.packaging || *p.packaging == "pom") required = false;  // a jar only when there is one
  else required = jarLike(*p.packaging);
  std::string name = m.id.artifact + "-" + m.id.version + (classifier.empty() ? "" : "-" + classifier) + ".jar";
  return Wanted{p.repository.root + "/" + modulePath(m.id, name), required};
}

}  // namespace

std::vector<fs::path> fetchClassPath(const std::vector<std::string>& modules, const std::vector<Repository>& repositories,
                                     FileCache& cache, const ResolveOptions& options) {
  std::vector<Dependency> roots;
  for (const auto& m : modules) roots.push_back(parseModule(m));
  ModuleStore store(cache, repositories, options);
  std::vector<ResolvedModule> graph = resolveGraph(store, roots, options.exactContextsPerModule);

  // Filled in graph order and read back in that order, so the class path does not depend on which
  // download ends first.
  std::vector<std::pair<Wanted, std::shared_future<Lookup>>> pending;
  for (const auto& m : graph) {
    std::optional<Wanted> w = artifactOf(m);
    if (!w) continue;
    // Cached artifacts are answered here; only downloads go to the workers.
    std::optional<Lookup> now = lookupCached(cache, w->url);
    if (now) {
      // A future that is ready from the start lets the loop below treat cached and downloaded
      // artifacts alike.
      std::promise<Lookup> ready;
      ready.set_value(*now);
      pending.emplace_back(*w, ready.get_future().share());
    } else {
      pending.emplace_back(*w, lookupAsync(cache, w->url));
    }
  }

  std::vector<fs::path> files;
  std::vector<std::pair<std::string, std::string>> failures;  // shown URL, reason
  // Each DownloadError is gathered rather than passed on at once, so that one run names all the
  // artifacts that failed. An exception of another type ends the loop.
  for (auto& [wanted, future] : pending) {
    try {
      Lookup l = future.get();
      if (l.file) files.push_back(*l.file);
      else if (wanted.required) failures.emplace_back(displayUrl(wanted.url), l.missingReason);
    } catch (const DownloadError& e) {
      failures.emplace_back(e.url(), e.reason());
    }
  }
  // A single failure stays a DownloadError with its own URL and reason; several are merged into
  // one ResolutionError.
  if (failures.size() == 1) throw DownloadError(failures[0].first, failures[0].second);
  if (!failures.empty()) {
    std::string text = "Cannot fetch " + std::to_string(failures.size()) + " artifacts:";
    for (const auto& [url, reason] : failures) text += "\n  " + url + " (" + reason + ")";
    throw ResolutionError(text);
  }
  return files;
}

}  // namespace resolver
