#!/usr/bin/env python3
"""The resolver benchmark: a generated graph of about 300 modules (gen_repo.py) served from loopback by
tests/support/repo_server.py with 20 ms added to every response, and the lattice and ladder of
gen_shapes.py, whose paths each bring a context of their own.

  run.py <resolver_bench binary> [--runs N] [--maven-runs N] [--no-maven] [--no-shapes] [--depths 10,20,30,40]

Times, for the same graph: cold resolution by the resolver (empty download cache), `mvn dependency:resolve`
(empty local repository; Maven reaches only the loopback server, and its plugin comes from Debian's
/usr/share/maven-repo), and warm resolution by the resolver with the server stopped (offline mode). Then
the lattice and the ladder at each depth, resolved from a file: repository (nothing to download, as warm as
it gets). Prints every run and the medians.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "tests", "support", "repo_server.py")
MAVEN_PLUGIN = "org.apache.maven.plugins:maven-dependency-plugin:3.5.0:resolve"

SETTINGS = """<settings>
  <mirrors>
    <mirror><id>loopback</id><mirrorOf>central</mirrorOf><url>{url}</url></mirror>
  </mirrors>
  <profiles>
    <profile>
      <id>bench</id>
      <repositories>
        <repository><id>bench</id><url>{url}</url></repository>
      </repositories>
      <pluginRepositories>
        <pluginRepository><id>debian</id><url>file:///usr/share/maven-repo</url></pluginRepository>
      </pluginRepositories>
    </profile>
  </profiles>
  <activeProfiles><activeProfile>bench</activeProfile></activeProfiles>
</settings>
"""


def start_server(root, latency):
    p = subprocess.Popen([sys.executable, SERVER, "--root", root, "--latency-ms", str(latency), "--workers", "8"],
                         stdout=subprocess.PIPE, text=True)
    line = p.stdout.readline()
    if not line.startswith("PORT "):
        raise SystemExit("repo_server.py did not start")
    return p, "http://127.0.0.1:%s" % line.split()[1]


def timed(cmd, env=None, cwd=None):
    start = time.monotonic()
    r = subprocess.run(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    elapsed = time.monotonic() - start
    if r.returncode != 0:
        print(r.stdout[-4000:])
        raise SystemExit("failed: %s" % " ".join(cmd))
    return elapsed, r.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bench")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--maven-runs", type=int, default=2)
    ap.add_argument("--no-maven", action="store_true")
    ap.add_argument("--latency-ms", type=int, default=20)
    ap.add_argument("--no-shapes", action="store_true")
    ap.add_argument("--depths", default="10,20,30,40")
    a = ap.parse_args()

    work = tempfile.mkdtemp(prefix="resolver-bench-")
    try:
        subprocess.run([sys.executable, os.path.join(HERE, "gen_repo.py"), work], check=True)
        server, url = start_server(os.path.join(work, "repo"), a.latency_ms)
        env = dict(os.environ)
        for v in ("COURSIER_REPOSITORIES", "COURSIER_MODE", "COURSIER_TTL", "http_proxy", "https_proxy"):
            env.pop(v, None)
        cache = os.path.join(work, "cache")
        results = {}
        try:
            cold = []
            for i in range(a.runs):
                t, out = timed([a.bench, "bench:root:1.0", url, cache, "1"], env)
                cold.append(t)
                print("resolver cold run %d: %.2f s (%s)" % (i + 1, t, out.splitlines()[0]))
            results["resolver cold"] = statistics.median(cold)

            if not a.no_maven:
                with open(os.path.join(work, "settings.xml"), "w") as f:
                    f.write(SETTINGS.format(url=url))
                mvn = []
                for i in range(a.maven_runs):
                    local = os.path.join(work, "m2-%d" % i)
                    t, out = timed(["mvn", "-B", "-q", "-s", os.path.join(work, "settings.xml"),
                                    "-Dmaven.repo.local=" + local, MAVEN_PLUGIN],
                                   env, cwd=os.path.join(work, "mvn-project"))
                    mvn.append(t)
                    jars = sum(1 for _, _, fs in os.walk(os.path.join(local, "bench")) for n in fs
                               if n.endswith(".jar"))
                    print("mvn dependency:resolve run %d: %.2f s (%d graph jars)" % (i + 1, t, jars))
                results["mvn dependency:resolve"] = statistics.median(mvn)
        finally:
            server.terminate()
            server.wait()

        # Warm: the cache of the last cold run, no server at all.
        t, out = timed([a.bench, "bench:root:1.0", url, cache, "20", "--warm"], env)
        print(out.strip())
        results["resolver warm (offline, in-process median)"] = float(out.splitlines()[-1].split()[1]) / 1000

        if not a.no_shapes:
            for shape in ("lattice", "ladder"):
                for depth in [int(d) for d in a.depths.split(",")]:
                    folder = os.path.join(work, "%s-%d" % (shape, depth))
                    subprocess.run([sys.executable, os.path.join(HERE, "gen_shapes.py"), shape, str(depth), folder],
                                   check=True)
                    t, out = timed([a.bench, "shape:root:1", folder, os.path.join(work, "shape-cache"), "10", "--warm"],
                                   env)
                    key = "%s D=%d (%d modules, in-process median)" % (shape, depth, 2 * depth + 1)
                    results[key] = float(out.splitlines()[-1].split()[1]) / 1000

        print()
        for k, v in results.items():
            print("%-45s %8.3f s" % (k, v))
        if "mvn dependency:resolve" in results:
            print("%-45s %8.2f" % ("ratio resolver cold / mvn", results["resolver cold"] / results["mvn dependency:resolve"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
