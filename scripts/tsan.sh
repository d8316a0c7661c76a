#!/usr/bin/env bash
# Runs test programs of the thread sanitizer's build (`make tsan`) and prints,
# per program, its tests' result and the number of data-race (and other)
# reports the sanitizer wrote, with the top frames of each distinct report.
#
#   scripts/tsan.sh BUILD_DIR PROGRAM...
#
# Every process a test starts (the services the end-to-end tests run) is of
# the same build and inherits TSAN_OPTIONS, so its reports land beside the
# test program's: BUILD_DIR/tsan-reports/PROGRAM/report.PID, the program's
# output in BUILD_DIR/tsan-reports/PROGRAM.log. TSAN_TIMEOUT (seconds, 3600
# by default) bounds each program. Exit status 1 when any program failed a
# test or any report was written.
set -u

build=${1:?usage: scripts/tsan.sh BUILD_DIR PROGRAM...}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
out="$build/tsan-reports"
timeout_s=${TSAN_TIMEOUT:-3600}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Debian's own libraries' known false positives only (each with its reason);
# none of the project's code is suppressed.
supp="$root/scripts/tsan-suppressions.txt"

status=0
total=0
summary=()
for program in "$@"; do
    exe="$build/tests/$program"
    [ -x "$exe" ] || exe="$build/bin/$program"
    if [ ! -x "$exe" ]; then
        summary+=("$(printf '%-32s not built' "$program")")
        status=1
        continue
    fi
    dir="$out/$program"
    rm -rf "$dir"
    mkdir -p "$dir"
    echo "== $program"
    start=$(date +%s)
    TSAN_OPTIONS="log_path=$dir/report halt_on_error=0 second_deadlock_stack=1 suppressions=$supp ${TSAN_EXTRA_OPTIONS:-}" \
        timeout "$timeout_s" "$exe" >"$out/$program.log" 2>&1
    rc=$?
    took=$(( $(date +%s) - start ))
    reports=$(cat "$dir"/report.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer:')
    # Each failed test is named twice (as it ends and in the closing list).
    failedNames=$(grep '^\[  FAILED  \] [A-Za-z]' "$out/$program.log" | sed 's/^\[  FAILED  \] //; s/ (.*//' | sort -u)
    failed=$(printf '%s' "$failedNames" | grep -c .)
    passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$out/$program.log" | tail -1)
    note=""
    [ "$rc" -eq 124 ] && note=" (timed out after ${timeout_s}s)"
    summary+=("$(printf '%-32s %4s passed %3s failed %3s reports  %5ss%s' "$program" "${passed:-0}" "$failed" "$reports" "$took" "$note")")
    if [ "$reports" -gt 0 ] || [ "$failed" -gt 0 ] || { [ "$rc" -ne 0 ] && [ "$rc" -ne 66 ]; }; then
        status=1
    fi
    if [ "$failed" -gt 0 ]; then
        printf '    failed: %s\n' $failedNames
    fi
    total=$((total + reports))
    if [ "$reports" -gt 0 ]; then
        # The first two project frames of each report's two stacks, counted.
        for f in "$dir"/report.*; do
            awk '
                /^WARNING: ThreadSanitizer:/ { kind = $0; sub(/^WARNING: ThreadSanitizer: /, "", kind); sub(/ \(pid=.*/, "", kind); n = 0; line = ""; next }
                /^    #[0-9]+ / && n < 4 && kind != "" {
                    frame = $0; sub(/^    #[0-9]+ /, "", frame); sub(/ \(.*$/, "", frame)
                    if (frame !~ /^(__tsan|std::|__gthread|pthread_|operator |__interceptor)/) { line = line (n ? " <- " : "") frame; n++ }
                }
                /^SUMMARY: ThreadSanitizer/ { print "    " kind ": " line; kind = "" }
            ' "$f"
        done | sort | uniq -c | sort -rn
    fi
done

echo
echo "Thread sanitizer: tests and reports per program (reports in $out)"
for line in "${summary[@]}"; do
    echo "  $line"
done
echo "  reports in all: $total"
exit "$status"
