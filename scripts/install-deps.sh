#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and the demo need.
# Safe to run again: packages already present are skipped without touching the network.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config git
  # application framework and libraries
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libpugixml-dev libcurl4-openssl-dev libzip-dev zlib1g-dev libpcre2-dev libisal-dev
  # signed manifests: Ed25519 and BLAKE2b, SHA-256 with hardware support, the publishers' signing tool
  libsodium-dev libssl-dev minisign
  # tests, benchmarks and the loopback update server
  libgtest-dev libgmock-dev libbenchmark-dev curl libarchive-tools libxcb1-dev
  # fuzz targets: clang with libFuzzer, ASan and UBSan
  clang libclang-rt-dev
  # running the window without a display, screenshots, fonts for every interface language
  xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-noto-core fonts-noto-cjk
  # a private session bus for the tests of desktop notifications and the tray (dbus-run-session)
  dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
