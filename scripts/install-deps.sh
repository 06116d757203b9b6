#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the benchmarks and the Debian package use.
# Root installs directly; anyone else through sudo.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  qt6-base-dev libjpeg62-turbo-dev libpng-dev libcurl4-openssl-dev libsimpleini-dev libsodium-dev
  libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev
  python3 python3-mutagen ffmpeg xvfb xauth fonts-dejavu-core
  clang libclang-rt-14-dev
  libtag1-dev kid3-cli eyed3 imagemagick time
  scdoc librsvg2-bin dpkg-dev desktop-file-utils appstream man-db
)
if [ "${1:-}" = "--runtime" ]; then
  packages=(cmake ninja-build g++ pkg-config qt6-base-dev libjpeg62-turbo-dev libpng-dev libcurl4-openssl-dev
            libsimpleini-dev libsodium-dev libcli11-dev nlohmann-json3-dev
            libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev scdoc librsvg2-bin)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
