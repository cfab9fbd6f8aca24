#!/usr/bin/env bash
# Installs the Debian packages Korvalis needs to build, run and test, when missing.
set -euo pipefail
packages=(build-essential cmake pkg-config libwxgtk3.2-dev libgif-dev libjpeg-dev libtiff-dev zlib1g-dev libxpm-dev nlohmann-json3-dev libgtest-dev xvfb xauth fonts-dejavu-core desktop-file-utils appstream lintian)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
