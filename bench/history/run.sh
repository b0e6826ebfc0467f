#!/usr/bin/env bash
# Builds and runs the chat history benchmark. Bounded: the program samples the slow baselines
# within --budget seconds each, and the whole run is stopped after 15 minutes.
#   bench/history/run.sh [build directory] [history_bench options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
shift || true
cmake --build "$build" --target history_bench -j2 >/dev/null
exec timeout 900 "$build/bench/history/history_bench" "$@"
