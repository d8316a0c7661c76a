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

# One program: its summary (or the tail of its log) into <name>.summary, its
# outcome into <name>.status.
run_one() {
  local name="$1" exe="$build/fuzz/fuzz_$1" work="$build/corpus/$1" out="$build/findings/$1"
  if [ ! -x "$exe" ]; then
    echo "no fuzz program $exe" >"$out.summary"; echo fail >"$out.status"; return
  fi
  mkdir -p "$work"
  cp -n "$here/corpus/$name"/* "$work/" 2>/dev/null || true
  # The folders a program makes for its files (settings, descriptions) go
  # into a temporary folder of its own, removed however the program ended
  # (libFuzzer leaves by _Exit on a finding, past the program's atexit).
  local tmp
  tmp="$(cd "$build" && pwd)/tmp/$name"
  rm -rf "$tmp"; mkdir -p "$tmp"
  if TMPDIR="$tmp" "$exe" -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=2048 -timeout=10 \
       -print_final_stats=1 -artifact_prefix="$out-" "$work" 2>"$out.log"; then
    grep -E "^stat::(number_of_executed_units|peak_rss_mb)|cov:" "$out.log" | tail -3 >"$out.summary"
    echo ok >"$out.status"
  else
    tail -40 "$out.log" >"$out.summary"
    echo fail >"$out.status"
  fi
  rm -rf "$tmp"
}

# FUZZ_JOBS programs at a time (default: one per core), each for the full
# time on a core of its own; the reports follow in the order of the names.
max_jobs="${FUZZ_JOBS:-$(nproc)}"
echo "fuzz: ${#names[@]} programs, ${seconds}s each, $max_jobs at a time"
for name in "${names[@]}"; do
  rm -f "$build/findings/$name.status"
  while [ "$(jobs -rp | wc -l)" -ge "$max_jobs" ]; do wait -n; done
  run_one "$name" &
done
wait
failed=()
for name in "${names[@]}"; do
  echo "=== fuzz_$name: ${seconds}s"
  cat "$build/findings/$name.summary" 2>/dev/null
  [ "$(cat "$build/findings/$name.status" 2>/dev/null)" = ok ] || failed+=("$name")
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz findings in: ${failed[*]} (inputs in $build/findings/)"
  exit 1
fi
echo "fuzz: no findings"
