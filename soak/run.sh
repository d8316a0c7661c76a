#!/usr/bin/env bash
# Runs the soak program of the master in a sanitizer build (see soak/CMakeLists.txt).
#   soak/run.sh <build folder> <seconds> [clients]
# Configures the build folder when it is not a soak build yet (RelWithDebInfo,
# AddressSanitizer and UndefinedBehaviorSanitizer, no tests), builds the master,
# its resource database plug-in and the soak program, then runs the program
# with <clients> (default: SOAK_CLIENTS, else 200) for <seconds>. The masters'
# outputs and the summary stay in <build folder>/soak-logs/<time>/.
# JOBS: build jobs (default 4). SOAK_SEED: a fixed seed to replay a run.
set -euo pipefail
build="${1:?build folder}"
seconds="${2:?seconds}"
clients="${3:-${SOAK_CLIENTS:-200}}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"

cache="$build/CMakeCache.txt"
if [ ! -f "$cache" ] || ! grep -q '^PLEXA_BUILD_SOAK:BOOL=ON' "$cache" || ! grep -q '^PLEXA_SANITIZE:BOOL=ON' "$cache"; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLEXA_SANITIZE=ON \
    -DPLEXA_BUILD_TESTS=OFF -DPLEXA_BUILD_SOAK=ON "${launcher[@]}"
fi
cmake --build "$build" --target plexa_soak -j "${JOBS:-4}"
program="$build/soak/plexa_soak"
if [ ! -x "$program" ]; then
  echo "soak: $program was not built (is soak/ in the root's PLEXA_SUBDIRS?)" >&2
  exit 1
fi

logs="$(cd "$build" && pwd)/soak-logs/$(date -u +%Y%m%dT%H%M%SZ)"
mkdir -p "$logs"
# The masters inherit these: every leak and memory error is reported into
# their output (which the program reads), and the first memory error ends the
# process. Leak checking stays on at exit; a suppression file is used only for
# known leaks of outside libraries (see lsan.supp).
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:print_summary=1:detect_stack_use_after_return=0:strict_string_checks=0"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=0"
# The resource database writes the reasons of its failures (SQLite errors)
# into the master's output, kept with the logs.
export PLEXA_RESDB_DEBUG=1
# Sockets of 200 clients, their message sessions and the master's side of them.
ulimit -n 4096 2>/dev/null || true

seed_args=()
if [ -n "${SOAK_SEED:-}" ]; then seed_args=(--seed "$SOAK_SEED"); fi
set +e
"$program" --seconds "$seconds" --clients "$clients" --logs "$logs" "${seed_args[@]}" 2>"$logs/soak.err" | tee "$logs/summary.txt"
status=${PIPESTATUS[0]}
set -e
if [ -s "$logs/soak.err" ]; then
  echo "soak: the soak program itself wrote to its error output ($logs/soak.err):" >&2
  tail -n 40 "$logs/soak.err" >&2
  if grep -q 'Sanitizer' "$logs/soak.err"; then status=1; fi
fi
echo "soak: logs in $logs"
exit "$status"
