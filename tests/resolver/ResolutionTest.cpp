// Resolution of small graphs from a file: repository: the class path in order, for every POM feature.
#include <gtest/gtest.h>

#include <functional>

#include "ResolverTestEnv.hpp"
#include "TestRepo.hpp"
#include "resolver/Cache.hpp"

namespace {

using resolvertest::dep;
using resolvertest::deps;
using resolvertest::TestRepo;
namespace fs = std::filesystem;

// One repository and what resolving it must give. A case runs in a fresh folder: `build` writes
// the POMs and jars, `root` is resolved, and then either the class path is compared with
// `expected` or the message with `error`. Each case runs twice, with exact and with narrowed
// contexts, against the same expectation.
struct GraphCase {
  std::string name;
  // Called once per run, so at least twice in a process when both tests run. It must write the
  // whole repository itself and rely on nothing left by an earlier call.
  std::function<void(TestRepo&)> build;
  std::string root;
  // Compared element by element, so a jar in the wrong place fails a case just as a missing one
  // does.
  std::vector<std::string> expected;  // jar file names in order; empty with `error` set
  std::string error;                  // a text the error message must hold
};

// Drops the folders and with them the group: new:a:1 shows as a-1.jar, just as t:a:1 does. A case
// about groups has to make the difference visible in another way, for example by giving only one
// of the two modules a jar.
std::vector<std::string> names(const std::vector<fs::path>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.filename().string());
  return out;
}

// An edge that excludes an artifact of its own, which no module has.
std::string edgeExcludingAbsent(const std::string& coordinates, const std::string& extraExclusions = "") {
  // The counter lives across calls, so the first edge excludes absent:x1, the next absent:x2, and
  // no two edges of a process carry the same exclusion. Two paths to a module therefore differ in
  // the exclusions they gather, though none of these removes anything.
  static int counter = 0;
  // The extra exclusions go inside the same <exclusions> element, so the argument must be whole
  // <exclusion> elements, as exclusion() returns them, or empty.
  return dep(coordinates, "<exclusions><exclusion><groupId>absent</groupId><artifactId>x" + std::to_string(++counter) +
                              "</artifactId></exclusion>" + extraExclusions + "</exclusions>");
}

// Names both parts. Cases about wildcards or a missing part write their XML by hand.
std::string exclusion(const std::string& group, const std::string& artifact) {
  return "<exclusion><groupId>" + group + "</groupId><artifactId>" + artifact + "</artifactId></exclusion>";
}

// 25 modules in cycles (lib24 -> lib10 -> lib23 -> lib24, lib24 -> lib20 -> lib22 -> lib24, ...) under
// management and exclusions, whose paths build a great many different contexts.
const char* const kCyclesUnderManagement = R"(
A delta:parent1:1.1  packaging=pom jars=[]
    dep: org.beta:lib5:1.1
A org.alpha:parent2:1.2  packaging=pom parent=delta:parent1:1.1 jars=[]
A org.beta:bom0:1.2  packaging=pom jars=[]
    managed: org.beta:lib13:1.1
A org.beta:lib0:2.0  jars=[main]
    dep: delta:lib1:2.1
A delta:lib1:2.1  parent=org.alpha:parent2:1.2 jars=[main]
    dep: delta:lib9:1.2
A org.beta:lib4:1.2  jars=[main]
    managed: org.alpha:lib6:1.10
    dep: org.alpha:lib6:-
    dep: delta:lib7:1.1
    dep: org.beta:lib20:2.1
A org.beta:lib5:1.1  jars=[main]
    dep: org.alpha:lib11:2.1
    dep: delta:lib15:1.1
    dep: org.beta:lib4:1.2
A org.alpha:lib6:1.10  jars=[main]
A delta:lib7:1.1  jars=[main]
    managed: org.beta:lib10:1.1
    dep: org.beta:lib10:-
    dep: org.beta:lib13:1.1
A delta:lib9:1.2  jars=[]
    dep: delta:lib12:2.0.1
    dep: delta:lib14:1.0
    dep: org.beta:lib22:1.2{excl=org.beta:lib18}
A org.beta:lib10:1.1  jars=[main]
    managed: delta:lib12:2.0.1
    dep: org.beta:lib23:2.0
    dep: delta:lib12:1.2
A org.alpha:lib11:2.1  jars=[]
    managed: org.beta:lib19:3.0
    dep: delta:lib12:2.0.1
    dep: org.beta:lib19:-
    dep: delta:lib14:1.+{excl=org.beta:lib10}
A delta:lib12:2.0.1  jars=[]
    managed: org.alpha:lib21:1.2
    dep: delta:lib15:2.0.1
    dep: org.alpha:lib21:-
A org.beta:lib13:1.1  jars=[]
    dep: org.beta:lib18:2.0.1
A delta:lib14:1.0  jars=[main]
    managed: org.beta:bom0:1.2{scope=import}
    dep: org.beta:lib19:3.0
    dep: org.beta:lib22:1.0
A delta:lib15:1.1  jars=[main]
    managed: org.alpha:lib21:1.0{excl=(none):lib13}
    dep: org.alpha:lib21:1.0{classifier=linux}
A delta:lib15:2.0.1  jars=[]
A org.beta:lib18:2.0.1  jars=[] relocation->org.alpha:lib24:1.0
A org.beta:lib19:3.0  jars=[main]
    managed: delta:lib7:-
    dep: org.alpha:lib21:1.0
A org.beta:lib20:2.1  jars=[main]
    managed: org.beta:lib22:2.0
    dep: org.beta:lib22:-
A org.alpha:lib21:1.0  jars=[main]
    dep: org.alpha:lib24:1.0
A org.alpha:lib21:1.2  jars=[main]
A org.beta:lib22:2.0  jars=[main]
    dep: org.alpha:lib24:1.0
A org.beta:lib23:2.0  jars=[main]
    dep: org.alpha:lib24:1.0
A org.alpha:lib24:1.0  jars=[main]
    managed: org.beta:lib23:1.10{excl=org.alpha:lib11}
    dep: org.beta:lib10:1.1
    dep: org.beta:lib23:-
    dep: org.beta:lib20:2.1
    dep: delta:lib9:1.0{excl=org.beta:lib19}
    dep: delta:lib1:2.1
A dev.zarn:zarn-runner-daemon_3:0.1.0  packaging=jar jars=[main]
    dep: delta:lib7:1.1
    dep: org.beta:lib5:1.1
    dep: org.beta:lib0:2.0{excl=org.beta:lib23}
)";

// An entry takes the same short form as a dependency: "t:b:2:provided" manages version and scope,
// "t:bom:1:import" imports a BOM, and "t:x:" is an entry without a version.
std::string managing(const std::vector<std::string>& entries) {
  return "<dependencyManagement>" + deps(entries) + "</dependencyManagement>";
}

// Group t and version 1 are fixed, so the parent must be written as t:<artifact>:1.
std::string parentIs(const std::string& artifact) {
  return "<parent><groupId>t</groupId><artifactId>" + artifact + "</artifactId><version>1</version></parent>";
}

// t:r:1 with `body` (its parent, management), depending on t:b without a version; t:b at 1 and 2.
void dependingOnManagedB(TestRepo& r, const std::string& body) {
  // The dependency has no version, so the management in `body` alone decides. Which entry won can
  // be read from the result: b-1.jar or b-2.jar, or no b at all if a provided scope came through.
  // Both versions exist, so a wrong choice shows as the wrong jar and not as a missing module.
  r.pom("t:r:1", body + "<packaging>jar</packaging>" + deps({"t:b:"}));
  r.jar("t:r:1");
  r.module("t:b:1");
  r.module("t:b:2");
}

// Gives the version alone, so group and artifact stay those of the relocating module: t:a:1 with
// relocatedTo("2") points to t:a:2.
std::string relocatedTo(const std::string& version) {
  return "<distributionManagement><relocation><version>" + version + "</version></relocation></distributionManagement>";
}

// A <profile> with an <activation> of the given conditions.
std::string profile(const std::string& activation, const std::string& body) {
  // Gives each profile an id of its own, so that two profiles in one POM are not taken for the
  // same one.
  static int counter = 0;
  return "<profile><id>p" + std::to_string(++counter) + "</id><activation>" + activation + "</activation>" + body +
         "</profile>";
}

// 2D+1 modules, each path of which has a context of its own: t:r:1 depends on a1 and b1, each of ak and bk on
// both of a(k+1) and b(k+1), every edge excluding an absent artifact. `rootEdges` adds exclusions to the
// root's two edges (a1 first), `rootBody` goes into the root's POM, `bottom` into the POMs of aD and bD.
void lattice(TestRepo& r, int depth, const std::vector<std::string>& rootEdges = {"", ""},
             const std::string& rootBody = "", const std::string& bottom = "") {
  // Both elements of `rootEdges` are read, so a caller passing its own must give two. The number
  // of paths doubles with each level: one reaches a1, two reach a2 and 2^(k-1) reach ak, so at
  // depth 40 there are 2^39 paths to a40 alone. A walk that followed each of them would not end in
  // useful time.
  r.pom("t:r:1", "<packaging>jar</packaging>" + rootBody + "<dependencies>" +
                     edgeExcludingAbsent("t:a1:1", rootEdges[0]) + edgeExcludingAbsent("t:b1:1", rootEdges[1]) +
                     "</dependencies>");
  r.jar("t:r:1");
  for (int k = 1; k <= depth; ++k)
    for (const char* side : {"a", "b"}) {
      std::string body = "<packaging>jar</packaging><dependencies>";
      // Above the last level a module depends on both modules of the next one, a before b, which
      // sets their order on the class path. At the last level `bottom` lands inside the open
      // <dependencies> element, so it must be dep() elements and not a deps() list.
      if (k < depth)
        body += edgeExcludingAbsent("t:a" + std::to_string(k + 1) + ":1") +
                edgeExcludingAbsent("t:b" + std::to_string(k + 1) + ":1");
      else
        body += bottom;
      std::string coordinates = std::string("t:") + side + std::to_string(k) + ":1";
      r.pom(coordinates, body + "</dependencies>");
      // The packaging is jar, so a module left without this file would make the resolution fail.
      r.jar(coordinates);
    }
}

// The breadth-first order of lattice(): depth 2 gives r, a1, b1, a2, b2. It must follow the order
// of the edges written there.
std::vector<std::string> latticeJars(int depth, const std::vector<std::string>& after = {}) {
  std::vector<std::string> jars{"r-1.jar"};
  for (int k = 1; k <= depth; ++k)
    for (const char* side : {"a", "b"}) jars.push_back(side + std::to_string(k) + "-1.jar");
  // What hangs below the last level is one level deeper than every lattice module, so it comes
  // last.
  jars.insert(jars.end(), after.begin(), after.end());
  return jars;
}

// 2D+1 modules: a0 (t:r:1) depends on b0 and a1, ak on bk and a(k+1), bk on a(k+1); every edge excludes an
// absent artifact and every module manages one, so that the paths differ in their management as well.
void ladder(TestRepo& r, int depth) {
  // Writes one module with its jar. `managed` numbers the absent artifact it manages, so a
  // different number per module makes the management gathered along two paths differ, where
  // lattice() varies the exclusions alone.
  auto module = [&](const std::string& name, const std::vector<std::string>& targets, int managed) {
    std::string body = "<packaging>jar</packaging><dependencyManagement><dependencies>" +
                       dep("absent:m" + std::to_string(managed) + ":1") +
                       "</dependencies></dependencyManagement><dependencies>";
    // The order of the targets is the order of the dependencies, and ladderJars() relies on it.
    for (const auto& t : targets) body += edgeExcludingAbsent("t:" + t + ":1");
    r.pom("t:" + name + ":1", body + "</dependencies>");
    r.jar("t:" + name + ":1");
  };
  // Counts up by one for the root and two per rung, so depth 40 uses the numbers 1 to 81, one for
  // each module.
  int managed = 0;
  // The root takes the place of a0. It reaches a1 both directly and through b0, and every rung
  // doubles the paths again: 2 lead to a1, 4 to a2 and 2^k to ak.
  module("r", {"b0", "a1"}, ++managed);
  for (int k = 1; k <= depth; ++k) {
    // Each round writes b(k-1) and ak. For depth 2 that gives r -> b0, a1; b0 -> a1; a1 -> b1, a2;
    // b1 -> a2; and a2 as the end.
    module("b" + std::to_string(k - 1), {"a" + std::to_string(k)}, ++managed);
    // The last a has no dependencies and no b beside it, which ends the ladder. ladderJars()
    // leaves out the b of that rung for the same reason.
    if (k < depth) module("a" + std::to_string(k), {"b" + std::to_string(k), "a" + std::to_string(k + 1)}, ++managed);
    else module("a" + std::to_string(k), {}, ++managed);
  }
}

// Depth 2 gives r, b0, a1, b1, a2: each ak lists bk before a(k+1), so bk is met first.
std::vector<std::string> ladderJars(int depth) {
  std::vector<std::string> jars{"r-1.jar", "b0-1.jar"};
  for (int k = 1; k <= depth; ++k) {
    jars.push_back("a" + std::to_string(k) + "-1.jar");
    if (k < depth) jars.push_back("b" + std::to_string(k) + "-1.jar");
  }
  return jars;
}

// The table is a static inside a function, so it is built on first use, whichever static
// initializer asks for it; the suite below needs its size before any test runs. Tests refer to a
// case by its index, and the returned reference stays valid until the program ends.
const std::vector<GraphCase>& cases() {
  static const std::vector<GraphCase> all = {
      {"breadth first, latest wins",
       [](TestRepo& r) {
         // c is asked for at 1 by a and at 2 by b. Version 2 wins but keeps the place where c was
         // first met, under a, so it comes before d.
         r.module("t:r:1", {"t:a:1", "t:b:1"});
         r.module("t:a:1", {"t:c:1"});
         r.module("t:b:1", {"t:c:2", "t:d:1"});
         r.module("t:c:1");
         r.module("t:c:2");
         r.module("t:d:1");
       },
       "t:r:1", {"r-1.jar", "a-1.jar", "b-1.jar", "c-2.jar", "d-1.jar"}, ""},
      {"a newer version may drop dependencies of an older one",
       [](TestRepo& r) {
         // b raises a to version 2, which has no dependencies, so c goes with a:1. c exists in the
         // repository, which means that only the dropped edge keeps it off the class path.
         r.module("t:r:1", {"t:a:1", "t:b:1"});
         r.module("t:a:1", {"t:c:1"});
         r.module("t:b:1", {"t:a:2"});
         r.module("t:a:2");
         r.module("t:c:1");
       },
       "t:r:1", {"r-1.jar", "a-2.jar", "b-1.jar"}, ""},
      {"scopes: compile and runtime followed, test, provided and system not",
       [](TestRepo& r) {
         // All five modules exist with their jars, so the scope alone decides: b (test), c
         // (provided) and e (system) stay out.
         r.module("t:r:1", {"t:a:1:runtime", "t:b:1:test", "t:c:1:provided", "t:d:1:compile", "t:e:1:system"});
         for (auto m : {"t:a:1", "t:b:1", "t:c:1", "t:d:1", "t:e:1"}) r.module(m);
       },
       "t:r:1", {"r-1.jar", "a-1.jar", "d-1.jar"}, ""},
      {"optional dependencies: the root's kept, transitive ones dropped",
       [](TestRepo& r) {
         r.module("t:r:1", {"t:a:1:optional", "t:b:1"});
         r.module("t:a:1");
         r.module("t:b:1", {"t:c:1:optional"});
         r.module("t:c:1");
       },
       "t:r:1", {"r-1.jar", "a-1.jar", "b-1.jar"}, ""},
      {"exclusions cover the whole subtree; wildcards and missing parts match all",
       [](TestRepo& r) {
         // The first edge excludes t:c and, with no artifact given, everything of group x. c is
         // two steps below a (a -> d -> c) and must still go, as must x:y right below a. The
         // wildcard on the second edge removes e but not b, since an exclusion applies below its
         // edge and not to the edge's own target.
         r.pom("t:r:1", "<packaging>jar</packaging><dependencies>" +
                            dep("t:a:1", "<exclusions><exclusion><groupId>t</groupId><artifactId>c</artifactId>"
                                         "</exclusion><exclusion><groupId>x</groupId></exclusion></exclusions>") +
                            dep("t:b:1", "<exclusions><exclusion><groupId>*</groupId><artifactId>*</artifactId>"
                                         "</exclusion></exclusions>") +
                            "</dependencies>");
         r.jar("t:r:1");
         r.module("t:a:1", {"t:d:1", "x:y:1"});
         r.module("t:d:1", {"t:c:1"});
         r.module("t:b:1", {"t:e:1"});
         r.module("t:c:1");
         r.module("t:e:1");
         r.module("x:y:1");
       },
       "t:r:1", {"r-1.jar", "a-1.jar", "b-1.jar", "d-1.jar"}, ""},
      {"parent: group and version inherited, properties with the child winning, parent dependencies last",
       [](TestRepo& r) {
         // cv is 1 here and 2 in the child, so the child asks for c:2, while dv comes from the
         // parent alone and gives d:1. c:1 is not written, so taking the parent's value would
         // fail. The inherited d follows the child's own c.
         r.pom("t:parent:1", "<packaging>pom</packaging><properties><cv>1</cv><dv>1</dv></properties>" +
                                 deps({"t:d:${dv}"}));
         // With an empty group the POM lands in a folder `child` at the root and has to be moved
         // to where t:child:1 is looked up. The parent must be written first, because that creates
         // the folder `t` the move needs.
         r.pom(":child:1:inherit-version",
               "<parent><groupId>t</groupId><artifactId>parent</artifactId><version>1</version></parent>"
               "<packaging>jar</packaging><properties><cv>2</cv></properties>" + deps({"t:c:${cv}"}));
         // The child's coordinates come from the parent: t:child:1.
         fs::rename(r.root() / "child", r.root() / "t" / "child");
         // Written after the move, as a folder already filled at t/child would make the rename
         // fail.
         r.jar("t:child:1");
         r.module("t:c:2");
         r.module("t:d:1");
       },
       "t:child:1", {"child-1.jar", "c-2.jar", "d-1.jar"}, ""},
      {"properties: project.*, pom.*, bare version, parent.*; unknown ones stay and fail clearly",
       [](TestRepo& r) {
         r.pom("t:p:7", "<packaging>pom</packaging>");
         // The module and its parent both have version 7, so each of the five spellings must come
         // out as 7. The group of e is given as a property too.
         r.pom("t:r:7", "<parent><groupId>t</groupId><artifactId>p</artifactId><version>7</version></parent>"
                        "<packaging>jar</packaging>" +
                            deps({"t:a:${project.version}", "t:b:${pom.version}", "t:c:${version}",
                                  "t:d:${project.parent.version}", "${project.groupId}:e:${parent.version}"}));
         r.jar("t:r:7");
         for (auto m : {"t:a:7", "t:b:7", "t:c:7", "t:d:7", "t:e:7"}) r.module(m);
       },
       "t:r:7", {"r-7.jar", "a-7.jar", "b-7.jar", "c-7.jar", "d-7.jar", "e-7.jar"}, ""},
      {"an unknown property stays as written",
       [](TestRepo& r) { r.module("t:r:1", {"t:a:${nope}"}); },
       "t:r:1", {}, "${nope}"},
      {"dependency management fills versions and scopes, and adds exclusions",
       [](TestRepo& r) {
         // The three dependencies have no version. a takes version 3 from its entry; b also takes
         // the scope test and so drops out; c takes an exclusion that removes x from below it.
         r.pom("t:r:1", "<packaging>jar</packaging><dependencyManagement><dependencies>" +
                            dep("t:a:3") + dep("t:b:1:test") +
                            dep("t:c:1", "<exclusions><exclusion><groupId>t</groupId><artifactId>x</artifactId>"
                                         "</exclusion></exclusions>") +
                            "</dependencies></dependencyManagement>" + deps({"t:a:", "t:b:", "t:c:"}));
         r.jar("t:r:1");
         r.module("t:a:3");
         r.module("t:b:1");
         r.module("t:c:1", {"t:x:1"});
         r.module("t:x:1");
       },
       "t:r:1", {"r-1.jar", "a-3.jar", "c-1.jar"}, ""},
      {"management nearer the root overrides versions further down",
       [](TestRepo& r) {
         // Management is not a vote among versions: a asks for c:5, yet the root's entry sets c to
         // 1, although 1 is lower. c:5 exists, so following a's own version would show as c-5.jar.
         r.pom("t:r:1", "<packaging>jar</packaging><dependencyManagement>" + deps({"t:c:1"}) +
                            "</dependencyManagement>" + deps({"t:a:1"}));
         r.jar("t:r:1");
         r.module("t:a:1", {"t:c:5"});
         r.module("t:c:1");
         r.module("t:c:5");
       },
       "t:r:1", {"r-1.jar", "a-1.jar", "c-1.jar"}, ""},
      {"BOM imports, nested, after the module's own management and its parents'",
       [](TestRepo& r) {
         // Four keys test four rules. a is 9 because the parent's entry comes before the BOM's 2;
         // b is 2 through the nested BOM; c is 1 because the module's own entry comes before the
         // nested BOM's 2; d is 9 from the parent, the one place that manages it.
         r.pom("t:inner-bom:1", "<packaging>pom</packaging><dependencyManagement>" + deps({"t:b:2", "t:c:2"}) +
                                    "</dependencyManagement>");
         r.pom("t:bom:1", "<packaging>pom</packaging><dependencyManagement>" +
                              deps({"t:a:2", "t:inner-bom:1:import"}) + "</dependencyManagement>");
         // import scope needs type pom in Maven; it is accepted with or without it.
         r.pom("t:parent:1", "<packaging>pom</packaging><dependencyManagement>" + deps({"t:a:9", "t:d:9"}) +
                                 "</dependencyManagement>");
         r.pom("t:r:1", "<parent><groupId>t</groupId><artifactId>parent</artifactId><version>1</version></parent>"
                        "<packaging>jar</packaging><dependencyManagement><dependencies>" +
                            dep("t:c:1") + dep("t:bom:1:import", "<type>pom</type>") +
                            "</dependencies></dependencyManagement>" + deps({"t:a:", "t:b:", "t:c:", "t:d:"}));
         r.jar("t:r:1");
         // Only the expected versions are written, so any other choice ends in an error for a
         // missing module.
         for (auto m : {"t:a:9", "t:b:2", "t:c:1", "t:d:9"}) r.module(m);
       },
       "t:r:1", {"r-1.jar", "a-9.jar", "b-2.jar", "c-1.jar", "d-9.jar"}, ""},
      // The management of one module: its own entries, its parents' (nearest first), its BOMs', its
      // parents' BOMs'; the first entry for a key applies whole.
      {"a parent's entry beats the module's BOM",
       [](TestRepo& r) {
         // The parent's 2 applies over the BOM's 1. That it is higher plays no part: the order of
         // the sources decides.
         r.pom("t:p:1", "<packaging>pom</packaging>" + managing({"t:b:2"}));
         r.pom("t:bom:1", "<packaging>pom</packaging>" + managing({"t:b:1"}));
         dependingOnManagedB(r, parentIs("p") + managing({"t:bom:1:import"}));
       },
       "t:r:1", {"r-1.jar", "b-2.jar"}, ""},
      {"a module's version-only entry hides its parent's scope",
       [](TestRepo& r) {
         // The module's entry gives version 1 and no scope. If the parent's entry were merged in
         // to fill the gap, b would become provided and vanish from the class path.
         r.pom("t:p:1", "<packaging>pom</packaging>" + managing({"t:b:2:provided"}));
         dependingOnManagedB(r, parentIs("p") + managing({"t:b:1"}));
       },
       "t:r:1", {"r-1.jar", "b-1.jar"}, ""},
      {"a module's version-only entry hides its BOM's scope",
       [](TestRepo& r) {
         // The same rule against a BOM: its scope provided must not be added to the module's own
         // entry, which has none.
         r.pom("t:bom:1", "<packaging>pom</packaging>" + managing({"t:b:1:provided"}));
         dependingOnManagedB(r, managing({"t:b:1", "t:bom:1:import"}));
       },
       "t:r:1", {"r-1.jar", "b-1.jar"}, ""},
      {"a BOM's own entry hides its parent's",
       [](TestRepo& r) {
         // The rule holds inside a BOM as well. The BOM's own b:1 hides its parent's b:2:provided
         // before anything is handed to the importing module.
         r.pom("t:bom-parent:1", "<packaging>pom</packaging>" + managing({"t:b:2:provided"}));
         r.pom("t:bom:1", parentIs("bom-parent") + "<packaging>pom</packaging>" + managing({"t:b:1"}));
         dependingOnManagedB(r, managing({"t:bom:1:import"}));
       },
       "t:r:1", {"r-1.jar", "b-1.jar"}, ""},
      {"the module's BOMs beat its parent's BOMs",
       [](TestRepo& r) {
         // bom1 comes in through the module and bom2 through its parent. Each is the only source
         // of its version, so b-1.jar shows that the module's import was looked at first.
         r.pom("t:bom1:1", "<packaging>pom</packaging>" + managing({"t:b:1"}));
         r.pom("t:bom2:1", "<packaging>pom</packaging>" + managing({"t:b:2"}));
         r.pom("t:p:1", "<packaging>pom</packaging>" + managing({"t:bom2:1:import"}));
         dependingOnManagedB(r, parentIs("p") + managing({"t:bom1:1:import"}));
       },
       "t:r:1", {"r-1.jar", "b-1.jar"}, ""},
      {"the first BOM listed wins",
       [](TestRepo& r) {
         // bom2 is listed first and wins. The names run against the listing order on purpose, so
         // neither sorting by name nor taking the last one gives b-2.jar.
         r.pom("t:bom1:1", "<packaging>pom</packaging>" + managing({"t:b:1"}));
         r.pom("t:bom2:1", "<packaging>pom</packaging>" + managing({"t:b:2"}));
         dependingOnManagedB(r, managing({"t:bom2:1:import", "t:bom1:1:import"}));
       },
       "t:r:1", {"r-1.jar", "b-2.jar"}, ""},
      {"a parent's version-only entry hides the scope that the parent of a BOM it imports gives",
       [](TestRepo& r) {
         // Two chains lead to jta: spring -> p gives version 1 with no scope, and spring -> p ->
         // bom -> bom-parent gives provided. The nearer entry applies whole, so jta stays a
         // compile dependency. spring is not the root here, so the rule is tested on a module
         // reached through a dependency.
         r.pom("t:bom-parent:1", "<packaging>pom</packaging>" + managing({"t:jta:1:provided"}));
         r.pom("t:bom:1", parentIs("bom-parent") + "<packaging>pom</packaging>" + managing({"t:other:1"}));
         r.pom("t:p:1", "<packaging>pom</packaging>" + managing({"t:jta:1", "t:bom:1:import"}));
         r.pom("t:spring:1", parentIs("p") + "<packaging>jar</packaging>" + deps({"t:jta:"}));
         r.jar("t:spring:1");
         r.module("t:r:1", {"t:spring:1"});
         r.module("t:jta:1");
       },
       "t:r:1", {"r-1.jar", "spring-1.jar", "jta-1.jar"}, ""},
      {"profiles: by property, by os; their dependencies first; jdk inactive when unknown; none by default then",
       [](TestRepo& r) {
         // flavour is x, so p is active (b) and q is not; the unix condition gives o (c). Since
         // these two are active, d adds nothing. j waits on an unknown jdk, and the last profile
         // has no activation at all. What active profiles add comes before the POM's own
         // dependency e.
         r.pom("t:r:1", "<packaging>jar</packaging><properties><flavour>x</flavour></properties>"
                        "<profiles>"
                        "<profile><id>d</id><activation><activeByDefault>true</activeByDefault></activation>" +
                            deps({"t:a:1"}) +
                            "</profile>"
                            "<profile><id>p</id><activation><property><name>flavour</name><value>x</value>"
                            "</property></activation>" +
                            deps({"t:b:1"}) +
                            "</profile>"
                            "<profile><id>q</id><activation><property><name>flavour</name><value>y</value>"
                            "</property></activation>" +
                            deps({"t:x:1"}) +
                            "</profile>"
                            "<profile><id>o</id><activation><os><family>unix</family></os></activation>" +
                            deps({"t:c:1"}) +
                            "</profile>"
                            "<profile><id>j</id><activation><jdk>1.8</jdk></activation>" +
                            deps({"t:y:1"}) +
                            "</profile>"
                            "<profile><id>none</id>" +
                            deps({"t:z:1"}) + "</profile>" + "</profiles>" + deps({"t:e:1"}));
         r.jar("t:r:1");
         // The modules of the inactive profiles exist too, so a profile wrongly taken as active
         // shows as an extra jar.
         for (auto m : {"t:a:1", "t:b:1", "t:c:1", "t:e:1", "t:x:1", "t:y:1", "t:z:1"}) r.module(m);
       },
       "t:r:1", {"r-1.jar", "b-1.jar", "c-1.jar", "e-1.jar"}, ""},
      {"an activeByDefault profile adds nothing beside a profile whose os condition holds",
       [](TestRepo& r) {
         r.module("t:r:1", {"t:a:1"});
         // The same rule in a POM reached through a dependency: the unix profile gives c, so the
         // default one with b stays off.
         r.pom("t:a:1", "<packaging>jar</packaging><profiles>" +
                            profile("<activeByDefault>true</activeByDefault>", deps({"t:b:1"})) +
                            profile("<os><family>unix</family></os>", deps({"t:c:1"})) + "</profiles>");
         r.jar("t:a:1");
         for (auto m : {"t:b:1", "t:c:1"}) r.module(m);
       },
       "t:r:1", {"r-1.jar", "a-1.jar", "c-1.jar"}, ""},
      {"an activeByDefault profile is active when no other profile of its POM is, whatever its parent's are",
       [](TestRepo& r) {
         // The parent's unix profile is active and adds x, but the default profile of the child is
         // judged against the child's other profile alone. That one needs the property flavour,
         // which is not set, so b is added and y is not. The child's b comes before the inherited
         // x.
         r.pom("t:p:1", "<packaging>pom</packaging><profiles>" +
                            profile("<os><family>unix</family></os>", deps({"t:x:1"})) + "</profiles>");
         r.pom("t:a:1", "<parent><groupId>t</groupId><artifactId>p</artifactId><version>1</version></parent>"
                        "<packaging>jar</packaging><profiles>" +
                            profile("<activeByDefault>true</activeByDefault>", deps({"t:b:1"})) +
                            profile("<property><name>flavour</name></property>", deps({"t:y:1"})) +
                            "</profiles>");
         r.jar("t:a:1");
         for (auto m : {"t:b:1", "t:x:1", "t:y:1"}) r.module(m);
       },
       "t:a:1", {"a-1.jar", "b-1.jar", "x-1.jar"}, ""},
      {"relocation: the module becomes a dependency on its target",
       [](TestRepo& r) {
         // The relocation names a group and nothing else, so artifact and version are kept and the
         // target is new:a:1. Only the target has a jar, so a-1.jar in the result must be its
         // file.
         r.module("t:r:1", {"old:a:1"});
         r.pom("old:a:1", "<distributionManagement><relocation><groupId>new</groupId></relocation>"
                          "</distributionManagement>");
         r.module("new:a:1");
       },
       "t:r:1", {"r-1.jar", "a-1.jar"}, ""},
      {"relocation keeps the type and classifier a module was asked with",
       [](TestRepo& r) {
         // The same module is asked for twice, plain and with a classifier, and the relocation has
         // to carry each request over separately: both jars of new:a:1 must appear.
         r.pom("t:r:1", "<packaging>jar</packaging><dependencies>" + dep("old:a:1") +
                            dep("old:a:1", "<classifier>natives</classifier>") + "</dependencies>");
         r.jar("t:r:1");
         r.pom("old:a:1", "<distributionManagement><relocation><groupId>new</groupId></relocation></distributionManagement>");
         r.module("new:a:1");
         r.jar("new:a:1", "natives");
       },
       "t:r:1", {"r-1.jar", "a-1.jar", "a-1-natives.jar"}, ""},
      {"packaging: pom gives no jar, none makes the jar optional, bundle gives a jar; classifiers",
       [](TestRepo& r) {
         // p gives no jar but its dependency q is followed, one level deeper and therefore last. n
         // has neither packaging nor jar and is passed over, while j, with the same kind of POM,
         // has a jar that is used. c has only its natives jar, which is enough because only that
         // classifier is asked for.
         r.pom("t:r:1", "<packaging>jar</packaging><dependencies>" + dep("t:p:1") + dep("t:n:1") + dep("t:b:1") +
                            dep("t:c:1", "<classifier>natives</classifier>") + dep("t:j:1") + "</dependencies>");
         r.jar("t:r:1");
         r.pom("t:p:1", "<packaging>pom</packaging>" + deps({"t:q:1"}));
         r.module("t:q:1");
         r.pom("t:n:1");  // no packaging and no jar
         r.pom("t:j:1");  // no packaging, with a jar
         r.jar("t:j:1");
         r.pom("t:b:1", "<packaging>bundle</packaging>");
         r.jar("t:b:1");
         r.pom("t:c:1", "<packaging>jar</packaging>");
         r.jar("t:c:1", "natives");
       },
       "t:r:1", {"r-1.jar", "b-1.jar", "c-1-natives.jar", "j-1.jar", "q-1.jar"}, ""},
      {"a jar-packaged module without its jar fails naming the file",
       [](TestRepo& r) {
         r.module("t:r:1", {"t:a:1"});
         r.pom("t:a:1", "<packaging>jar</packaging>");
       },
       "t:r:1", {}, "a-1.jar"},
      {"version ranges, prefixes and latest.release read maven-metadata.xml",
       [](TestRepo& r) {
         // The highest listed version that fits is taken: a gets 1.5, as 2.0 is outside the open
         // end; b gets 1.2; c gets 3.0; d gets 1.5, as the closed end includes it. No other
         // version has a module, so a wrong pick cannot pass.
         r.module("t:r:1", {"t:a:[1.0,2.0)", "t:b:1.+", "t:c:latest.release", "t:d:(,1.5]"});
         r.metadata("t:a", {"0.9", "1.0", "1.5", "2.0"});
         r.metadata("t:b", {"1.0", "1.2", "2.0"});
         r.metadata("t:c", {"1.0", "3.0"});
         r.metadata("t:d", {"1.0", "1.5", "1.6"});
         for (auto m : {"t:a:1.5", "t:b:1.2", "t:c:3.0", "t:d:1.5"}) r.module(m);
       },
       "t:r:1", {"r-1.jar", "a-1.5.jar", "b-1.2.jar", "c-3.0.jar", "d-1.5.jar"}, ""},
      {"ranges are intersected; a plain version inside them wins",
       [](TestRepo& r) {
         // [1.0,3.0) and [2.0,4.0) leave [2.0,3.0), whose highest listed version is 2.5. The plain
         // 2.1 lies inside, so it is taken instead; x:2.5 exists to make the other choice visible.
         r.module("t:r:1", {"t:a:1", "t:b:1", "t:x:[1.0,3.0)"});
         r.module("t:a:1", {"t:x:[2.0,4.0)"});
         r.module("t:b:1", {"t:x:2.1"});
         r.metadata("t:x", {"1.0", "2.0", "2.1", "2.5", "3.0", "3.5"});
         for (auto m : {"t:x:2.1", "t:x:2.5"}) r.module(m);
       },
       "t:r:1", {"r-1.jar", "a-1.jar", "b-1.jar", "x-2.1.jar"}, ""},
      {"a plain version above a range is a conflict",
       [](TestRepo& r) {
         // 3.0 would win as the highest version but breaks the root's range, and nothing in the
         // graph takes that range away, so the resolution must fail and name both sides.
         r.module("t:r:1", {"t:a:1", "t:x:[1.0,2.0)"});
         r.module("t:a:1", {"t:x:3.0"});
         r.metadata("t:x", {"1.0", "3.0"});
         for (auto m : {"t:x:1.0", "t:x:3.0"}) r.module(m);
       },
       "t:r:1", {}, "Conflicting versions of t:x: 3.0 is above the range [1.0,2.0)"},
      {"a plain version above a prefix range is a conflict, also against a classifier",
       [](TestRepo& r) {
         // The two dependencies differ in classifier but share one module, and a module has one
         // version, so their constraints meet. The expected text ends with a space, which makes
         // sure that the range is printed in full as 1.+ and nothing longer.
         r.pom("t:r:1", "<packaging>jar</packaging><dependencies>" +
                            dep("t:lib1:1.+", "<classifier>natives</classifier>") + dep("t:lib1:3.0") +
                            "</dependencies>");
         r.jar("t:r:1");
         r.metadata("t:lib1", {"1.0", "1.1", "3.0"});
         r.module("t:lib1:1.1");
         r.jar("t:lib1:1.1", "natives");
         r.module("t:lib1:3.0");
       },
       "t:r:1", {}, "Conflicting versions of t:lib1: 3.0 is above the range 1.+ "},
      {"a plain version below a prefix range loses to the range",
       [](TestRepo& r) {
         // 0.9 lies below every version that 1.+ matches, so it gives way, where a version above
         // the range would be a conflict. The highest match is 1.1; 2.0 is listed but does not
         // match.
         r.module("t:r:1", {"t:a:1", "t:x:1.+"});
         r.module("t:a:1", {"t:x:0.9"});
         r.metadata("t:x", {"0.9", "1.0", "1.1", "2.0"});
         for (auto m : {"t:x:0.9", "t:x:1.1", "t:x:2.0"}) r.module(m);
       },
       "t:r:1", {"r-1.jar", "a-1.jar", "x-1.1.jar"}, ""},
      {"latest.release stands for the highest listed release: a plain version below it loses",
       [](TestRepo& r) {
         // 2.1-SNAPSHOT is the highest version listed but not a release, so latest.release stands
         // for 2.0.
         r.module("t:r:1", {"t:x:latest.release", "t:a:1"});
         r.module("t:a:1", {"t:x:1.0"});
         r.metadata("t:x", {"1.0", "2.0", "2.1-SNAPSHOT"});
         for (auto m : {"t:x:1.0", "t:x:2.0", "t:x:2.1-SNAPSHOT"}) r.module(m);
       },
       "t:r:1", {"r-1.jar", "x-2.0.jar", "a-1.jar"}, ""},
      {"latest.release stands for the highest listed release: a plain version above it is a conflict",
       [](TestRepo& r) {
         // The highest listed release is 2.0, and 3.0 is missing from the metadata although its
         // module exists. latest.release acts as a fixed upper bound, so a plain version beyond it
         // is refused and not quietly taken.
         r.module("t:r:1", {"t:x:latest.release", "t:a:1"});
         r.module("t:a:1", {"t:x:3.0"});
         r.metadata("t:x", {"1.0", "2.0"});
         for (auto m : {"t:x:2.0", "t:x:3.0"}) r.module(m);
       },
       "t:r:1", {}, "Conflicting versions of t:x: 3.0 is above the range latest.release"},
      {"a range from a module version that loses its own conflict constrains nothing",
       [](TestRepo& r) {
         // At first lib5 is under [1.1,2.0] from lib3:1.1 and 3.0 from lib2, which looks like a
         // conflict. But lib5:3.0 asks for lib3:3.0, which replaces lib3:1.1 and takes the range
         // away with it. Reporting the conflict as soon as it is seen would fail here.
         r.module("t:r:1", {"t:lib3:1.1", "t:lib2:2.0.1"});
         r.module("t:lib3:1.1", {"t:lib5:[1.1,2.0]"});
         r.module("t:lib2:2.0.1", {"t:lib5:3.0"});
         r.module("t:lib5:3.0", {"t:lib3:3.0"});
         r.module("t:lib5:2.0", {});
         r.module("t:lib3:3.0");
         r.metadata("t:lib5", {"1.1", "2.0", "3.0"});
       },
       "t:r:1", {"r-1.jar", "lib3-3.0.jar", "lib2-2.0.1.jar", "lib5-3.0.jar"}, ""},
      {"a module asked for only by a version that loses is not needed",
       [](TestRepo& r) {
         // t:missing:9 has no POM, but only a:1 asks for it and b replaces that with a:2. A failed
         // lookup may thus not be reported until the version that asked for it is known to stay.
         r.module("t:r:1", {"t:a:1", "t:b:1"});
         r.module("t:a:1", {"t:missing:9"});
         r.module("t:b:1", {"t:a:2"});
         r.module("t:a:2");
       },
       "t:r:1", {"r-1.jar", "a-2.jar", "b-1.jar"}, ""},
      {"a conflict that stays once the graph has settled is an error",
       [](TestRepo& r) {
         // The counterpart of the two cases above: lib5:3.0 has no dependencies here, so lib3:1.1
         // stays and so does its range. The message must list each constraint with the module it
         // came from.
         r.module("t:r:1", {"t:lib3:1.1", "t:lib2:1"});
         r.module("t:lib3:1.1", {"t:lib5:[1.1,2.0]"});
         r.module("t:lib2:1", {"t:lib5:3.0"});
         r.module("t:lib5:3.0");
         r.metadata("t:lib5", {"1.1", "3.0"});
       },
       "t:r:1", {}, "Conflicting versions of t:lib5: 3.0 is above the range [1.1,2.0] (constraints: [1.1,2.0] (from "
                    "t:lib3:1.1), 3.0 (from t:lib2:1))"},
      {"of two graphs that both settle, the one reached from the root's choices",
       [](TestRepo& r) {
         // x:1 with y:1 is consistent, and so is x:2 with y:2, since each of those asks for the
         // other. Nothing reached from the root asks for either 2, so taking the highest version
         // in the repository would be wrong.
         r.module("t:r:1", {"t:x:1"});
         r.module("t:x:1", {"t:y:1"});
         r.module("t:y:1");
         r.module("t:x:2", {"t:y:2"});
         r.module("t:y:2", {"t:x:2"});
       },
       "t:r:1", {"r-1.jar", "x-1.jar", "y-1.jar"}, ""},
      {"walks that alternate although a settled graph exists: a walk level by level finds it",
       [](TestRepo& r) {
         // On the first level are a:1 and k:2, on the second k:3 (from a:1) and m:1 (from k:2).
         // Once k is 3, m is no longer asked for, and its request for a:3 on the third level
         // disappears too. A walk that follows m first replaces a:1 and with it loses the request
         // for k:3, which brings k:2 back.
         r.module("t:r:1", {"t:a:1", "t:k:2"});
         r.module("t:a:1", {"t:k:3"});
         r.module("t:k:2", {"t:m:1"});
         r.module("t:m:1", {"t:a:3"});  // t:a:3 has no POM
         r.module("t:k:3");
       },
       "t:r:1", {"r-1.jar", "a-1.jar", "k-3.jar"}, ""},
      {"cycles under management and exclusions: walks round a cycle come back to contexts they have seen",
       [](TestRepo& r) { r.listing(kCyclesUnderManagement); }, "dev.zarn:zarn-runner-daemon_3:0.1.0",
       {"zarn-runner-daemon_3-0.1.0.jar", "lib7-1.1.jar", "lib5-1.1.jar", "lib0-2.0.jar", "lib10-1.1.jar",
        "lib4-1.2.jar", "lib1-2.1.jar", "lib23-2.0.jar", "lib19-3.0.jar", "lib14-1.0.jar", "lib6-1.10.jar",
        "lib20-2.1.jar", "lib24-1.0.jar", "lib21-1.2.jar", "lib22-2.0.jar"},
       ""},
      {"versions that never settle fail clearly",
       [](TestRepo& r) {
         // x:1 asks for y:2, which asks for x:2, which asks for nothing. Then y falls back to 1,
         // nobody asks for x:2 any more, x is 1 again and the round starts anew. The resolver has
         // to notice this and stop with an error.
         r.module("t:r:1", {"t:x:1", "t:y:1"});
         r.module("t:x:1", {"t:y:2"});
         r.module("t:y:2", {"t:x:2"});
         r.module("t:x:2");
         r.module("t:y:1");
       },
       "t:r:1", {}, "The versions of the dependency graph do not settle"},
      {"a management entry without a version lets a farther override through",
       [](TestRepo& r) {
         // The root's entry for x has a scope but no version, so it settles only the scope. The
         // version comes from the next entry along the path, a's 2.0, which overrides the 1.0 that
         // b asks for.
         r.pom("t:r:1", "<packaging>jar</packaging><dependencyManagement>" + deps({"t:x::compile"}) +
                            "</dependencyManagement>" + deps({"t:a:1"}));
         r.jar("t:r:1");
         r.pom("t:a:1", "<packaging>jar</packaging><dependencyManagement>" + deps({"t:x:2.0"}) +
                            "</dependencyManagement>" + deps({"t:b:1"}));
         r.jar("t:a:1");
         r.module("t:b:1", {"t:x:1.0"});
         r.module("t:x:1.0");
         r.module("t:x:2.0");
       },
       "t:r:1", {"r-1.jar", "a-1.jar", "b-1.jar", "x-2.0.jar"}, ""},
      {"within one POM's management, a key listed twice takes the first version and scope, and all exclusions",
       [](TestRepo& r) {
         // For x the first version given is 2.0, from the second entry, and the exclusions of y
         // and w add up, so of its three dependencies only z is left. For u the version comes from
         // one entry and the scope provided from the other, which keeps it off the class path. The
         // parent's 9 is hidden for both.
         r.pom("t:parent:1", "<packaging>pom</packaging>" + managing({"t:x:9", "t:u:9"}));
         r.pom("t:r:1", parentIs("parent") + "<packaging>jar</packaging><dependencyManagement><dependencies>" +
                            dep("t:x:", "<exclusions>" + exclusion("t", "y") + "</exclusions>") +
                            dep("t:x:2.0", "<exclusions>" + exclusion("t", "w") + "</exclusions>") + dep("t:x:3.0") +
                            dep("t:u:1.0") + dep("t:u::provided") + "</dependencies></dependencyManagement>" +
                            deps({"t:x:", "t:u:"}));
         r.jar("t:r:1");
         r.module("t:x:2.0", {"t:y:1", "t:z:1", "t:w:1"});
         for (auto m : {"t:x:3.0", "t:x:9", "t:u:1.0", "t:u:9", "t:y:1", "t:z:1", "t:w:1"}) r.module(m);
       },
       "t:r:1", {"r-1.jar", "x-2.0.jar", "z-1.jar"}, ""},
      {"a module's management entry without a version hides its parent's version",
       [](TestRepo& r) {
         // Within one module's management the nearest entry applies whole, even with its version
         // missing, so 2.0 is not used. This differs from entries of different modules along a
         // path, where such an entry lets a farther version through.
         r.pom("t:parent:1", "<packaging>pom</packaging>" + managing({"t:x:2.0"}));
         r.pom("t:r:1", parentIs("parent") + "<packaging>jar</packaging>" + managing({"t:x:"}) + deps({"t:x:"}));
         r.jar("t:r:1");
         r.module("t:x:2.0");
       },
       "t:r:1", {}, "No version for the dependency t:x of t:r:1"},
      {"management entries of one key along the path: the nearest version wins, exclusions add up",
       [](TestRepo& r) {
         // The root's 3.0 beats both a's 2.0 and the 1.0 that b asks for. Exclusions do not
         // compete: the root's y and a's z are both removed from below x, and w is left.
         r.pom("t:r:1", "<packaging>jar</packaging><dependencyManagement><dependencies>" +
                            dep("t:x:3.0", "<exclusions>" + exclusion("t", "y") + "</exclusions>") +
                            "</dependencies></dependencyManagement>" + deps({"t:a:1"}));
         r.jar("t:r:1");
         r.pom("t:a:1", "<packaging>jar</packaging><dependencyManagement><dependencies>" +
                            dep("t:x:2.0", "<exclusions>" + exclusion("t", "z") + "</exclusions>") +
                            "</dependencies></dependencyManagement>" + deps({"t:b:1"}));
         r.jar("t:a:1");
         r.module("t:b:1", {"t:x:1.0"});
         for (auto m : {"t:x:1.0", "t:x:2.0"}) r.module(m);
         r.module("t:x:3.0", {"t:y:1", "t:z:1", "t:w:1"});
         for (auto m : {"t:y:1", "t:z:1", "t:w:1"}) r.module(m);
       },
       "t:r:1", {"r-1.jar", "a-1.jar", "b-1.jar", "x-3.0.jar", "w-1.jar"}, ""},
      {"an error lists each distinct constraint once, with the module that asked for it",
       [](TestRepo& r) {
         // Four modules give the same range, which must appear once, with the first module named
         // and the others counted as "3 more". Without this the message would grow with the graph.
         r.module("t:r:1", {"t:a1:1", "t:a2:1", "t:a3:1", "t:a4:1", "t:y:1"});
         for (auto m : {"t:a1:1", "t:a2:1", "t:a3:1", "t:a4:1"}) r.module(m, {"t:x:[1,2)"});
         r.module("t:y:1", {"t:x:3.0"});
         r.metadata("t:x", {"1.0", "3.0"});
         for (auto m : {"t:x:1.0", "t:x:3.0"}) r.module(m);
       },
       "t:r:1", {}, "is above the range [1,2) (constraints: [1,2) (from t:a1:1 and 3 more), 3.0 (from t:y:1))"},
      {"a lattice of 81 modules whose paths exclude different absent artifacts is walked once per module",
       [](TestRepo& r) { lattice(r, 40); }, "t:r:1", latticeJars(40), ""},
      {"a ladder of 81 modules whose paths differ in exclusions and management of absent artifacts",
       [](TestRepo& r) { ladder(r, 40); }, "t:r:1", ladderJars(40), ""},
      {"in a lattice, exclusions from the root still reach the bottom",
       [](TestRepo& r) {
         // Both root edges exclude z, so every path to the last level does, and z must stay out
         // while w, next to it, comes in. Treating the many contexts of a module as one may not
         // lose an exclusion they all share.
         lattice(r, 12, {exclusion("t", "z"), exclusion("t", "z")}, "", dep("t:z:1") + dep("t:w:1"));
         r.module("t:z:1");
         r.module("t:w:1");
       },
       "t:r:1", latticeJars(12, {"w-1.jar"}), ""},
      {"in a lattice, a module excluded on some paths comes through the others",
       [](TestRepo& r) {
         // Only the edge to a1 excludes z. Paths through b1 reach both modules of the last level
         // without that exclusion, so z must come in: an exclusion counts only if every path to
         // the dependency has it.
         lattice(r, 12, {exclusion("t", "z"), ""}, "", dep("t:z:1"));
         r.module("t:z:1");
       },
       "t:r:1", latticeJars(12, {"z-1.jar"}), ""},
      {"in a lattice, the root's management overrides versions at the bottom",
       [](TestRepo& r) {
         // The last level asks for z:2 and the root manages z at 1, twelve levels up. That entry
         // is on every path, so 1 applies.
         lattice(r, 12, {"", ""}, "<dependencyManagement>" + deps({"t:z:1"}) + "</dependencyManagement>",
                 dep("t:z:2"));
         r.module("t:z:1");
         r.module("t:z:2");
       },
       "t:r:1", latticeJars(12, {"z-1.jar"}), ""},
      {"management above a module reached first without it still overrides below it",
       [](TestRepo& r) {
         // n is met first through x, where nothing manages z, and asks for z:2. The path a -> b ->
         // c -> n carries a's entry and makes the same edge ask for z:3, which wins. So a module
         // already visited must be looked at again for a new context. z keeps its first place,
         // below the early n and therefore before c.
         r.module("t:r:1", {"t:x:1", "t:a:1"});
         r.module("t:x:1", {"t:n:1"});
         r.pom("t:a:1", "<packaging>jar</packaging><dependencyManagement>" + deps({"t:z:3"}) +
                            "</dependencyManagement>" + deps({"t:b:1"}));
         r.jar("t:a:1");
         r.module("t:b:1", {"t:c:1"});
         r.module("t:c:1", {"t:n:1"});
         r.module("t:n:1", {"t:z:2"});
         r.module("t:z:2");
         r.module("t:z:3");
       },
       "t:r:1", {"r-1.jar", "x-1.jar", "a-1.jar", "n-1.jar", "b-1.jar", "z-3.jar", "c-1.jar"}, ""},
      {"a relocation's target is reached by the exclusions and management of the path",
       [](TestRepo& r) {
         // Exclusions and management are checked again for the target. The edge to old:a excludes
         // new:a, so that relocation leads nowhere, and old:b leads to new:b:1, which the root's
         // management turns into version 2.
         r.pom("t:r:1", "<packaging>jar</packaging><dependencyManagement>" + deps({"new:b:2"}) +
                            "</dependencyManagement><dependencies>" +
                            dep("old:a:1", "<exclusions>" + exclusion("new", "a") + "</exclusions>") + dep("old:b:1") +
                            "</dependencies>");
         r.jar("t:r:1");
         for (auto m : {"old:a:1", "old:b:1"})
           r.pom(m, "<distributionManagement><relocation><groupId>new</groupId></relocation>"
                    "</distributionManagement>");
         for (auto m : {"new:a:1", "new:b:1", "new:b:2"}) r.module(m);
       },
       "t:r:1", {"r-1.jar", "b-2.jar"}, ""},
      {"a relocated module's own management reaches its target: version, scope and exclusions",
       [](TestRepo& r) {
         // The relocating POM counts as a module on the path to its target, so its management
         // applies there. new:a loses y through an exclusion, new:b is raised to 2, and new:c
         // becomes provided and drops out.
         r.module("t:r:1", {"old:a:1", "old:b:1", "old:c:1"});
         const std::string relocated =
             "<distributionManagement><relocation><groupId>new</groupId></relocation></distributionManagement>";
         r.pom("old:a:1", "<dependencyManagement><dependencies>" +
                              dep("new:a:1", "<exclusions>" + exclusion("new", "y") + "</exclusions>") +
                              "</dependencies></dependencyManagement>" + relocated);
         r.pom("old:b:1", managing({"new:b:2"}) + relocated);
         r.pom("old:c:1", managing({"new:c:1:provided"}) + relocated);
         r.module("new:a:1", {"new:y:1"});
         for (auto m : {"new:b:1", "new:b:2", "new:c:1", "new:y:1"}) r.module(m);
       },
       "t:r:1", {"r-1.jar", "a-1.jar", "b-2.jar"}, ""},
      // A relocation to another version of the same module: that version is asked for instead.
      {"a module relocated to a later version of itself",
       [](TestRepo& r) {
         r.module("t:r:1", {"t:a:1"});
         r.pom("t:a:1", relocatedTo("2"));
         r.module("t:a:2", {"t:b:1"});
         r.module("t:b:1");
       },
       "t:r:1", {"r-1.jar", "a-2.jar", "b-1.jar"}, ""},
      {"a module relocated to an earlier version of itself",
       [](TestRepo& r) {
         // The target is lower than the version asked for. Version 2 must not come back as the
         // highest one requested, so a relocated version has to leave the comparison altogether.
         r.module("t:r:1", {"t:a:2"});
         r.pom("t:a:2", relocatedTo("1"));
         r.module("t:a:1", {"t:b:1"});
         r.module("t:b:1");
       },
       "t:r:1", {"r-1.jar", "a-1.jar", "b-1.jar"}, ""},
      {"a relocating version constrains nothing: its target is reconciled with the other versions",
       [](TestRepo& r) {
         // 1 is replaced by its target 3, which then meets the 2 asked for by c, and 3 is the
         // higher.
         r.module("t:r:1", {"t:a:1", "t:c:1"});
         r.module("t:c:1", {"t:a:2"});
         r.pom("t:a:1", relocatedTo("3"));
         for (auto m : {"t:a:2", "t:a:3"}) r.module(m);
       },
       "t:r:1", {"r-1.jar", "a-3.jar", "c-1.jar"}, ""},
      {"relocations within a module are followed to the end of the chain, also from a range",
       [](TestRepo& r) {
         // a goes 1 -> 2 -> 3. For b the range picks 1.5, the highest version below 2, and its
         // relocation leads to 2.0. That lies outside [1,2), yet it is accepted, because the range
         // has done its work in choosing the version that relocates.
         r.module("t:r:1", {"t:a:1", "t:b:[1,2)"});
         r.pom("t:a:1", relocatedTo("2"));
         r.pom("t:a:2", relocatedTo("3"));
         r.module("t:a:3");
         r.metadata("t:b", {"1.0", "1.5", "2.0"});
         r.pom("t:b:1.5", relocatedTo("2.0"));
         r.module("t:b:1.0");
         r.module("t:b:2.0");
       },
       "t:r:1", {"r-1.jar", "a-3.jar", "b-2.0.jar"}, ""},
      {"relocations within a module that loop fail naming the versions",
       [](TestRepo& r) {
         r.module("t:r:1", {"t:a:1"});
         r.pom("t:a:1", relocatedTo("2"));
         r.pom("t:a:2", relocatedTo("1"));
       },
       "t:r:1", {}, "The relocations of t:a loop: 1 -> 2 -> 1"},
      {"Maven's version order picks the highest",
       [](TestRepo& r) {
         // Each of x, y and z is asked for at several versions, and the order alone decides. x has
         // a release among its four and takes it; y chooses between rc1 and the snapshot; z
         // between rc1 and the snapshot of rc1.
         r.module("t:r:1", {"t:a:1", "t:b:1", "t:c:1", "t:d:1"});
         r.module("t:a:1", {"t:x:1.0-rc1", "t:y:1.0-rc1"});
         r.module("t:b:1", {"t:x:1.0", "t:y:1.0-SNAPSHOT"});
         r.module("t:c:1", {"t:x:1.0-alpha", "t:z:1.0-rc1"});
         r.module("t:d:1", {"t:x:1.0-SNAPSHOT", "t:z:1.0-rc1-SNAPSHOT"});
         for (auto m : {"t:x:1.0-rc1", "t:x:1.0", "t:x:1.0-alpha", "t:x:1.0-SNAPSHOT", "t:y:1.0-rc1",
                        "t:y:1.0-SNAPSHOT", "t:z:1.0-rc1", "t:z:1.0-rc1-SNAPSHOT"})
           r.module(m);
       },
       // A snapshot comes below its release and above the release's pre-releases; "-SNAPSHOT" after a
       // qualifier comes below the qualified version.
       "t:r:1", {"r-1.jar", "a-1.jar", "b-1.jar", "c-1.jar", "d-1.jar", "x-1.0.jar", "y-1.0-SNAPSHOT.jar",
                 "z-1.0-rc1.jar"}, ""},
      {"a module that no repository has names it and the repository tried",
       [](TestRepo& r) { r.module("t:r:1", {"t:missing:1"}); },
       "t:r:1", {}, "Module t:missing:1 not found; tried:\n  file://"},
      {"a malformed POM names the file and the problem",
       [](TestRepo& r) {
         // rawPom() writes the text as given; here <dependencies> is never closed. The root's own
         // POM is fine, so the error has to come from reading a dependency.
         r.module("t:r:1", {"t:bad:1"});
         r.rawPom("t:bad:1", "<project><artifactId>bad</artifactId><dependencies></project>");
       },
       "t:r:1", {}, "Malformed POM file://"},
      {"a cycle of parents fails",
       [](TestRepo& r) {
         r.pom("t:a:1", "<parent><groupId>t</groupId><artifactId>b</artifactId><version>1</version></parent>");
         r.pom("t:b:1", "<parent><groupId>t</groupId><artifactId>a</artifactId><version>1</version></parent>");
       },
       "t:a:1", {}, "Cycle of parent POMs: t:a:1 -> t:b:1 -> t:a:1"},
      {"a cycle of BOM imports fails",
       [](TestRepo& r) {
         // A BOM import has to read the imported module's management, which needs the first one's
         // again. Unlike a cycle of dependencies, this cannot be resolved by visiting each module
         // once, so it is an error.
         r.pom("t:a:1", "<dependencyManagement>" + deps({"t:b:1:import"}) + "</dependencyManagement>");
         r.pom("t:b:1", "<dependencyManagement>" + deps({"t:a:1:import"}) + "</dependencyManagement>");
       },
       "t:a:1", {}, "Cycle of BOM imports or parent POMs: t:a:1 -> t:b:1 -> t:a:1"},
      {"a dependency cycle ends (each module once)",
       [](TestRepo& r) {
         // The edge back to the root adds nothing new, so the walk ends with both modules in the
         // order they were met.
         r.module("t:a:1", {"t:b:1"});
         r.module("t:b:1", {"t:a:1"});
       },
       "t:a:1", {"a-1.jar", "b-1.jar"}, ""},
      {"coordinates that would leave the cache folder are refused",
       [](TestRepo& r) { r.module("t:r:1", {"t:a:../../../etc"}); },
       "t:r:1", {}, "Invalid version \"../../../etc\""},
      {"a group id with a separator is refused",
       [](TestRepo& r) { r.module("t:r:1", {"t/../..:a:1"}); },
       "t:r:1", {}, "Invalid group id"},
  };
  return all;
}

// The parameter is an index into cases() and not the case itself, so a failure is reported by
// number and name, without an attempt to print the functions inside.
class GraphTest : public ::testing::TestWithParam<std::size_t> {};

// Builds the case in a folder of its own and checks the class path or the error. `env` is declared
// first because the repository lies inside its folder, and so it is also destroyed last, after the
// cache and the repository object.
void expectClassPath(const GraphCase& c, const resolver::ResolveOptions& options) {
  resolvertest::IsolatedCache env;
  TestRepo repo(env.dir() / "repo");
  c.build(repo);
  resolver::FileCache cache(resolver::CacheSettings::fromEnvironment(), resolver::ProgressLogger::silent());
  if (c.error.empty()) {
    EXPECT_EQ(names(resolver::fetchClassPath({c.root}, {resolver::repositoryOf(repo.root().string())}, cache, options)),
              c.expected)
        << c.name;
  } else {
    // Only a ResolverError counts as the expected failure. Any other exception leaves the function
    // and fails the test, so an error of the wrong type cannot pass for the right one.
    try {
      resolver::fetchClassPath({c.root}, {resolver::repositoryOf(repo.root().string())}, cache, options);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const resolver::ResolverError& e) {
      // Prints the whole message when the text is not in it, since the case holds only a part.
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // file: repositories are used in place: nothing is copied into the cache.
  EXPECT_FALSE(fs::exists(env.cache() / "file"));
}

TEST_P(GraphTest, ClassPath) { expectClassPath(cases()[GetParam()], {}); }

// The same with every context narrowed to what can matter below its module, which must change nothing.
TEST_P(GraphTest, ClassPathWithEveryContextNarrowed) {
  resolver::ResolveOptions options;
  options.exactContextsPerModule = 0;
  expectClassPath(cases()[GetParam()], options);
}

// The range stops before cases().size(), so a case added to the table is picked up by both tests
// without a change here.
INSTANTIATE_TEST_SUITE_P(Graphs, GraphTest, ::testing::Range<std::size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           // Builds a test name from letters, digits and underscores, as
                           // GoogleTest requires. The first case becomes
                           // breadth_first__latest_wins_0. Long names are cut at 60 characters and
                           // could then be equal, so the index at the end keeps them apart; it
                           // also shifts when a case is inserted earlier in the table.
                           std::string n;
                           for (char ch : cases()[info.param].name)
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n.substr(0, 60) + "_" + std::to_string(info.param);
                         });

// The repositories differ on purpose. Both have t:r:1, but only the first one's asks for a; the
// second one's asks for b, which exists nowhere, so reading the wrong POM fails. For a the first
// has only a jar and the second has the POM, so the jar must come from the second.
TEST(Repositories, FirstRepositoryWithThePomGivesTheArtifacts) {
  resolvertest::IsolatedCache env;
  TestRepo first(env.dir() / "first"), second(env.dir() / "second");
  first.module("t:r:1", {"t:a:1"});
  second.module("t:r:1", {"t:b:1"});
  second.module("t:a:1");
  first.jar("t:a:1");  // a jar without a POM in the first one is not used
  resolver::FileCache cache(resolver::CacheSettings::fromEnvironment(), resolver::ProgressLogger::silent());
  auto files = resolver::fetchClassPath(
      {"t:r:1"}, {resolver::repositoryOf(first.root().string()), resolver::repositoryOf(second.root().string())}, cache);
  ASSERT_EQ(files.size(), 2u);
  // Full paths are compared here, since both repositories hold an a-1.jar and the file name would
  // not tell them apart.
  EXPECT_EQ(files[0], first.path("t:r:1", "jar"));
  EXPECT_EQ(files[1], second.path("t:a:1", "jar"));
}

TEST(Repositories, ListsFromTheEnvironment) {
  resolvertest::IsolatedCache env;
  using resolver::Repository;
  // Without COURSIER_REPOSITORIES the list is Maven Central alone. The later expectations set the
  // variable, so this one has to come first.
  EXPECT_EQ(resolver::defaultRepositories(), std::vector<Repository>{resolver::mavenCentral()});
  ::setenv("COURSIER_REPOSITORIES", "ivy2Local|central|https://example.org/m2/|file:///srv/repo", 1);
  // The entries are split at "|" and keep their order. ivy2Local adds no repository, "central"
  // becomes Maven Central, and the slash at the end of the https address is dropped.
  EXPECT_EQ(resolver::defaultRepositories(),
            (std::vector<Repository>{resolver::mavenCentral(), Repository{"https://example.org/m2"},
                                     Repository{"file:///srv/repo"}}));
  ::setenv("COURSIER_REPOSITORIES", "default /srv/a", 1);
  EXPECT_EQ(resolver::defaultRepositories(),
            (std::vector<Repository>{resolver::mavenCentral(), Repository{"file:///srv/a"}}));
  ::setenv("COURSIER_REPOSITORIES", "sonatype:snapshots", 1);
  // An entry of an unsupported kind is an error and is not skipped, unlike ivy2Local above. The
  // variable is removed afterwards so that later tests in the process do not see it.
  EXPECT_THROW(resolver::defaultRepositories(), resolver::ResolverError);
  ::unsetenv("COURSIER_REPOSITORIES");
}

}  // namespace
