#!/usr/bin/env bash
# Builds and runs the benchmarks. Usage: bench/run.sh [scratch folder]
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=${1:-${TMPDIR:-/tmp}}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELBIX_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build --target file_hash_bench local_scan_bench download_bench sha256_bench bundle_bench manifest_parse_bench \
  check_workflow_bench download_batch_bench bundle_window_bench update-server startup_bench bare_window qelbix_updater
echo "== FileHash, 1 GiB"
build/bench/file_hash_bench "$scratch" 1024
echo "== FileHash, 1 GiB, with one core kept busy"
build/bench/file_hash_bench "$scratch" 1024 --busy
echo "== SHA-256 beside CRC-32 while streaming 1 GiB, the cost of a pinned key"
build/bench/sha256_bench "$scratch" 1024
echo "== RunLocalScan, 10,000 files of 64 KiB"
build/bench/local_scan_bench "$scratch" 10000 64
echo "== RunLocalScan, 10,000 files of 64 KiB, with one core kept busy"
build/bench/local_scan_bench "$scratch" 10000 64 --busy
echo "== Verified download of 1 GiB against curl -o, with a pinned key against without; 40 small files against the pacing floor"
build/bench/download_bench build/tools/update-server/update-server "$scratch" 1024
echo "== Full ZIP install of 1 GiB in 20 files against bsdtar -xf and sync"
build/bench/bundle_bench "$scratch" 1024 20
echo "== Reading an 8 MiB manifest of several shapes: memory and time against a plain parse"
build/bench/manifest_parse_bench
echo "== Check of 10,000 current files of 64 KiB through the window, against a plain read"
build/bench/check_workflow_bench "$scratch" 10000 64
echo "== The window's longest pause while the batch downloads 4 files of 256 MiB"
build/bench/download_batch_bench "$scratch" 4 256
echo "== The window's longest pause during a full ZIP run of 1 GiB in 20 files (download, passes), and the load"
build/bench/bundle_window_bench "$scratch" 1024 20
echo "== Start-up under Xvfb: time to map and idle memory against a bare Qt window"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" build/bench/startup_bench "build/bin/QelbixNet Updater" build/bench/bare_window "$scratch"
