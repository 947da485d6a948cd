#!/usr/bin/env python3
"""Generates the resolver benchmark's Maven repository: about 300 modules in layers, with parent POMs that
carry properties and dependency management, two BOMs (one importing the other), version ranges resolved
through maven-metadata.xml, and a .sha1 beside every file. Also writes a Maven project that depends on the
root, for `mvn dependency:resolve`.

  gen_repo.py <output folder>

Writes <output>/repo (the repository) and <output>/mvn-project/pom.xml. The root module is bench:root:1.0.
"""

import hashlib
import os
import random
import sys

LAYERS = 10
PER_LAYER = 30
RANGED_EVERY = 7  # every 7th module is depended on through a version range

out = sys.argv[1]
repo = os.path.join(out, "repo")
rng = random.Random(42)


def write(rel, text):
    path = os.path.join(repo, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = text.encode()
    with open(path, "wb") as f:
        f.write(data)
    with open(path + ".sha1", "w") as f:
        f.write(hashlib.sha1(data).hexdigest())


def group_of(i):
    return "bench.g%d" % (i % 10)


def name(i):
    return "m%03d" % i


def module_dir(group, artifact, version):
    return "%s/%s/%s" % (group.replace(".", "/"), artifact, version)


def pom(group, artifact, version, body, packaging="jar"):
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n<project xmlns="http://maven.apache.org/POM/4.0.0">\n'
            "  <modelVersion>4.0.0</modelVersion>\n  <groupId>%s</groupId>\n  <artifactId>%s</artifactId>\n"
            "  <version>%s</version>\n  <packaging>%s</packaging>\n%s</project>\n"
            % (group, artifact, version, packaging, body))
    write("%s/%s-%s.pom" % (module_dir(group, artifact, version), artifact, version), text)


def jar(group, artifact, version):
    # Not a real archive: the resolvers only move bytes. Sizes vary like small libraries.
    content = ("%s:%s:%s\n" % (group, artifact, version)) * rng.randint(50, 600)
    write("%s/%s-%s.jar" % (module_dir(group, artifact, version), artifact, version), content)


def metadata(group, artifact, versions):
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n<metadata>\n  <groupId>%s</groupId>\n'
            "  <artifactId>%s</artifactId>\n  <versioning>\n    <release>%s</release>\n    <versions>\n%s"
            "    </versions>\n  </versioning>\n</metadata>\n"
            % (group, artifact, versions[-1], "".join("      <version>%s</version>\n" % v for v in versions)))
    write("%s/%s/maven-metadata.xml" % (group.replace(".", "/"), artifact), text)


def dep(group, artifact, version=None, extra=""):
    v = "<version>%s</version>" % version if version else ""
    return ("      <dependency><groupId>%s</groupId><artifactId>%s</artifactId>%s%s</dependency>\n"
            % (group, artifact, v, extra))


def deps(items):
    return "  <dependencies>\n%s  </dependencies>\n" % "".join(items) if items else ""


def management(items):
    return "  <dependencyManagement>\n%s  </dependencyManagement>\n" % deps(items).replace("  <", "    <", 2)


N = LAYERS * PER_LAYER
ranged = {i for i in range(N) if i % RANGED_EVERY == 3}
managed_by_core = {i for i in range(N) if i % 3 == 0 and i not in ranged}
managed_by_all = {i for i in range(N) if i % 3 == 1 and i not in ranged}

# BOMs: bom-all imports bom-core.
pom("bench", "bom-core", "1.0", management([dep(group_of(i), name(i), "1.0") for i in sorted(managed_by_core)]),
    "pom")
pom("bench", "bom-all", "1.0",
    management([dep(group_of(i), name(i), "1.0") for i in sorted(managed_by_all)] +
               [dep("bench", "bom-core", "1.0", "<type>pom</type><scope>import</scope>")]), "pom")

# Parents: parent-base imports bom-all and sets properties; five parents below it.
pom("bench", "parent-base", "1.0",
    "  <properties><bench.version>1.0</bench.version><bench.range>[1.0,2.0)</bench.range></properties>\n" +
    management([dep("bench", "bom-all", "${bench.version}", "<type>pom</type><scope>import</scope>")]), "pom")
for k in range(5):
    pom("bench", "parent-%d" % k, "1.0",
        '  <parent><groupId>bench</groupId><artifactId>parent-base</artifactId><version>1.0</version></parent>\n'
        "  <properties><layer.tag>p%d</layer.tag></properties>\n" % k, "pom")

for i in range(N):
    layer = i // PER_LAYER
    items = []
    if layer > 0:
        lower = list(range((layer - 1) * PER_LAYER, layer * PER_LAYER))
        if layer > 1:
            lower += rng.sample(range(0, (layer - 1) * PER_LAYER), 10)
        for j in sorted(set(rng.sample(lower, rng.randint(2, 4)))):
            if j in ranged:
                items.append(dep(group_of(j), name(j), "${bench.range}"))
            elif j in managed_by_core or j in managed_by_all:
                items.append(dep(group_of(j), name(j)))  # version from the BOMs
            else:
                items.append(dep(group_of(j), name(j), "${bench.version}"))
    body = ('  <parent><groupId>bench</groupId><artifactId>parent-%d</artifactId><version>1.0</version></parent>\n'
            % (i % 5)) + deps(items)
    versions = ["1.0", "1.1", "2.0"] if i in ranged else ["1.0"]
    for v in versions:
        pom(group_of(i), name(i), v, body)
        jar(group_of(i), name(i), v)
    metadata(group_of(i), name(i), versions)

top = range((LAYERS - 1) * PER_LAYER, N)
pom("bench", "root", "1.0",
    '  <parent><groupId>bench</groupId><artifactId>parent-0</artifactId><version>1.0</version></parent>\n' +
    deps([dep(group_of(j), name(j), "${bench.range}" if j in ranged else "1.0") for j in top]))
jar("bench", "root", "1.0")

project = os.path.join(out, "mvn-project")
os.makedirs(project, exist_ok=True)
with open(os.path.join(project, "pom.xml"), "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<project xmlns="http://maven.apache.org/POM/4.0.0">\n'
            "  <modelVersion>4.0.0</modelVersion>\n  <groupId>bench</groupId>\n  <artifactId>probe</artifactId>\n"
            "  <version>1.0</version>\n  <packaging>pom</packaging>\n" +
            deps([dep("bench", "root", "1.0")]) + "</project>\n")
print("generated %d modules in %s" % (N + 8, repo))
