#!/usr/bin/env bash
# Runs the benchmark programs of a bench build (see bench/CMakeLists.txt).
#   bench/run.sh <build folder>
# BENCH_SECONDS: seconds per measured row (default 3).
# BENCH_CPUS: a CPU list for taskset (e.g. 0,1 to measure on two cores); the
# master and the clients then share those CPUs.
set -euo pipefail
build="${1:?build folder}"
pin=()
if [ -n "${BENCH_CPUS:-}" ]; then pin=(taskset -c "$BENCH_CPUS"); fi
echo "machine: $(nproc) processors${BENCH_CPUS:+, pinned to CPUs $BENCH_CPUS}, load average $(cut -d' ' -f1-3 /proc/loadavg)"
"${pin[@]}" "$build/bench/plexa_bench_roundtrip"
