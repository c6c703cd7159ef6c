#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need (only the missing ones).
set -euo pipefail
# One package a line, so that additions merge cleanly.
pkgs=(
  cmake
  ninja-build
  g++
  pkg-config
  qt6-base-dev
  libgl-dev
  libxkbcommon-dev
  libqt6svg6
  libcurl4-openssl-dev
  libpugixml-dev
  libzip-dev
  libcpp-httplib-dev
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libmupdf-dev
  libmujs-dev
  libgumbo-dev
  libopenjp2-7-dev
  libjbig2dec0-dev
  libharfbuzz-dev
  libfreetype-dev
  libfontconfig-dev
  libjpeg-dev
  fonts-nanum
  fonts-hanazono  # Han beyond the basic plane (Extensions B to F), which no other font here has
  xvfb
  xauth
  x11-apps
  xdotool
  imagemagick
  curl
  mupdf-tools
  qt6-translations-l10n
  dbus-daemon
  dpkg-dev
)
pkgs+=("$@")  # extra packages a script needs (the fuzzing compiler)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
