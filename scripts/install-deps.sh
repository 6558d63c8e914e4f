#!/usr/bin/env bash
# Installs what building and testing Velnor needs, from Debian's packages.
# Does nothing when everything is already there.
set -euo pipefail

packages=(cmake g++ make pkg-config libncurses-dev libgtest-dev googletest tmux)
if [ "${1:-}" = "--bench" ]; then
  packages+=(libfann-dev libbenchmark-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
