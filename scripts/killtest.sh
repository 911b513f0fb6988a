#!/usr/bin/env bash
# Kills writers at random moments and checks every target afterwards: a settings save, the first
# start's settings file, a download's final move, the full ZIP install pass (one volume and two),
# and the update helper's replacement of the executable. Prints the counts per scenario.
#   scripts/killtest.sh [KILLS] [SEED]     (default 1000 kills in all, one sixth of them the helper's)
set -euo pipefail
cd "$(dirname "$0")/.."

kills=${1:-1000}
seed=${2:-$(date +%s)}
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target kill_driver helper_kill_driver >/dev/null

helper_kills=$(( kills / 6 ))
driver_kills=$(( kills - helper_kills ))
log_dir=$(mktemp -d)
trap 'rm -rf "$log_dir"' EXIT

echo "killtest: $driver_kills kills of the writers, $helper_kills of the update helper, seed $seed"
status=0
"$build_dir/tests/kill/kill_driver" --count "$driver_kills" --seed "$seed" >"$log_dir/driver.log" 2>&1 || status=1
"$build_dir/tests/kill/helper_kill_driver" --count "$helper_kills" --seed "$seed" >"$log_dir/helper.log" 2>&1 || status=1

grep -h 'FAILED' "$log_dir/driver.log" "$log_dir/helper.log" | head -20 || true
grep -E '^[a-zA-Z ]+: [0-9]+ kills' "$log_dir/driver.log"
tail -n 1 "$log_dir/helper.log"
driver_failed=$(sed -n 's/^kill test: [0-9]* kills, \([0-9]*\) failed$/\1/p' "$log_dir/driver.log")
helper_failed=$(sed -n 's/^helper kill test: .*; \([0-9]*\) failed$/\1/p' "$log_dir/helper.log")
echo "killtest: $kills kills in all, $(( ${driver_failed:-0} + ${helper_failed:-0} )) failed (exit $status)"
exit $status
