#!/usr/bin/env python3
"""Warm-path, idle and relay benchmarks of the launcher against a running stand-in daemon.

Usage: bench/daemon/run.py [<build folder>] [--baseline <zarn>] [--runs N] [--quick]

<build folder> (default build/bench) is configured with -DZARN_BUILD_BENCH=ON and has the targets zarn,
zarn_engine, minimal_client and repeat built. --baseline names another launcher binary (for example a build
of an earlier commit) that is measured side by side with the same daemon, in the same interleaved rounds.

- warm path: `zarn exit 0` beside the minimal client (bench/daemon/minimal_client.cpp), `/bin/true` and the
  baseline, in interleaved runs timed by bench/daemon/repeat.cpp: the median wall time, the peak resident
  memory, minor page faults and context switches per run; and the system calls of one run, counted by
  `strace -f -c` when strace is installed;
- idle: `zarn sleep 10000` (a 10-s build that does nothing) with standard input an open pipe that stays
  silent and with a console (a pseudo-terminal): the launcher's CPU time and context switches (wake-ups);
- standard-input relay: `zarn copy-bytes N` with N bytes on standard input (a file) echoed by the daemon,
  beside the minimal client doing the same with 1 MiB blocks (a raw loopback copy);
- standard-output relay: the daemon writes N bytes; the launcher relays them to /dev/null, beside the same
  daemon's raw socket output read by `cat`.
"""
import argparse
import fcntl
import os
import pty
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import termios
import time

RELAY_BYTES = 256 * 1024 * 1024
STDIN_BYTES = 64 * 1024 * 1024
IDLE_MS = 10000


def run_timed(argv, env, cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, shell=False):
    """Wall time (s) and the resource usage of one run."""
    start = time.perf_counter()
    p = subprocess.Popen(argv, env=env, cwd=cwd, stdin=stdin, stdout=stdout, shell=shell)
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv} failed with {status}")
    return elapsed, usage


def repeated(repeat, runs, commands, env, cwd):
    """Per command: median wall time (ms), peak memory (KiB), minor faults, context switches and CPU time (ms)
    per run."""
    argv = [repeat, str(runs)]
    for i, c in enumerate(commands):
        if i:
            argv.append("---")
        argv += c
    out = subprocess.run(argv, env=env, cwd=cwd, capture_output=True, text=True, check=True)
    rows = []
    for line in out.stdout.splitlines():
        median, peak, faults, switches, cpu = line.split()
        rows.append((float(median), int(peak), float(faults), float(switches), float(cpu)))
    return rows


def syscalls(argv, env, cwd):
    """The system calls of one run, all threads, or None without strace."""
    if not shutil.which("strace"):
        return None
    with tempfile.NamedTemporaryFile("r") as f:
        subprocess.run(["strace", "-f", "-c", "-o", f.name] + argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, check=True)
        for line in f.read().splitlines():
            m = re.match(r"^100\.00\s+\S+\s+(?:\S+\s+)?(\d+)\s+(?:\d+\s+)?total$", line.strip())
            if m:
                return int(m.group(1))
    return None


def idle_pipe(zarn, env, cwd):
    """CPU seconds and context switches of a 10-s build whose standard input is a silent open pipe."""
    r, w = os.pipe()
    try:
        _, usage = run_timed([zarn, "sleep", str(IDLE_MS)], env, cwd, stdin=r)
    finally:
        os.close(r)
        os.close(w)
    return usage.ru_utime + usage.ru_stime, usage.ru_nvcsw + usage.ru_nivcsw


def idle_console(zarn, env, cwd):
    """The same with standard input and output on a pseudo-terminal (a console)."""
    master, slave = pty.openpty()
    try:
        # In a session of its own with the terminal as its controlling one, in the foreground: a user's
        # interactive shell.
        p = subprocess.Popen([zarn, "sleep", str(IDLE_MS)], env=env, cwd=cwd, stdin=slave, stdout=slave,
                             stderr=slave, start_new_session=True,
                             preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        slave = -1
        while True:  # keep the terminal drained
            try:
                if not os.read(master, 65536):
                    break
            except OSError:
                break
        _, status, usage = os.wait4(p.pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"idle run on a console failed with {status}")
    finally:
        if slave >= 0:
            os.close(slave)
        os.close(master)
    return usage.ru_utime + usage.ru_stime, usage.ru_nvcsw + usage.ru_nivcsw


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=os.path.join(root, "build", "bench"))
    ap.add_argument("--baseline", help="another zarn binary, measured side by side")
    ap.add_argument("--runs", type=int, default=2000, help="warm runs of each command (default 2000)")
    ap.add_argument("--quick", action="store_true", help="fewer runs, for a check of the script")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    zarn = os.path.join(build, "zarn")
    client = os.path.join(build, "bench", "minimal_client")
    repeat = os.path.join(build, "bench", "repeat")
    repo = os.path.join(build, "engine-repo")
    for needed in (zarn, client, repeat, repo) + ((args.baseline,) if args.baseline else ()):
        if not os.path.exists(needed):
            sys.exit(f"missing {needed}: build the targets zarn, zarn_engine, minimal_client and repeat first")
    runs = 100 if args.quick else args.runs
    relay_runs = 1 if args.quick else 5
    idle_runs = 1 if args.quick else 3

    work = tempfile.mkdtemp(prefix="zarn-bench-")
    project = os.path.join(work, "project")
    os.makedirs(project)
    with open(os.path.join(project, "build.zarn"), "w") as f:
        f.write("//| zarn-jvm-version: system\n")
    env = dict(os.environ)
    env.update({"ZARN_LOCAL_TEST_REPO": repo, "COURSIER_CACHE": os.path.join(work, "cache"),
                "XDG_CACHE_HOME": os.path.join(work, "xdg")})
    daemon_dir = os.path.join(project, "out", "zarn-daemon")
    launchers = [("launcher", zarn)] + ([("baseline", os.path.abspath(args.baseline))] if args.baseline else [])
    rows = []

    def row(name, value, reference, goal, fmt="{:.2f}"):
        ratio = value / reference if reference else None
        rows.append((name, fmt.format(value), "" if reference is None else fmt.format(reference),
                     "" if ratio is None else f"{ratio:.2f}", goal))

    try:
        run_timed([zarn, "exit", "0"], env, project)  # starts the daemon and fills the caches
        warm = [[z, "exit", "0"] for _, z in launchers]
        # The minimal client twice: with its fixed message, and sending the environment as the launcher must
        # (what the environment costs the daemon is then on both sides).
        commands = warm + [[client, daemon_dir, "frames", "exit", "0"], ["/bin/true"],
                           [client, daemon_dir, "frames-env", "exit", "0"]]
        repeated(repeat, max(50, runs // 10), commands, env, project)  # warm-up (the daemon's JIT too)
        results = repeated(repeat, runs, commands, env, project)
        client_row, true_row, env_client_row = results[len(launchers):len(launchers) + 3]
        for (name, z), (median, peak, faults, switches, cpu) in zip(launchers, results):
            row(f"{name}: warm path, median of {runs} (ms)", median, client_row[0], "<= 1.25")
            row(f"{name}: warm path, beside the client sending the environment", median, env_client_row[0], "")
            row(f"{name}: warm path, CPU time per run (ms)", cpu, client_row[4], "")
            row(f"{name}: warm path, peak RSS (MiB)", peak / 1024, None, "< 4")
            row(f"{name}: warm path, minor page faults", faults, client_row[2], "", "{:.0f}")
            row(f"{name}: warm path, context switches", switches, client_row[3], "", "{:.1f}")
            calls = syscalls([z, "exit", "0"], env, project)
            client_calls = syscalls([client, daemon_dir, "frames", "exit", "0"], env, project)
            if calls is not None:
                row(f"{name}: warm path, system calls", calls, client_calls, "< 100", "{:.0f}")
        rows.append(("/bin/true, median (ms)", f"{true_row[0]:.2f}", "", "", ""))

        for name, z in launchers:
            pipe = [idle_pipe(z, env, project) for _ in range(idle_runs)]
            console = [idle_console(z, env, project) for _ in range(idle_runs)]
            row(f"{name}: idle 10 s, silent pipe, CPU (s)", min(c for c, _ in pipe), None, "< 0.02", "{:.3f}")
            row(f"{name}: idle 10 s, silent pipe, wake-ups", min(s for _, s in pipe), None, "< 100", "{:.0f}")
            row(f"{name}: idle 10 s, console, CPU (s)", min(c for c, _ in console), None, "< 0.02", "{:.3f}")
            row(f"{name}: idle 10 s, console, wake-ups", min(s for _, s in console), None, "< 100", "{:.0f}")

        data = os.path.join(work, "stdin.bin")
        with open(data, "wb") as f:
            block = bytes(range(256)) * 4096
            for _ in range(STDIN_BYTES // len(block)):
                f.write(block)
        mib_in = STDIN_BYTES / (1024 * 1024)
        mib_out = RELAY_BYTES / (1024 * 1024)
        stdin_times = {name: [] for name, _ in launchers}
        stdin_raw = []
        out_times = {name: [] for name, _ in launchers}
        out_raw = []
        for _ in range(relay_runs):
            for name, z in launchers:
                with open(data, "rb") as f:
                    stdin_times[name].append(run_timed([z, "copy-bytes", str(STDIN_BYTES)], env, project, stdin=f)[0])
            with open(data, "rb") as f:
                stdin_raw.append(run_timed([client, daemon_dir, "frames", "copy-bytes", str(STDIN_BYTES)], env,
                                           project, stdin=f)[0])
            for name, z in launchers:
                out_times[name].append(run_timed([z, "bytes", str(RELAY_BYTES)], env, project)[0])
            out_raw.append(run_timed(f"'{client}' '{daemon_dir}' raw bytes {RELAY_BYTES} | cat > /dev/null", env,
                                     project, shell=True)[0])
        for name, _ in launchers:
            row(f"{name}: stdin relay of {mib_in:.0f} MiB, best (MiB/s)", mib_in / min(stdin_times[name]),
                mib_in / min(stdin_raw), ">= 0.70", "{:.0f}")
            row(f"{name}: stdout relay of {mib_out:.0f} MiB, best (MiB/s)", mib_out / min(out_times[name]),
                mib_out / min(out_raw), ">= 0.73", "{:.0f}")

        widths = [max(len(r[i]) for r in rows + [("benchmark", "launcher", "reference", "ratio", "goal")])
                  for i in range(5)]
        header = ("benchmark", "value", "reference", "ratio", "goal")
        print("  ".join(h.ljust(widths[i]) if i == 0 else h.rjust(widths[i]) for i, h in enumerate(header)))
        for r in rows:
            print("  ".join(c.ljust(widths[i]) if i == 0 else c.rjust(widths[i]) for i, c in enumerate(r)))
    finally:
        subprocess.run([zarn, "stop"], env=env, cwd=project, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
