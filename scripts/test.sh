#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELBIX_WERROR=ON
cmake --build "$build_dir" --parallel
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)"

# The fuzz targets need clang: a tree of their own, each target run over its corpus and regression
# inputs for a few seconds.
if command -v clang++ >/dev/null; then
  fuzz_dir=${FUZZ_BUILD_DIR:-build-fuzz}
  CC=clang CXX=clang++ cmake -S . -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELBIX_WERROR=ON \
    -DQELBIX_BUILD_FUZZERS=ON -DQELBIX_BUILD_TESTS=OFF -DQELBIX_BUILD_BENCHMARKS=OFF
  cmake --build "$fuzz_dir" --parallel --target fuzzers
  ctest --test-dir "$fuzz_dir" -L fuzz --output-on-failure --parallel "$(nproc)"
else
  echo "test.sh: clang++ is missing, the fuzz targets were not run"
fi
