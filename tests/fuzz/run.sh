#!/usr/bin/env bash
# Runs each fuzz target for SECONDS, one after another, on a copy of its seed corpus, and fails
# on the first crash, leak, sanitizer report or broken invariant.
#   tests/fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# BUILD_DIR is a build configured with -DVEXO_FUZZ=ON and clang (see the Makefile's fuzz goal).
# The reproducer of a failure is kept in FUZZ_ARTIFACTS (default: BUILD_DIR/fuzz-artifacts);
# FUZZ_KEEP_CORPUS=DIR keeps what each run learned in DIR/<target> instead of throwing it away.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(chat_stream_fuzz discovery_fuzz download_fuzz)

here=$(cd "$(dirname "$0")" && pwd)
artifacts=${FUZZ_ARTIFACTS:-$build/fuzz-artifacts}
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Symbolized stacks in the reports; any report ends the run with an error.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for target in "${targets[@]}"; do
  binary=$build/tests/fuzz/$target
  if [[ ! -x $binary ]]; then
    echo "fuzz: $binary is missing; build the vexo_fuzzers target first" >&2
    exit 2
  fi
  corpus=$work/$target
  mkdir -p "$corpus"
  cp "$here/corpus/$target/"* "$corpus/"
  log=$work/$target.log
  echo "fuzz: $target for ${seconds}s"
  # One process, one job: the machine is shared. -max_len leaves room for frames past the
  # smaller frame limits the chat target can choose.
  if "$binary" "$corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$target-" >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' "$log" |
      sed "s/^/fuzz: $target: /"
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | sed -E 's/.*(cov: [0-9]+ ft: [0-9]+ corp: [^ ]+).*/\1/' |
      sed "s/^/fuzz: $target: /"
  else
    status=1
    echo "fuzz: $target FAILED; its log follows, the reproducer is in $artifacts" >&2
    tail -n 80 "$log" >&2
  fi
  if [[ -n ${FUZZ_KEEP_CORPUS:-} ]]; then
    mkdir -p "$FUZZ_KEEP_CORPUS/$target"
    cp "$corpus/"* "$FUZZ_KEEP_CORPUS/$target/"
  fi
done
exit $status
