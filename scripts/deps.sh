#!/usr/bin/env bash
# Installs the Debian packages the project needs, once. A second run installs nothing and says nothing.
# Run it as yourself: only the installing asks for root, through sudo; where neither root nor sudo is
# there, it prints the one apt-get line to run as root and fails.
# Usage: scripts/deps.sh [build|test|content|fuzz|all]   (default: test)
set -euo pipefail
mode=${1:-test}

build_pkgs=(cmake ninja-build g++ pkg-config libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev
            libopenmpt-dev libpugixml-dev fonts-dejavu-core)
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool xauth imagemagick python3
           desktop-file-utils appstream groff-base)
content_pkgs=(librsvg2-bin python3 python3-pil fonts-dejavu-core sox imagemagick)
fuzz_pkgs=(clang libclang-rt-14-dev)

case "$mode" in
  build)   pkgs=("${build_pkgs[@]}") ;;
  test)    pkgs=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
  content) pkgs=("${content_pkgs[@]}") ;;
  fuzz)    pkgs=("${build_pkgs[@]}" "${test_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
  all)     pkgs=("${build_pkgs[@]}" "${test_pkgs[@]}" "${content_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
  *) echo "usage: $0 [build|test|content|fuzz|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install --no-install-recommends ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    echo "$0: packages are missing: ${missing[*]}" >&2
    echo "Install them as root with:" >&2
    echo "    $line" >&2
    echo "then run this again as yourself." >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
