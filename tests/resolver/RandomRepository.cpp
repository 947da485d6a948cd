/*
 * Builds a random but repeatable Maven repository from a seed and renders it as a readable listing
 * or as files on disk. randomRepository passes one random stream through a Generator: first the
 * libraries and their versions, then the BOMs, the parents, the root and the modules. Every draw
 * shifts those after it, so adding, removing or reordering one changes the repository that a seed
 * gives. Empty strings in the model stand for absent elements. The listing and the written files
 * come from the same model, so the text can be used to understand what is on disk.
 */
#include "RandomRepository.hpp"

#include <set>
#include <sstream>

#include "support/TestSupport.hpp"

namespace resolvertest {

namespace fs = std::filesystem;

namespace {

// In ascending order, which rangeText relies on for its bounds; its index arithmetic also assumes
// exactly four entries.
const std::vector<std::string> kVersions = {"1.0", "1.1", "2.0", "3.0"};

// Draws the pieces of a POM from the caller's random source, which it holds by reference. The
// libraries must be filled in before dependency, managed or exclusions is used, since these pick
// from them.
struct Generator {
  ModelRandom& rnd;
  std::vector<std::pair<std::string, std::vector<std::string>>> libraries;  // artifact, versions
  std::set<std::string> managedArtifacts;                                   // so far

  // Mostly gives a version that the library really has. Otherwise it picks from all of kVersions,
  // so some dependencies point at a version that does not exist.
  std::string plainOf(const std::string& artifact) {
    for (const auto& [a, vs] : libraries)
      if (a == artifact && rnd.chance(95)) return rnd.pick(vs);
    return rnd.pick(kVersions);
  }

  std::string rangeText() {
    // lo is 0 to 2 and hi is lo + 1 to 3, so the lower bound is always below the upper one. With
    // lo = 1, hi is 2 or 3, which gives ranges such as [1.1,2.0) or [1.1,3.0). At lo = 2 the last
    // call is below(1), so its argument does not reach zero.
    int lo = rnd.below(3), hi = lo + 1 + rnd.below(3 - lo);
    const std::string &a = kVersions[static_cast<std::size_t>(lo)], &b = kVersions[static_cast<std::size_t>(hi)];
    switch (rnd.below(5)) {
      case 0:
        return "[" + a + "," + b + ")";
      case 1:
        return "(" + a + "," + b + "]";
      case 2:
        return "[" + a + ",]";
      case 3:
        return "[" + a + "," + b + "]";
      default:
        return "(," + b + "]";
    }
  }

  std::vector<std::pair<std::string, std::string>> exclusions() {
    std::vector<std::pair<std::string, std::string>> out;
    // About one dependency in five gets one or two exclusions. The same one may be drawn twice.
    if (!rnd.chance(22)) return out;
    for (int i = 0, n = 1 + rnd.below(2); i < n; ++i) {
      int r = rnd.below(10);
      // Drawn before the form is chosen, so "g:*" uses up a draw as well and the stream advances
      // equally in all three cases.
      const std::string& a = rnd.pick(libraries).first;
      if (r < 8) out.emplace_back("g", a);
      else if (r < 9) out.emplace_back("g", "*");
      else out.emplace_back("*", a);
    }
    return out;
  }

  // `hasProperty`: whether ${v} is defined for the POM (by itself or a parent). Dependencies go mostly to
  // libraries after `from`, so that most graphs have few cycles.
  ModelDependency dependency(bool hasProperty, int from = -1) {
    ModelDependency d;
    int n = static_cast<int>(libraries.size());
    // With from = 1 and n = 5, 80% of the draws give 2 to 4 and the rest any library, even the
    // module's own. For the last library nothing follows, so any may be picked. The default of -1
    // makes both branches cover all libraries.
    int target = from + 1 < n && rnd.chance(80) ? from + 1 + rnd.below(n - from - 1) : rnd.below(n);
    d.artifact = libraries[static_cast<std::size_t>(target)].first;
    // In percent: 60 plain versions, 10 ranges, 8 prefixes such as "1.+", 5 latest.release, 8
    // usually without a version if the artifact is managed, and 9 "${v}". Without the property,
    // those last 9 join the group before them, so no undefined ${v} is written.
    int r = rnd.below(100);
    if (r < 60) d.version = plainOf(d.artifact);
    else if (r < 70) d.version = rangeText();
    else if (r < 78) d.version = rnd.pick(std::vector<std::string>{"1.+", "2.+", "3.+"});
    else if (r < 83) d.version = "latest.release";
    else if (r < 91 || !hasProperty)
      d.version = managedArtifacts.count(d.artifact) || rnd.chance(10) ? "" : plainOf(d.artifact);
    else d.version = "${v}";
    // A second draw, independent of the version: 72% have no scope element, and the rest are split
    // over the four named scopes.
    r = rnd.below(100);
    d.scope = r < 72 ? "" : r < 80 ? "compile" : r < 87 ? "runtime" : r < 94 ? "test" : "provided";
    d.optional = rnd.chance(10);
    if (rnd.chance(5)) d.type = "pom";
    if (rnd.chance(8)) d.classifier = "natives";
    d.exclusions = exclusions();
    return d;
  }

  ModelDependency managed() {
    ModelDependency d;
    d.artifact = rnd.pick(libraries).first;
    // Lets later calls of dependency leave out the version for this artifact. The set covers the
    // whole repository: it tells that some POM manages the artifact, not that the POM using it
    // inherits or imports that entry.
    managedArtifacts.insert(d.artifact);
    int r = rnd.below(100);
    // 80% plain, 8% a range and 12% no version, so an entry may manage only scope or exclusions,
    // or nothing at all.
    d.version = r < 80 ? plainOf(d.artifact) : r < 88 ? rangeText() : "";
    if (rnd.chance(15)) d.scope = rnd.pick(std::vector<std::string>{"compile", "runtime", "test", "provided"});
    if (rnd.chance(5)) d.classifier = "natives";
    d.exclusions = exclusions();
    return d;
  }

  // Maven takes a managed entry as a BOM import only with scope import and type pom. The version
  // is fixed because both BOMs exist only as 1.0.
  ModelDependency bomImport(const std::string& bom) {
    ModelDependency d;
    d.artifact = bom;
    d.version = "1.0";
    d.scope = "import";
    d.type = "pom";
    return d;
  }

  // With the given chance in percent, adds 1 to `most` entries; otherwise it leaves the POM alone.
  void addManagement(ModelPom& p, int percent, int most) {
    if (!rnd.chance(percent)) return;
    for (int i = 0, n = 1 + rnd.below(most); i < n; ++i) p.management.push_back(managed());
  }
};

ModelPom pomOf(const std::string& artifact, const std::string& version, const std::string& packaging = "") {
  ModelPom p;
  p.artifact = artifact;
  p.version = version;
  p.packaging = packaging;
  return p;
}

// An empty value gives no element at all, which is how a missing version, scope or type reaches
// the XML. Values are not escaped, so they must not contain "<" or "&"; ranges and "${v}" do not.
std::string element(const std::string& name, const std::string& value) {
  return value.empty() ? "" : "<" + name + ">" + value + "</" + name + ">";
}

std::string dependencyXml(const ModelDependency& d) {
  std::string s = "<dependency><groupId>g</groupId>" + element("artifactId", d.artifact) +
                  element("version", d.version) + element("type", d.type) + element("classifier", d.classifier) +
                  element("scope", d.scope);
  if (d.optional) s += "<optional>true</optional>";
  if (!d.exclusions.empty()) {
    s += "<exclusions>";
    for (const auto& [g, a] : d.exclusions)
      s += "<exclusion>" + element("groupId", g) + element("artifactId", a) + "</exclusion>";
    s += "</exclusions>";
  }
  return s + "</dependency>";
}

std::string describe(const ModelDependency& d) {
  // A missing version is spelled out, as it means that management has to supply one.
  std::string s = d.artifact + ":" + (d.version.empty() ? "(no version)" : d.version);
  if (!d.scope.empty()) s += " " + d.scope;
  if (d.optional) s += " optional";
  if (!d.type.empty()) s += " type=" + d.type;
  if (!d.classifier.empty()) s += " classifier=" + d.classifier;
  if (!d.exclusions.empty()) {
    s += " excluding";
    for (const auto& [g, a] : d.exclusions) s += " " + g + ":" + a;
  }
  return s;
}

}  // namespace

std::uint64_t ModelRandom::next() {
  // PCG-style step with an xorshift output: small, and the same everywhere.
  state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
  // The mixing works on a copy, so it does not feed back into the sequence of states. Unsigned
  // arithmetic wraps modulo 2^64, which keeps the results equal on every platform.
  std::uint64_t x = state_;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  return x;
}

// Returns a pointer into poms, or null if there is no such POM. It stays valid only while the
// vector is not changed.
const ModelPom* ModelRepository::find(const std::string& artifact, const std::string& version) const {
  for (const auto& p : poms)
    if (p.artifact == artifact && p.version == version) return &p;
  return nullptr;
}

// Null means that the artifact has no metadata, as with the root, parents and BOMs of a random
// repository. The pointer refers into the metadata vector.
const std::vector<std::string>* ModelRepository::listed(const std::string& artifact) const {
  for (const auto& [a, vs] : metadata)
    if (a == artifact) return &vs;
  return nullptr;
}

ModelRepository randomRepository(std::uint64_t seed) {
  ModelRandom rnd(seed);
  // Shares rnd with the code below, so draws made here and inside the generator form one sequence.
  Generator gen{rnd, {}, {}};
  ModelRepository repo;
  // Gives 3 to 6 libraries, named m0 to m5.
  int libraries = 3 + rnd.below(4);
  for (int i = 0; i < libraries; ++i) {
    std::vector<std::string> versions;
    for (const auto& v : kVersions)
      if (rnd.chance(45)) versions.push_back(v);
    // Each library needs at least one version: plainOf and the relocations pick from this list,
    // and without one no module would be made for it.
    if (versions.empty()) versions.push_back(rnd.pick(kVersions));
    gen.libraries.emplace_back("m" + std::to_string(i), versions);
  }

  ModelPom bom0 = pomOf("bom0", "1.0", "pom");
  for (int i = 0, n = 1 + rnd.below(3); i < n; ++i) bom0.management.push_back(gen.managed());
  ModelPom bom1 = pomOf("bom1", "1.0", "pom");
  for (int i = 0, n = 1 + rnd.below(2); i < n; ++i) bom1.management.push_back(gen.managed());
  // Only bom1 may import bom0 and not the other way round, so BOM imports cannot form a cycle.
  if (rnd.chance(50)) bom1.management.push_back(gen.bomImport("bom0"));

  ModelPom p0 = pomOf("p0", "1.0", "pom");
  // p0 always defines v and p1 inherits from p0, so any POM with one of these parents can use
  // ${v}.
  p0.properties.emplace_back("v", rnd.pick(std::vector<std::string>{"1.0", "2.0"}));
  gen.addManagement(p0, 50, 2);
  if (rnd.chance(20)) p0.management.push_back(gen.bomImport("bom0"));
  if (rnd.chance(30)) p0.dependencies.push_back(gen.dependency(true));
  ModelPom p1 = pomOf("p1", "1.0", "pom");
  p1.parent = std::make_pair(std::string("p0"), std::string("1.0"));
  // May override the inherited value, so ${v} can mean different versions below p0 and below p1.
  if (rnd.chance(50)) p1.properties.emplace_back("v", rnd.pick(std::vector<std::string>{"1.0", "1.1", "3.0"}));
  gen.addManagement(p1, 50, 2);
  if (rnd.chance(20)) p1.management.push_back(gen.bomImport("bom1"));
  if (rnd.chance(20)) p1.dependencies.push_back(gen.dependency(true));

  // Returns whether the POM got a parent, which also tells the caller that ${v} is defined for it.
  auto withParent = [&](ModelPom& p, int percent) {
    if (!rnd.chance(percent)) return false;
    p.parent = std::make_pair(std::string(rnd.chance(50) ? "p0" : "p1"), std::string("1.0"));
    p.writeGroup = rnd.chance(50);
    // Both parents are version 1.0, so only a POM of that version may leave its own out. A module
    // at 2.0 that did so would inherit 1.0 and no longer match its path.
    p.writeVersion = p.version != "1.0" || rnd.chance(50);
    return true;
  };

  ModelPom root = pomOf("root", "1.0", "jar");
  root.jar = true;
  bool rootProperty = withParent(root, 30);
  // Without a parent, the root can still define v itself; the flag must follow, as dependency uses
  // ${v} only when told that it exists.
  if (!rootProperty && rnd.chance(30)) {
    root.properties.emplace_back("v", rnd.pick(kVersions));
    rootProperty = true;
  }
  gen.addManagement(root, 35, 2);
  // One to four dependencies, so the graph is never empty at its root.
  for (int i = 0, n = 1 + rnd.below(4); i < n; ++i) root.dependencies.push_back(gen.dependency(rootProperty));
  if (rnd.chance(15)) root.management.push_back(gen.bomImport(rnd.chance(50) ? "bom0" : "bom1"));

  std::vector<ModelPom> modules;
  for (std::size_t index = 0; index < gen.libraries.size(); ++index)
    for (const auto& version : gen.libraries[index].second) {
      const std::string& artifact = gen.libraries[index].first;
      ModelPom p = pomOf(artifact, version);
      bool property = withParent(p, 25);
      if (!property && rnd.chance(20)) {
        p.properties.emplace_back("v", rnd.pick(kVersions));
        property = true;
      }
      // A relocated module gets no dependencies of its own, only a target and perhaps some
      // management.
      if (rnd.chance(5)) {
        const auto& target = rnd.pick(gen.libraries);
        // An empty version means the same version as this module, which the target may not have;
        // otherwise one of the target's own versions is used. The target may be the module's own
        // library.
        p.relocation = std::make_pair(target.first, rnd.chance(30) ? std::string() : rnd.pick(target.second));
        gen.addManagement(p, 30, 2);
      } else {
        // Passing the index steers most dependencies to later libraries: m1 mostly depends on m2
        // and up.
        for (int i = 0, n = rnd.below(4); i < n; ++i)
          p.dependencies.push_back(gen.dependency(property, static_cast<int>(index)));
        gen.addManagement(p, 20, 2);
        if (rnd.chance(8)) p.management.push_back(gen.bomImport(rnd.chance(50) ? "bom0" : "bom1"));
      }
      int r = rnd.below(100);
      p.packaging = r < 65 ? "jar" : r < 75 ? "" : r < 85 ? "pom" : "bundle";
      // The jar usually agrees with the packaging but not always: 5% of jar and bundle modules
      // lack it, and 15% of those with packaging pom have one.
      int jarChance = p.packaging == "jar" || p.packaging == "bundle" ? 95 : p.packaging.empty() ? 50 : 15;
      p.jar = rnd.chance(jarChance);
      // A natives jar exists only beside a main jar.
      p.nativesJar = p.jar && rnd.chance(60);
      modules.push_back(std::move(p));
    }

  // The root goes in first, ahead of the modules, then come the parents and BOMs; listing and
  // write keep this order.
  repo.poms.push_back(std::move(root));
  for (auto& m : modules) repo.poms.push_back(std::move(m));
  repo.poms.push_back(std::move(p0));
  repo.poms.push_back(std::move(p1));
  repo.poms.push_back(std::move(bom0));
  repo.poms.push_back(std::move(bom1));
  // Lists exactly the versions that modules were made for, so metadata and POMs agree.
  for (const auto& [artifact, versions] : gen.libraries) repo.metadata.emplace_back(artifact, versions);
  return repo;
}

std::string ModelRepository::listing() const {
  std::ostringstream out;
  for (const auto& p : poms) {
    out << "g:" << p.artifact << ":" << p.version << " packaging=" << (p.packaging.empty() ? "(none)" : p.packaging)
        << (p.jar ? " jar" : " no-jar") << (p.nativesJar ? " natives-jar" : "");
    if (p.parent) out << " parent=" << p.parent->first << ":" << p.parent->second;
    // An inherited group or version is marked, because the line above prints the effective value
    // even when the XML leaves it out.
    if (!p.writeGroup) out << " (group inherited)";
    if (!p.writeVersion) out << " (version inherited)";
    for (const auto& [k, v] : p.properties) out << " " << k << "=" << v;
    out << "\n";
    for (const auto& d : p.dependencies) out << "    dependency " << describe(d) << "\n";
    for (const auto& d : p.management) out << "    managed    " << describe(d) << "\n";
    if (p.relocation)
      out << "    relocated to " << p.relocation->first << ":"
          << (p.relocation->second.empty() ? "(same version)" : p.relocation->second) << "\n";
  }
  for (const auto& [a, vs] : metadata) {
    out << "metadata g:" << a << ":";
    for (const auto& v : vs) out << " " << v;
    out << "\n";
  }
  return out.str();
}

// Writes the model below `root` in Maven's repository layout.
void ModelRepository::write(const fs::path& root) const {
  for (const auto& p : poms) {
    std::string s = "<?xml version=\"1.0\"?>\n<project>";
    if (p.parent)
      s += "<parent><groupId>g</groupId>" + element("artifactId", p.parent->first) +
           element("version", p.parent->second) + "</parent>";
    if (p.writeGroup) s += "<groupId>g</groupId>";
    s += element("artifactId", p.artifact);
    if (p.writeVersion) s += element("version", p.version);
    s += element("packaging", p.packaging);
    if (!p.properties.empty()) {
      s += "<properties>";
      // The property's name becomes the element's name, so v = 2.0 is written as an element v
      // holding 2.0.
      for (const auto& [k, v] : p.properties) s += element(k, v);
      s += "</properties>";
    }
    if (!p.management.empty()) {
      s += "<dependencyManagement><dependencies>";
      for (const auto& d : p.management) s += dependencyXml(d);
      s += "</dependencies></dependencyManagement>";
    }
    if (!p.dependencies.empty()) {
      s += "<dependencies>";
      for (const auto& d : p.dependencies) s += dependencyXml(d);
      s += "</dependencies>";
    }
    if (p.relocation)
      s += "<distributionManagement><relocation>" + element("artifactId", p.relocation->first) +
           element("version", p.relocation->second) + "</relocation></distributionManagement>";
    s += "</project>\n";
    // Version 1.1 of m0 goes to g/m0/1.1, with files named m0-1.1.pom, m0-1.1.jar and
    // m0-1.1-natives.jar.
    fs::path dir = root / "g" / p.artifact / p.version;
    testsupport::writeFile(dir / (p.artifact + "-" + p.version + ".pom"), s);
    // The content is a short text, not an archive, so these files serve for resolving and
    // downloading but cannot be opened as jars.
    if (p.jar) testsupport::writeFile(dir / (p.artifact + "-" + p.version + ".jar"), "jar of " + p.artifact);
    if (p.nativesJar)
      testsupport::writeFile(dir / (p.artifact + "-" + p.version + "-natives.jar"), "natives of " + p.artifact);
  }
  for (const auto& [a, vs] : metadata) {
    std::string s =
        "<?xml version=\"1.0\"?>\n<metadata><groupId>g</groupId>" + element("artifactId", a) + "<versioning><versions>";
    // Only the plain list is written, without latest or release elements, so a reader has to work
    // out the newest version from the list.
    for (const auto& v : vs) s += element("version", v);
    s += "</versions></versioning></metadata>\n";
    testsupport::writeFile(root / "g" / a / "maven-metadata.xml", s);
  }
}

}  // namespace resolvertest
