#!/usr/bin/env bash
# The build-time check: a clean `.ci/run` (install, `make test`, `make fuzz
# FUZZ_SECONDS=10`) of the committed HEAD in a fresh clone, without ccache,
# pinned to two cores, with the time of each step and the slowest units.
#
#   scripts/build-time.sh [clone-dir]          (or: make build-time)
#
# BUILD_TIME_CPUS picks the cores (default 0,1); the budget is 40 minutes for
# the whole run (README, "Build time"). Run by hand, and before a change that
# adds a deliverable is merged; it is not a test.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cpus="${BUILD_TIME_CPUS:-0,1}"
budget_min="${BUILD_TIME_BUDGET_MIN:-40}"
dir="${1:-$(mktemp -d /tmp/plexa-build-time.XXXXXX)}"
commit="$(git -C "$root" rev-parse HEAD)"

if [ -e "$dir/.git" ]; then
  echo "build-time: $dir holds a clone already; give an empty folder" >&2
  exit 2
fi
git clone -q "$root" "$dir"
git -C "$dir" checkout -q "$commit"
if ! git -C "$root" diff --quiet HEAD; then
  echo "build-time: measuring the committed HEAD ${commit:0:12}; uncommitted changes are left out"
fi

log="$dir/build-time.log"
echo "build-time: clean .ci/run of ${commit:0:12} in $dir on cores $cpus (log: $log)"

# Every line of the run with the second it was printed, to split it into steps.
start=$(date +%s)
set +e
(
  cd "$dir"
  export CCACHE_DISABLE=1 CI=true
  taskset -c "$cpus" bash .ci/run 2>&1
) | while IFS= read -r line; do printf '%(%s)T %s\n' -1 "$line"; done >"$log"
rc=${PIPESTATUS[0]}
set -e
end=$(date +%s)

# Step boundaries: ctest's first line ends the build, its summary the tests;
# the fuzz build and run follow.
t_of() { grep -m1 -E "$1" "$log" | cut -d' ' -f1; }
t_test_start=$(t_of '^[0-9]+ (Test project|Internal ctest)')
t_test_end=$(t_of '^[0-9]+ Total Test time')
tests_line=$(grep -m1 -E 'tests passed|tests failed' "$log" | cut -d' ' -f2- || true)

mins() { awk -v s="$1" 'BEGIN { printf "%.1f min", s / 60 }'; }

echo
echo "== Clean run on cores $cpus (machine: $(nproc --all) cores, load at start $(cut -d' ' -f1 /proc/loadavg))"
if [ -n "$t_test_start" ] && [ -n "$t_test_end" ]; then
  echo "make test, build (install check, configure, compile, link): $(mins $((t_test_start - start)))"
  echo "make test, tests (ctest):                                    $(mins $((t_test_end - t_test_start)))  ${tests_line}"
  echo "make test, total:                                            $(mins $((t_test_end - start)))"
  echo "make fuzz FUZZ_SECONDS=10 (rest of its build, runs):         $(mins $((end - t_test_end)))"
  echo "(the fuzz build runs beside the tests, at the lowest priority; what is left of it after them counts here)"
fi
echo "A clean \`.ci/run\` on two cores (\`taskset -c $cpus\`) takes $(mins $((end - start))) (exit status $rc; budget $budget_min min)"

slowest() {
  # .ninja_log: start end mtime output hash, in milliseconds.
  # head closes the pipe early: sort's SIGPIPE is no failure of the run.
  awk -v pat="$2" 'NR > 1 && $4 ~ pat { printf "%7.1f s  %s\n", ($2 - $1) / 1000, $4 }' "$1" | sort -rn | head -n "$3" || true
}
if [ -f "$dir/build/.ninja_log" ]; then
  echo
  echo "== Slowest 20 compilation units (build/)"
  slowest "$dir/build/.ninja_log" '\\.o$' 20
  echo
  echo "== Slowest 10 links and other steps (build/)"
  slowest "$dir/build/.ninja_log" '^(bin|tests|lib)/' 10
  awk 'NR > 1 { n++; if ($4 ~ /\.o$/) c += $2 - $1; else l += $2 - $1 }
       END { printf "\n%d steps; compile jobs %.0f s, other jobs %.0f s (summed over both cores)\n", n, c / 1000, l / 1000 }' \
    "$dir/build/.ninja_log"
fi
if [ -n "$t_test_end" ] && [ $((end - start)) -gt $((budget_min * 60)) ]; then
  echo "build-time: OVER BUDGET ($budget_min min)"
fi
exit "$rc"
