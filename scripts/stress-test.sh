#!/usr/bin/env bash
# Runs the whole suite several times in a row (default 5) from a clean clone of the committed tree
# while the machine is kept busy: two processes spin on the CPU and one writes to the disk with
# flushes. Every test must hold under that load. The load starts before the first build and is
# stopped, and the scratch folder removed, on every way out.
#
#   scripts/stress-test.sh [RUNS]
#
# STRESS_WORK   scratch folder for the clone and the disk load (default: a new folder below TMPDIR)
# STRESS_LOGS   where each run's output is kept (default: build/stress below this checkout)
# STRESS_RUN_LIMIT  seconds one run may take before it counts as failed (default 3600)
set -euo pipefail

runs=${1:-5}
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/stress-test.sh [RUNS]" >&2
  exit 2
fi
checkout=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$checkout" rev-parse HEAD)
logs=${STRESS_LOGS:-$checkout/build/stress}
limit=${STRESS_RUN_LIMIT:-3600}
work=${STRESS_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/qelbix-stress-XXXXXX")}
mkdir -p "$logs" "$work"

load=()
current=
cleanup() {
  # timeout runs the suite in a process group of its own and passes the signal on to it.
  if [ -n "$current" ]; then
    kill "$current" 2>/dev/null || true
    wait "$current" 2>/dev/null || true
  fi
  for pid in "${load[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${load[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -n "$(git -C "$checkout" status --porcelain --untracked-files=no)" ]; then
  echo "stress-test: uncommitted changes are not tested; the clone holds commit $commit"
fi
git clone --quiet --no-hardlinks "$checkout" "$work/clone"
git -C "$work/clone" checkout --quiet --detach "$commit"

# The load: two spinners and a writer that rewrites a 256 MiB file with a flush, again and again.
for _ in 1 2; do
  ( while :; do :; done ) &
  load+=($!)
done
( writer=
  trap 'kill $writer 2>/dev/null; exit 0' TERM
  while :; do
    dd if=/dev/zero of="$work/disk-load" bs=1M count=256 conv=fsync status=none &
    writer=$!
    wait "$writer" || true
    rm -f "$work/disk-load"
  done ) &
load+=($!)

failed=0
summary=()
for ((run = 1; run <= runs; run++)); do
  log="$logs/run-$run.log"
  started=$(date +%s)
  (cd "$work/clone" && exec timeout --kill-after=60 "$limit" bash .ci/run) >"$log" 2>&1 &
  current=$!
  if wait "$current"; then
    status=passed
  else
    status="FAILED (exit $?)"
    failed=$((failed + 1))
  fi
  current=
  seconds=$(($(date +%s) - started))
  # The suite's summary, then the fuzz targets' replay when clang is there.
  result=$(grep -E '^[0-9]+% tests passed' "$log" | paste -sd ';' - || true)
  line="run $run: $status in ${seconds} s; ${result:-no test summary}"
  summary+=("$line")
  echo "$line"
  grep -E '^\s+[0-9]+ - .* \((Failed|Timeout|Not Run|Exception)' "$log" || true
done

echo
echo "stress-test: commit $commit, $runs runs, $failed failed; load: 2 CPU spinners, 1 disk writer; logs in $logs"
printf '%s\n' "${summary[@]}" >"$logs/summary.txt"
[ "$failed" -eq 0 ]
