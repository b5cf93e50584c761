#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running lumoshelf need, when missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev lld
  uuid-dev libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev
  libfreetype-dev libfontconfig-dev libcurl4-openssl-dev libxml2-dev libcpp-httplib-dev tinyproxy-bin
  libzip-dev libicu-dev pandoc zip unzip
  qt6-base-dev libgl-dev libqt6svg6
  fonts-dejavu-core fonts-liberation fonts-freefont-ttf python3-fonttools fontconfig
  shared-mime-info desktop-file-utils xvfb xauth dbus-daemon
  at-spi2-core python3-pyatspi dbus dbus-x11
  help2man appstream lintian dpkg-dev file
  gettext qt6-translations-l10n
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
