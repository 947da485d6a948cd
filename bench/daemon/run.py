#!/usr/bin/env python3
"""Warm-path and relay benchmarks of the launcher against a running stand-in daemon.

Usage: bench/daemon/run.py [<build folder>]   (default: build/bench, configured with -DZARN_BUILD_BENCH=ON)

Warm path: the median wall time of `zarn exit 0` over the runs (timed by bench/daemon/repeat.cpp, in alternating
rounds) beside the minimal client (bench/daemon/
minimal_client.cpp) against the same daemon, and the launcher's peak resident memory.
Relay: the stand-in writes 256 MiB to standard output; the launcher relays it to /dev/null, beside the same
daemon's raw socket output read by `cat`.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 200
ROUNDS = 5
RELAY_BYTES = 256 * 1024 * 1024
RELAY_RUNS = 3


def timed(argv, env, cwd, shell=False):
    start = time.perf_counter()
    p = subprocess.Popen(argv, env=env, cwd=cwd, stdout=subprocess.DEVNULL, shell=shell)
    _, status, _ = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv} failed with {status}")
    return elapsed


def repeated(repeat, runs, argv, env, cwd):
    """The median wall time (ms) and the peak memory (KiB) of runs of a command, timed by `repeat`."""
    out = subprocess.run([repeat, str(runs)] + argv, env=env, cwd=cwd, capture_output=True, text=True, check=True)
    median, peak = out.stdout.split()
    return float(median), int(peak)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "bench"))
    zarn = os.path.join(build, "zarn")
    client = os.path.join(build, "bench", "minimal_client")
    repeat = os.path.join(build, "bench", "repeat")
    repo = os.path.join(build, "engine-repo")
    for needed in (zarn, client, repeat, repo):
        if not os.path.exists(needed):
            sys.exit(f"missing {needed}: build the targets zarn, zarn_engine, minimal_client and repeat first")

    work = tempfile.mkdtemp(prefix="zarn-bench-")
    project = os.path.join(work, "project")
    os.makedirs(project)
    with open(os.path.join(project, "build.zarn"), "w") as f:
        f.write("//| zarn-jvm-version: system\n")
    env = dict(os.environ)
    env.update({"ZARN_LOCAL_TEST_REPO": repo, "COURSIER_CACHE": os.path.join(work, "cache"),
                "XDG_CACHE_HOME": os.path.join(work, "xdg")})
    daemon_dir = os.path.join(project, "out", "zarn-daemon")
    try:
        timed([zarn, "exit", "0"], env, project)  # starts the daemon and fills the caches
        # Warm both up (the daemon's JIT too), then alternate rounds so that both see the same machine.
        repeated(repeat, 100, [zarn, "exit", "0"], env, project)
        repeated(repeat, 100, [client, daemon_dir, "frames", "exit", "0"], env, project)
        launcher, minimal, rss = [], [], []
        for _ in range(ROUNDS):
            t, m = repeated(repeat, RUNS // ROUNDS, [zarn, "exit", "0"], env, project)
            launcher.append(t)
            rss.append(m)
            minimal.append(repeated(repeat, RUNS // ROUNDS, [client, daemon_dir, "frames", "exit", "0"], env, project)[0])

        relay, raw = [], []
        for _ in range(RELAY_RUNS):
            relay.append(timed([zarn, "bytes", str(RELAY_BYTES)], env, project))
            raw.append(timed(f"'{client}' '{daemon_dir}' raw bytes {RELAY_BYTES} | cat > /dev/null", env, project,
                             shell=True))
        mib = RELAY_BYTES / (1024 * 1024)
        lm, mm = statistics.median(launcher), statistics.median(minimal)
        lr, rr = mib / min(relay), mib / min(raw)
        peak = max(rss) / 1024
        print(f"{'benchmark':<34}{'launcher':>12}{'reference':>12}{'ratio':>9}  goal")
        print(f"{'warm path, median of %d (ms)' % RUNS:<34}{lm:>12.2f}{mm:>12.2f}{lm / mm:>9.2f}  <= 1.30")
        print(f"{'warm path, peak RSS (MiB)':<34}{peak:>12.2f}{'':>12}{'':>9}  < 6")
        print(f"{'relay of 256 MiB, best (MiB/s)':<34}{lr:>12.0f}{rr:>12.0f}{lr / rr:>9.2f}  >= 0.70")
    finally:
        subprocess.run([zarn, "stop"], env=env, cwd=project, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
