#!/usr/bin/env bash
# Runs every fuzz program of a fuzzing build for a set time each.
#   fuzz/run.sh <build folder> <seconds per target> [target names...]
# Each target starts from its seed corpus (fuzz/corpus/<name>, copied into the
# build folder so the repository's seeds stay hand-made) and writes a crashing
# input to <build folder>/findings/. Exits non-zero when any target found one.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?build folder}"
seconds="${2:-60}"
shift 2 || shift $#
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for exe in "$build"/fuzz/fuzz_*; do names+=("$(basename "$exe" | sed 's/^fuzz_//')"); done
fi
mkdir -p "$build/findings"
failed=()
for name in "${names[@]}"; do
  exe="$build/fuzz/fuzz_$name"
  [ -x "$exe" ] || { echo "no fuzz program $exe"; failed+=("$name"); continue; }
  work="$build/corpus/$name"
  mkdir -p "$work"
  cp -n "$here/corpus/$name"/* "$work/" 2>/dev/null || true
  echo "=== fuzz_$name: ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=2048 -timeout=10 \
       -print_final_stats=1 -artifact_prefix="$build/findings/$name-" "$work" 2>"$build/findings/$name.log"; then
    failed+=("$name")
    tail -40 "$build/findings/$name.log"
  else
    grep -E "^stat::(number_of_executed_units|peak_rss_mb)|cov:" "$build/findings/$name.log" | tail -3
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz findings in: ${failed[*]} (inputs in $build/findings/)"
  exit 1
fi
echo "fuzz: no findings"
