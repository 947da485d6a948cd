#!/usr/bin/env bash
# Builds a runtime-sized .tar.gz (about 200 MiB) from the machine's own JDK: the JDK under one top folder,
# then further copies of its lib folder until the size is reached. Links are followed, as a distributed
# runtime holds no links into the machine's /etc.
# Usage: make-archive.sh <output.tar.gz> [target MiB]
set -euo pipefail
out=$(realpath -m "$1")
target_mib=${2:-200}
java=$(readlink -f "$(command -v java)")
jdk=$(dirname "$(dirname "$java")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/jdk-bench"
cp -rL "$jdk/." "$work/jdk-bench/" 2>/dev/null || true
tar -C "$work" -czf "$out" jdk-bench
n=2
while [ $(( $(stat -c %s "$out") / 1048576 )) -lt "$target_mib" ]; do
  cp -rL "$jdk/lib" "$work/jdk-bench/lib-copy-$n" 2>/dev/null || true
  tar -C "$work" -czf "$out" jdk-bench
  n=$((n + 1))
done
echo "$out: $(( $(stat -c %s "$out") / 1048576 )) MiB from $jdk"
