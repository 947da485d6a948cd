/*
 * Turns module coordinates into effective POMs and merged version listings, reading an ordered
 * list of repositories through a file cache. project() keeps what compute() builds; compute()
 * walks the parent chain through raw(), settles profiles and properties, interpolates, merges
 * dependencies and management, and calls project() again for each imported BOM. raw() and
 * prefetchVersions() try the cache on the calling thread, then post a job that fulfils a shared
 * future, so a prefetch and a later blocking request share one fetch. The mutex guards the maps of
 * futures and the job count. The finished projects, the chain being computed and the shared
 * managements are used without it, so project() must run on one thread at a time.
 */
#include "resolver/ModuleStore.hpp"

#include <sys/utsname.h>

#include <cctype>
#include <functional>

#include "platform/Properties.hpp"
#include "resolver/FileCacheLookup.hpp"
#include "resolver/Metadata.hpp"
#include "resolver/Url.hpp"
#include "resolver/Version.hpp"

namespace resolver {

namespace fs = std::filesystem;

namespace {

using PropertyMap = std::unordered_map<std::string, std::string>;

std::string lower(std::string s) {
  // tolower is undefined for a negative char, so a byte above 127 has to go through unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "org.example.lib" becomes "org/example/lib". Nothing is checked here: callers run
// requireSafeGroup first.
std::string groupPath(const std::string& group) {
  std::string p = group;
  for (char& c : p)
    if (c == '.') c = '/';
  return p;
}

// Bounds on what the POMs of a repository can make one resolution do.
constexpr std::size_t kMaxParents = 64;       // POMs above a module
constexpr std::size_t kMaxImportDepth = 64;   // BOMs imported by BOMs imported by ...
constexpr std::size_t kMaxPoms = 20000;       // POMs, and version listings, in one resolution (real: thousands)
constexpr int kMaxReferenceDepth = 16;        // a property whose value refers to a property ...
// The text that property references may produce in one effective POM: references that multiply (a
// property holding "${b}${b}", b holding "${c}${c}", ...) would otherwise grow without end.
constexpr std::size_t kMaxExpansion = std::size_t(32) << 20;

using PropertyLookup = std::function<std::optional<std::string>(const std::string&)>;

// What property references may still add, and where they come from (for the error).
struct Expansion {
  // One budget serves a whole recursion, and text is charged again at each level that copies it:
  // what a nested value adds at depth 2 counts there, at depth 1 and at depth 0.
  std::size_t left = kMaxExpansion;
  // A reference, so the string must outlive the budget; compute passes the URL of a POM that its
  // chain keeps alive.
  const std::string& source;
  void add(std::string& out, std::string_view text) {
    // Compared before the subtraction, because the unsigned remainder would wrap round to a huge
    // allowance.
    if (text.size() > left)
      throw ResolutionError("Property references in " + source + " expand to more than " +
                            std::to_string(kMaxExpansion >> 20) + " MiB of text");
    left -= text.size();
    out += text;
  }
};

// "${name}" references replaced by what lookup finds; unknown ones stay as written.
std::string interpolate(const std::string& text, const PropertyLookup& lookup, Expansion& budget, int depth = 0) {
  // Text without references is returned uncharged; the caller pays when it appends it. The depth
  // test ends indirect cycles: with a = "${b}" and b = "${a}", expanding "${a}" stops at depth 17
  // and leaves "${b}" as text.
  if (text.find("${") == std::string::npos || depth > kMaxReferenceDepth) return text;
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t open = text.find("${", i);
    if (open == std::string::npos) {
      budget.add(out, std::string_view(text).substr(i));
      break;
    }
    // The first closing brace ends the name, so references do not nest inside names: "${a${b}}"
    // looks up "a${b".
    std::size_t close = text.find('}', open + 2);
    if (close == std::string::npos) {
      budget.add(out, std::string_view(text).substr(i));
      break;
    }
    // For "a-${v}.jar", i is 0, open 2 and close 5: "a-" is copied, the name is "v", and the scan
    // resumes at 6 with ".jar".
    budget.add(out, std::string_view(text).substr(i, open - i));
    std::string name = text.substr(open + 2, close - open - 2);
    std::optional<std::string> value = lookup(name);
    // A value that mentions its own name, such as version = "${version}-x", would grow at each
    // level, so the reference stays as written. Longer cycles are left to the depth limit.
    if (value && value->find("${" + name + "}") == std::string::npos)
      budget.add(out, interpolate(*value, lookup, budget, depth + 1));
    else
      budget.add(out, std::string_view(text).substr(open, close - open + 1));
    i = close + 1;
  }
  return out;
}

struct HostFacts {
  std::string osName, osArch, osVersion;
};

// Computed on the first call and kept for the life of the process, so later changes to the
// properties have no effect. Initialization of a local static is thread-safe.
const HostFacts& hostFacts() {
  static const HostFacts facts = [] {
    HostFacts f;
    utsname u{};
    ::uname(&u);
    // The platform property wins over uname. Lower case matters here: familyMatches compares this
    // value with lower-case names without converting it again.
    f.osName = lower(platform::properties::get("os.name").value_or(u.sysname));
    std::string arch = platform::properties::get("os.arch").value_or(u.machine);
    // JVMs on Linux report this architecture as amd64, the name that profile conditions written
    // for os.arch use.
    f.osArch = lower(arch == "x86_64" ? "amd64" : arch);
    f.osVersion = lower(u.release);
    return f;
  }();
  return facts;
}

// "!x" negates; comparison ignores case.
bool matchesValue(const std::string& condition, const std::string& actual) {
  // An empty condition restricts nothing, so an os block that gives only a family is not turned
  // down over its name, arch or version.
  if (condition.empty()) return true;
  if (condition[0] == '!') return lower(condition.substr(1)) != lower(actual);
  return lower(condition) == lower(actual);
}

bool familyMatches(const std::string& condition) {
  if (condition.empty()) return true;
  bool negate = condition[0] == '!';
  std::string fam = lower(negate ? condition.substr(1) : condition);
  const std::string& os = hostFacts().osName;
  bool windows = os.starts_with("windows"), mac = os.find("mac") != std::string::npos;
  bool holds = fam == "unix" ? !windows && (!mac || true) : fam == "windows" ? windows : fam == "mac" ? mac
               : fam == "linux" ? os == "linux" : false;
  // An unknown family does not hold, so its negation holds on every host.
  return negate ? !holds : holds;
}

bool jdkMatches(const std::string& condition, const std::optional<std::string>& java) {
  // Without a known Java version no jdk condition holds, not even a negated one.
  if (!java) return false;
  bool negate = !condition.empty() && condition[0] == '!';
  std::string c = negate ? condition.substr(1) : condition;
  bool holds;
  if (!c.empty() && (c[0] == '[' || c[0] == '(')) {
    holds = VersionConstraint::parse(c).contains(*java);
  } else {
    // A plain version is a prefix that must end at a separator: "1.8" matches "1.8.0_292" but not
    // "1.80", and "11" matches "11.0.2" but not "110".
    holds = *java == c || java->starts_with(c + ".") || java->starts_with(c + "_") || java->starts_with(c + "-");
  }
  return negate ? !holds : holds;
}

// Whether a profile's activation conditions all hold (activeByDefault aside: see compute).
bool isActivated(const Profile& p, const PropertyMap& props, const std::optional<std::string>& java) {
  // Stays false for a profile without conditions, which is then not activated here and depends on
  // activeByDefault alone.
  bool any = false;
  for (const auto& pc : p.properties) {
    any = true;
    std::string name = pc.name;
    bool negate = !name.empty() && name[0] == '!';
    if (negate) name = name.substr(1);
    auto it = props.find(name);
    bool holds;
    // Four forms: "!name" wants the property missing and ignores the value; a name without a value
    // wants it present; the value "!x" wants it missing or different; the value "x" wants an exact
    // match, case included.
    if (negate) holds = it == props.end();
    else if (!pc.hasValue || pc.value.empty()) holds = it != props.end();
    else if (pc.value[0] == '!') holds = it == props.end() || it->second != pc.value.substr(1);
    else holds = it != props.end() && it->second == pc.value;
    if (!holds) return false;
  }
  if (p.os) {
    any = true;
    const HostFacts& h = hostFacts();
    if (!matchesValue(p.os->name, h.osName) || !familyMatches(p.os->family) || !matchesValue(p.os->arch, h.osArch) ||
        !matchesValue(p.os->version, h.osVersion))
      return false;
  }
  if (p.jdk) {
    any = true;
    if (!jdkMatches(*p.jdk, java)) return false;
  }
  // A condition marked as unsupported counts as not met, even when all the others hold.
  if (p.unsupportedCondition) return false;
  return any;
}

}  // namespace

void requireSafeDependency(const Dependency& d, const std::string& source) {
  requireSafeGroup(d.group, source);
  requireSafeSegment(d.artifact, "artifact id", source);
  // Version, classifier and type may be left out of a dependency, so they are checked only when
  // given; group and artifact are checked in every case.
  if (!d.version.empty()) requireSafeSegment(d.version, "version", source);
  if (!d.classifier.empty()) requireSafeSegment(d.classifier, "classifier", source);
  if (!d.type.empty()) requireSafeSegment(d.type, "type", source);
}

std::string modulePath(const Coordinates& id, const std::string& fileName) {
  requireSafeGroup(id.group);
  requireSafeSegment(id.artifact, "artifact id");
  requireSafeSegment(id.version, "version");
  requireSafeSegment(fileName, "file name");
  // Reported by itself, since looking for a folder named after an unreplaced reference would end
  // in a misleading "not found".
  if (id.version.find("${") != std::string::npos)
    throw ResolutionError("Unresolved property in the version of " + id.group + ":" + id.artifact + ": " + id.version);
  // For org.example:lib:1.2 and the file lib-1.2.pom this gives org/example/lib/1.2/lib-1.2.pom.
  return groupPath(id.group) + "/" + id.artifact + "/" + id.version + "/" + fileName;
}

// The cache is held by reference and used by background jobs, so it must outlive the store.
ModuleStore::ModuleStore(FileCache& cache, std::vector<Repository> repositories, ResolveOptions options)
    : cache_(cache), repositories_(std::move(repositories)), options_(std::move(options)) {}

ModuleStore::~ModuleStore() {
  // Jobs not yet begun end at once and start no others; only downloads under way are waited for.
  closing_ = true;
  // Jobs capture a bare this, so no member may go before the count is zero. Each job lowers the
  // count and notifies with the mutex held, so this wait cannot return between the two steps.
  std::unique_lock<std::mutex> lock(mutex_);
  jobsDone_.wait(lock, [this] { return pendingJobs_ == 0; });
}

std::shared_ptr<const ModuleStore::Raw> ModuleStore::readRaw(const Coordinates& id, const Repository& repo,
                                                            const std::string& url, const fs::path& file,
                                                            std::vector<std::string> tried) {
  auto raw = std::make_shared<Raw>();
  raw->tried = std::move(tried);
  TextFile text;
  try {
    text = readTextFile(file, cache_.settings().maxTextFileBytes);
  } catch (const ResolverError& e) {
    throw ResolutionError("Cannot read the POM of " + id.text() + ": " + e.what());
  }
  try {
    raw->pom = parsePom(text.content, displayUrl(url));
  } catch (const ResolutionError& e) {
    // An error page cached as the POM would fail every later run, offline ones too.
    std::string note = discardDownload(cache_, url, text.identity);
    // A note means that discardDownload has something to tell the user, which takes a new
    // exception; otherwise the original goes on unchanged.
    if (!note.empty()) throw ResolutionError(e.what() + note);
    throw;
  }
  // Becomes Project::repository, so it must be the repository that gave this POM and not merely
  // the first in the list.
  raw->repository = repo;
  raw->url = displayUrl(url);
  return raw;
}

// A module that no repository has is not an error here: the result has no pom and lists what was
// tried, and compute turns that into the message.
std::shared_ptr<const ModuleStore::Raw> ModuleStore::fetchRaw(const Coordinates& id) {
  const std::string path = modulePath(id, id.artifact + "-" + id.version + ".pom");
  std::vector<std::string> tried;
  for (const auto& repo : repositories_) {
    std::string url = repo.root + "/" + path;
    Lookup found;
    try {
      found = lookup(cache_, url);
    } catch (const DownloadError& e) {
      // A failed download, unlike a missing file, ends the search: going on could take the module
      // from a later repository than the first that has it. With nothing tried before, the error
      // needs no list and passes through as it is.
      if (tried.empty()) throw;
      // The repositories before this one do not have the module: the error names them too.
      std::string text = "Module " + id.text() + " cannot be fetched; tried:";
      for (const auto& t : tried) text += "\n  " + t;
      std::throw_with_nested(ResolutionError(text + "\n  " + e.url() + " (" + e.reason() + ")"));
    }
    if (found.file) return readRaw(id, repo, url, *found.file, std::move(tried));
    tried.push_back(displayUrl(url) + " (" + found.missingReason + ")");
  }
  auto raw = std::make_shared<Raw>();
  raw->tried = std::move(tried);
  return raw;
}

std::optional<std::shared_ptr<const ModuleStore::Raw>> ModuleStore::cachedRaw(const Coordinates& id) {
  const std::string path = modulePath(id, id.artifact + "-" + id.version + ".pom");
  std::vector<std::string> tried;
  for (const auto& repo : repositories_) {
    std::string url = repo.root + "/" + path;
    std::optional<Lookup> found = lookupCached(cache_, url);
    // One repository without a cached answer leaves the whole question open, even if a later one
    // has the file cached, because repository order decides which POM counts.
    if (!found) return std::nullopt;
    if (found->file) return readRaw(id, repo, url, *found->file, std::move(tried));
    tried.push_back(displayUrl(url) + " (" + found->missingReason + ")");
  }
  // Reached when the cache knows the file to be missing from every repository: a definite answer,
  // unlike the nullopt above.
  auto raw = std::make_shared<Raw>();
  raw->tried = std::move(tried);
  return raw;
}

// What a POM will need next: its parent and the BOMs it names literally. Fetching ahead stops where
// computing would (an endless chain of parents must not be fetched to its end), and once the store closes.
void ModuleStore::prefetchNeeds(const Raw& r, std::size_t depth) {
  if (!r.pom || closing_ || depth >= kMaxParents) return;
  if (r.pom->parent) prefetch(*r.pom->parent, depth + 1);
  // Only the POM's own management is read, before interpolation. BOMs named through properties or
  // listed in profiles are prefetched by compute once their coordinates are resolved.
  for (const auto& m : r.pom->management)
    if (m.scope == "import" && m.version.find("${") == std::string::npos && !m.version.empty() &&
        m.group.find("${") == std::string::npos && m.artifact.find("${") == std::string::npos)
      prefetch(Coordinates{m.group, m.artifact, m.version}, depth + 1);
}

std::shared_future<std::shared_ptr<const ModuleStore::Raw>> ModuleStore::raw(const Coordinates& id, std::size_t depth) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = raws_.find(id);
    if (it != raws_.end()) return it->second;
    // Missing and failed modules count too, since their futures stay in the map.
    if (raws_.size() >= kMaxPoms)
      throw ResolutionError("The resolution needs more than " + std::to_string(kMaxPoms) + " POMs (at " + id.text() +
                            "): the repositories describe a graph without end");
  }
  // A warm cache answers on this thread, without a hand-over to the workers.
  std::promise<std::shared_ptr<const Raw>> now;
  // Kept beside the promise because prefetchNeeds wants the POM itself. It stays null when the
  // cached answer is an exception.
  std::shared_ptr<const Raw> ready;
  bool answered = false;
  try {
    if (auto c = cachedRaw(id)) {
      ready = *c;
      now.set_value(ready);
      answered = true;
    }
  } catch (...) {
    // Stored rather than thrown, so each request for this module gets the same error from the
    // future, a bad coordinate included.
    now.set_exception(std::current_exception());
    answered = true;
  }
  // The lock was released while the cache was read, so the map must be searched again before
  // inserting.
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = raws_.find(id);
  if (it != raws_.end()) return it->second;  // another thread got there first
  if (answered) {
    std::shared_future<std::shared_ptr<const Raw>> f = now.get_future().share();
    raws_.emplace(id, f);
    // prefetchNeeds comes back into raw(), which locks this non-recursive mutex: holding it here
    // would deadlock. With a warm cache that recursion climbs the parents on this thread, bounded
    // by the depth.
    lock.unlock();
    if (ready) prefetchNeeds(*ready, depth);
    return f;
  }
  // A promise cannot be copied; behind a shared pointer, the lambda that captures it can be.
  auto promise = std::make_shared<std::promise<std::shared_ptr<const Raw>>>();
  std::shared_future<std::shared_ptr<const Raw>> f = promise->get_future().share();
  raws_.emplace(id, f);
  // Counted before the job is posted: a job that finished first would take the unsigned count
  // below zero.
  ++pendingJobs_;
  lock.unlock();
  postJob(cache_, [this, id, depth, promise] {
    try {
      if (closing_) throw ResolutionError("The resolution ended before " + id.text() + " was fetched");
      std::shared_ptr<const Raw> r = fetchRaw(id);
      // Set before prefetchNeeds, so a thread waiting for this POM does not also wait for the
      // look-ups of its parent and BOMs.
      promise->set_value(r);
      prefetchNeeds(*r, depth);
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
    // Comes after prefetchNeeds, which has by then counted any jobs it started, so the count
    // cannot touch zero while this job is still adding work.
    std::lock_guard<std::mutex> guard(mutex_);
    --pendingJobs_;
    jobsDone_.notify_all();
  });
  return f;
}

void ModuleStore::prefetch(const Coordinates& id, std::size_t depth) {
  try {
    // The future is dropped but remains in raws_, with its value or its error, for compute to
    // collect. Dropping it does not block, as it comes from a promise and not from std::async.
    raw(id, depth);
  } catch (const std::exception&) {
    // A module that cannot even be named safely fails when it is asked for.
  }
}

const Project& ModuleStore::project(const Coordinates& id) {
  auto it = projects_.find(id);
  // Projects sit behind unique pointers and are not erased, so the returned reference is good for
  // the life of the store.
  if (it != projects_.end()) return *it->second;
  // computing_ runs from the module first asked for to the innermost import, so finding id in it
  // means that its result would depend on itself.
  for (const auto& c : computing_)
    if (c == id) {
      std::string chain;
      for (const auto& x : computing_) chain += x.text() + " -> ";
      throw ResolutionError("Cycle of BOM imports or parent POMs: " + chain + id.text());
    }
  // Each import is computed inside the one that imports it: a chain without end would exhaust the stack.
  if (computing_.size() > kMaxImportDepth)
    throw ResolutionError("Too many nested BOM imports below " + computing_.front().text() + " (more than " +
                          std::to_string(kMaxImportDepth) + " levels, through " + computing_.back().text() + ")");
  // With the limit of 64 tested before the push, the chain can hold 65 entries: the module asked
  // for and 64 nested imports.
  computing_.push_back(id);
  try {
    const Project& p = compute(id);
    computing_.pop_back();
    return p;
  } catch (...) {
    // The entry must go on failure too, or the next request for this module would be taken for a
    // cycle. The failure is not remembered in projects_: asking again computes again from the POMs
    // already held.
    computing_.pop_back();
    throw;
  }
}

const Project& ModuleStore::compute(const Coordinates& id) {
  // The chain of POMs from the module up to its farthest parent.
  struct Level {
    // Keeps the POM alive while compute holds pointers to its profiles and dependencies.
    std::shared_ptr<const Raw> raw;
    std::string group, version;  // with what the parent gives
  };
  // Index 0 is the module itself and the last index its farthest parent; the loops below depend on
  // this order.
  std::vector<Level> chain;
  Coordinates current = id;
  std::vector<Coordinates> seen;
  while (true) {
    for (const auto& s : seen)
      if (s == current) {
        std::string text;
        for (const auto& x : seen) text += x.text() + " -> ";
        throw ResolutionError("Cycle of parent POMs: " + text + current.text());
      }
    seen.push_back(current);
    if (seen.size() > kMaxParents) throw ResolutionError("Too many parent POMs above " + id.text());
    // Blocks until the POM is there and rethrows a stored error. The depth is 0 for the module, 1
    // for its parent, and so on.
    std::shared_ptr<const Raw> r = raw(current, seen.size() - 1).get();
    if (!r->pom) {
      std::string text = chain.empty() ? "Module " + current.text() + " not found"
                                       : "Parent POM " + current.text() + " of " + id.text() + " not found";
      if (repositories_.empty()) text += ": no repositories";
      else text += "; tried:";
      for (const auto& t : r->tried) text += "\n  " + t;
      throw ResolutionError(text);
    }
    const Pom& pom = *r->pom;
    Level level{r, pom.group, pom.version};
    if (pom.parent) {
      // These values come from the POM's text and become a path on the next round, so they are
      // checked first, with the POM named in the error.
      requireSafeGroup(pom.parent->group, r->url);
      requireSafeSegment(pom.parent->artifact, "parent artifact id", r->url);
      requireSafeSegment(pom.parent->version, "parent version", r->url);
      // A POM may leave out its group or version and take its parent's. Properties in them are
      // still unresolved at this point.
      if (level.group.empty()) level.group = pom.parent->group;
      if (level.version.empty()) level.version = pom.parent->version;
    }
    chain.push_back(level);
    if (!pom.parent) break;
    current = *pom.parent;
  }

  const Pom& self = *chain.front().raw->pom;
  auto project = std::make_unique<Project>();
  project->repository = chain.front().raw->repository;
  project->pomUrl = chain.front().raw->url;

  // Properties: the farthest parent first, each child's own winning.
  PropertyMap props;
  for (auto level = chain.rbegin(); level != chain.rend(); ++level)
    for (const auto& [k, v] : level->raw->pom->properties) props[k] = v;
  std::vector<std::vector<const Profile*>> active(chain.size());
  // An activeByDefault profile is active only when no other profile of the same POM is.
  for (std::size_t i = 0; i < chain.size(); ++i) {
    // Activation sees only the plain properties of the chain: profile properties are added after
    // all choices are made, so one profile cannot switch on another.
    const std::vector<Profile>& profiles = chain[i].raw->pom->profiles;
    for (const auto& p : profiles)
      if (isActivated(p, props, options_.javaVersion)) active[i].push_back(&p);
    if (active[i].empty())
      for (const auto& p : profiles)
        if (p.activeByDefault) active[i].push_back(&p);
  }
  // Counts down from the farthest parent, so a nearer profile overrides a farther one. The test is
  // made before the decrement because the index is unsigned.
  for (std::size_t i = chain.size(); i-- > 0;)
    for (const Profile* p : active[i])
      for (const auto& [k, v] : p->propertyValues) props[k] = v;

  const std::string group = chain.front().group, version = chain.front().version;
  const std::optional<Coordinates> parent = self.parent;
  // The values are those of the module being computed, not of the POM where the reference stands:
  // "${project.version}" in a parent's dependency gives the child's version. They may hold
  // references themselves, which interpolate then expands.
  auto builtin = [&](const std::string& key) -> std::optional<std::string> {
    if (key == "groupId") return group;
    if (key == "artifactId") return self.artifact;
    if (key == "version") return version;
    if (key == "packaging") return self.packaging.value_or("jar");
    if (parent) {
      if (key == "parent.groupId") return parent->group;
      if (key == "parent.artifactId") return parent->artifact;
      if (key == "parent.version") return parent->version;
    }
    return std::nullopt;
  };
  auto lookupProperty = [&](const std::string& name) -> std::optional<std::string> {
    // "project.version" is looked up as "version" and "project.parent.version" as
    // "parent.version". A prefixed name that is not built in falls through to the properties under
    // its full name.
    for (const char* prefix : {"project.", "pom."})
      if (name.starts_with(prefix))
        if (auto v = builtin(name.substr(std::string_view(prefix).size()))) return v;
    // Answered before the properties, so a property named "version" cannot replace the module's
    // own.
    if (name == "version" || name == "groupId" || name == "artifactId") return builtin(name);
    if (name.starts_with("parent."))
      if (auto v = builtin(name)) return v;
    auto it = props.find(name);
    if (it != props.end()) return it->second;
    return std::nullopt;
  };
  // A single budget for the whole effective POM, parents included; many moderate expansions add up
  // to the limit.
  Expansion expansion{kMaxExpansion, chain.front().raw->url};
  auto interp = [&](const std::string& s) { return interpolate(s, lookupProperty, expansion); };
  auto resolveDependency = [&](const PomDependency& d) {
    Dependency r;
    r.group = interp(d.group);
    r.artifact = interp(d.artifact);
    r.version = interp(d.version);
    r.scope = interp(d.scope);
    r.type = interp(d.type);
    r.classifier = interp(d.classifier);
    r.optional = lower(interp(d.optional)) == "true";
    for (const auto& e : d.exclusions) r.exclusions.push_back(Exclusion{interp(e.group), interp(e.artifact)});
    return r;
  };

  // Read from the POM, so it may differ from the id asked for, which remains the key in projects_.
  project->id = Coordinates{interp(group), interp(self.artifact), interp(version)};
  if (self.packaging) project->packaging = interp(*self.packaging);
  if (self.relocation) {
    Coordinates target{interp(self.relocation->group), interp(self.relocation->artifact),
                       interp(self.relocation->version)};
    // A relocation may name only what changes: with just a new group, artifact and version stay
    // those asked for.
    if (target.group.empty()) target.group = id.group;
    if (target.artifact.empty()) target.artifact = id.artifact;
    if (target.version.empty()) target.version = id.version;
    requireSafeGroup(target.group, project->pomUrl);
    requireSafeSegment(target.artifact, "relocation artifact id", project->pomUrl);
    requireSafeSegment(target.version, "relocation version", project->pomUrl);
    // A relocation to the module itself is dropped, since following it would lead back here.
    if (target != id) project->relocation = target;
  }

  // Dependencies: per level, active profiles first; the first of a key wins.
  std::set<std::string> keys;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    std::vector<const PomDependency*> deps;
    for (const Profile* p : active[i])
      for (const auto& d : p->dependencies) deps.push_back(&d);
    for (const auto& d : chain[i].raw->pom->dependencies) deps.push_back(&d);
    for (const PomDependency* d : deps) {
      // Interpolated before its key is taken, so a reference and its literal value count as the
      // same dependency, as do an absent type and "jar".
      Dependency r = resolveDependency(*d);
      if (keys.insert(r.key()).second) project->dependencies.push_back(std::move(r));
    }
  }

  // Management: the module's own entries, its parents' (nearest first), then the BOMs that the module
  // imports, then those its parents import; the first entry for a key applies whole. Modules whose POMs
  // list the same entries share one.
  static const std::shared_ptr<const Management> none = std::make_shared<Management>();
  std::vector<std::vector<Dependency>> levels;
  std::string signature;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    std::vector<Dependency> entries;
    for (const Profile* p : active[i])
      for (const auto& d : p->management) entries.push_back(resolveDependency(d));
    for (const auto& d : chain[i].raw->pom->management) entries.push_back(resolveDependency(d));
    // An empty level leaves no trace in the signature, so a child that adds no management has its
    // parent's signature and shares its object.
    if (entries.empty()) continue;
    for (const auto& d : entries) {
      if (d.scope == "import") {
        if (d.version.empty())
          throw ResolutionError("BOM import " + d.module() + " without a version in " + chain[i].raw->url);
        // The BOM's coordinates are about to become a path, so they are checked here, where the
        // POM that names them is known.
        requireSafeDependency(d, chain[i].raw->url);
      }
      // The signature must cover everything that goes into the result, or different managements
      // would be shared. An import of g:bom at 1.0 with type pom adds "g:bom:pom:@1.0@import".
      signature += d.key() + "@" + d.version + "@" + d.scope;
      for (const auto& e : d.exclusions) signature += "!" + e.group + ":" + e.artifact;
      signature += "\n";
    }
    // Level borders are part of the signature because add() merges duplicates within one list but
    // not across lists.
    signature += "--\n";
    levels.push_back(std::move(entries));
  }
  if (levels.empty()) {
    project->management = none;
  } else if (auto known = managements_.find(signature); known != managements_.end()) {
    project->management = known->second;
  } else {
    auto built = std::make_shared<Management>();
    std::vector<Coordinates> boms;
    for (const auto& entries : levels) {
      // Marks where this level's entries start. If nearer levels left 3 entries, list is 3: a
      // repeated key at index 1 is kept as it is, while one at index 4 is merged.
      const std::size_t list = built->entries.size();
      for (const auto& d : entries)
        if (d.scope == "import") boms.push_back(Coordinates{d.group, d.artifact, d.version});
        else built->add(d.key(), Managed{d.version, d.scope, d.exclusions}, list);
    }
    // All the BOM downloads start before the first is waited for, so they can overlap.
    for (const auto& b : boms) prefetch(b);
    // Runs after the modules' own entries are in, and without a list index, so a BOM entry only
    // fills a key still free. project() is recursive here, with computing_ guarding against
    // cycles.
    for (const auto& b : boms)
      for (const auto& [key, m] : this->project(b).management->entries) built->add(key, m);
    // Stored only when complete: a BOM that fails above leaves nothing half built to share.
    managements_.emplace(signature, built);
    project->management = std::move(built);
  }

  // Taken before the pointer moves into the map; the object stays at its address.
  const Project& result = *project;
  projects_.emplace(id, std::move(project));
  return result;
}

// The listings of every repository together; with cachedOnly, none unless the cache answers at once.
std::shared_ptr<const ModuleStore::Versions> ModuleStore::fetchVersions(const std::string& group,
                                                                      const std::string& artifact, bool cachedOnly) {
  auto result = std::make_shared<Versions>();
  requireSafeGroup(group);
  requireSafeSegment(artifact, "artifact id");
  std::string base = groupPath(group) + "/" + artifact + "/";
  auto get = [&](const std::string& url) -> std::optional<Lookup> {
    if (cachedOnly) return lookupCached(cache_, url);
    return lookup(cache_, url);
  };
  // Shared by all repositories, so a version listed twice appears once, where it was first met.
  // The result is not sorted.
  std::set<std::string> all;
  for (const auto& repo : repositories_) {
    std::string url = repo.root + "/" + base + "maven-metadata.xml";
    std::optional<Lookup> found = get(url);
    // Null means "not known without a download" and can arise only with cachedOnly; a module that
    // nobody lists gives an empty listing instead.
    if (!found) return nullptr;
    if (!found->file && repo.isLocal()) {
      // A local repository may hold only what was installed into it.
      url = repo.root + "/" + base + "maven-metadata-local.xml";
      found = get(url);
      if (!found) return nullptr;
    }
    if (found->file) {
      TextFile text;
      try {
        text = readTextFile(*found->file, cache_.settings().maxTextFileBytes);
      } catch (const ResolverError& e) {
        throw ResolutionError("Cannot read the versions of " + group + ":" + artifact + ": " + e.what());
      }
      VersionListing listing;
      try {
        listing = parseMetadata(text.content, displayUrl(url));
      } catch (const ResolutionError& e) {
        std::string note = discardDownload(cache_, url, text.identity);
        if (!note.empty()) throw ResolutionError(e.what() + note);
        throw;
      }
      // A listed version that cannot name a folder can never be fetched.
      for (auto& v : listing.versions)
        if (isSafeSegment(v) && all.insert(v).second) result->versions.push_back(v);
      if (isSafeSegment(listing.release) &&
          (result->release.empty() || compareVersions(listing.release, result->release) > 0))
        result->release = listing.release;
    } else if (repo.isLocal()) {
      // Without metadata, the version folders that hold a POM.
      fs::path dir = fileUrlPath(repo.root + "/" + base);
      // With an error code, a folder that is missing or cannot be opened gives no versions instead
      // of an exception. Folders come in no particular order.
      std::error_code ec;
      for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string v = it->path().filename().string();
        if (isSafeSegment(v) && fs::exists(it->path() / (artifact + "-" + v + ".pom")) && all.insert(v).second)
          result->versions.push_back(v);
      }
    }
  }
  return result;
}

void ModuleStore::prefetchVersions(const std::string& group, const std::string& artifact) {
  std::string module = group + ":" + artifact;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (listings_.count(module)) return;
    if (listings_.size() >= kMaxPoms)
      throw ResolutionError("The resolution needs more than " + std::to_string(kMaxPoms) + " version listings (at " +
                            module + "): the repositories describe a graph without end");
  }
  std::promise<std::shared_ptr<const Versions>> now;
  bool answered = false;
  try {
    // The disk is read without the lock, as in raw(), so the map is checked again below and this
    // answer dropped if another thread was first.
    if (auto v = fetchVersions(group, artifact, true)) {
      now.set_value(v);
      answered = true;
    }
  } catch (...) {
    // Kept in the future, so the error reaches the caller of versions() and not the one who only
    // prefetched.
    now.set_exception(std::current_exception());
    answered = true;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (listings_.count(module)) return;
  if (answered) {
    listings_.emplace(module, now.get_future().share());
    return;
  }
  auto promise = std::make_shared<std::promise<std::shared_ptr<const Versions>>>();
  listings_.emplace(module, promise->get_future().share());
  // Raised under the same lock as the insertion, so the destructor waits for this job too.
  ++pendingJobs_;
  lock.unlock();
  postJob(cache_, [this, group, artifact, promise] {
    try {
      if (closing_)
        throw ResolutionError("The resolution ended before the versions of " + group + ":" + artifact +
                              " were fetched");
      promise->set_value(fetchVersions(group, artifact, false));
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
    std::lock_guard<std::mutex> guard(mutex_);
    --pendingJobs_;
    jobsDone_.notify_all();
  });
}

const ModuleStore::Versions& ModuleStore::versions(const std::string& group, const std::string& artifact) {
  // Makes sure that the entry exists, so at() below finds it; over the limit this throws first.
  prefetchVersions(group, artifact);
  std::shared_future<std::shared_ptr<const Versions>> f;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the copy of the future is made under the lock. Waiting with it held would block the
    // jobs and every other request.
    f = listings_.at(group + ":" + artifact);
  }
  // The reference outlives the local future because listings_ keeps the shared state and erases
  // nothing. The pointer is not null: null cache answers are never stored, and the job fetches
  // without cachedOnly.
  return *f.get();
}

}  // namespace resolver
