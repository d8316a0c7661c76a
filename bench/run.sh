#!/usr/bin/env bash
# Runs the benchmark programs of a bench build (see bench/CMakeLists.txt).
#   bench/run.sh <build folder>
set -euo pipefail
build="${1:?build folder}"
echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/plexa_bench_roundtrip"
