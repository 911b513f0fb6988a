#!/usr/bin/env bash
# Runs a long fuzzing campaign of one target with one worker, so that it shares the machine.
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is a name from tests/fuzz/CMakeLists.txt (manifest_text, http_response, ...) or "list".
# New inputs collect in build-fuzz/tests/fuzz/work/TARGET/corpus, findings beside it; the
# checked-in corpus and regression inputs are read, never written. The last lines give the
# executions and what was found.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is missing; scripts/install-deps.sh installs it" >&2
  exit 2
fi
if [ "${1:-}" = list ] || [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]; targets:"
  sed -n 's/^qelbix_add_fuzzer(\([a-z_]*\) .*/  \1/p' tests/fuzz/CMakeLists.txt
  [ "${1:-}" = list ] && exit 0 || exit 2
fi
target=$1
seconds=$2
shift 2

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQELBIX_BUILD_FUZZERS=ON -DQELBIX_BUILD_TESTS=OFF -DQELBIX_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --target "fuzz_$target"

work="$build_dir/tests/fuzz/work/$target"
mkdir -p "$work/corpus"
inputs=("tests/fuzz/corpus/$target")
[ -d "tests/fuzz/regressions/$target" ] && inputs+=("tests/fuzz/regressions/$target")

log="$work/campaign.log"
status=0
"$build_dir/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/" "$@" "$work/corpus" "${inputs[@]}" 2>"$log" || status=$?
grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|stat::peak_rss_mb)' "$log" || true
grep -E 'ERROR: |property failed|SUMMARY' "$log" | head -5 || true
echo "fuzz.sh: $target ran for up to ${seconds}s, exit $status; log in $log"
exit $status
