#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the application need.
# Safe to run again: when everything is present it returns at once.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libwxgtk3.2-dev libgtk-3-dev libxml2-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libmp3lame0 libtag1-dev libminizip-dev zlib1g-dev
  libmozjs-102-dev libhidapi-dev libcairo2-dev libpango1.0-dev libglew-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dri
  libasound2-dev libicu-dev libfftw3-dev
  xvfb xauth openbox twm fonts-urw-base35 libx11-dev libxtst-dev libxrandr-dev fonts-liberation2 sox ffmpeg flac
  dpf-plugins-vst lsp-plugins-vst
  exfat-fuse exfatprogs dosfstools bindfs
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
