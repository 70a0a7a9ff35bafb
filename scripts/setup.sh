#!/usr/bin/env bash
# Installs whatever the build, the data generator and the tests need (Debian 12, as root).
set -euo pipefail
pkgs=(build-essential cmake pkg-config git libsdl2-dev libx11-dev libopenal-dev libode-dev libpng-dev zlib1g-dev
      libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libgl1-mesa-dri libglx-mesa0 libgl-dev
      libfreetype-dev fonts-dejavu-core openssl python3 xdotool povray)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]} (run as root, or install them with apt-get)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
