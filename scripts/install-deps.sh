#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the suite need.
# Does nothing (and prints nothing) when all of them are present.
#   --fuzz   also clang with libFuzzer and the sanitizer runtimes, and llvm-symbolizer for readable
#            stack traces: what scripts/fuzz.sh needs (the normal build and the tests do not)
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config make lld
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libboost-dev libboost-serialization-dev libboost-filesystem-dev libboost-system-dev
  libboost-program-options-dev libboost-date-time-dev libboost-iostreams-dev
  libxerces-c-dev libxml2-dev libzip-dev zlib1g-dev libqpdf-dev libacl1-dev
  fonts-liberation fontconfig curl
  poppler-utils python3
  e2fsprogs mount
  xvfb xauth imagemagick x11-utils xdotool libxcb1-dev
  locales-all
)

for argument in "$@"; do
  case "$argument" in
    --fuzz) packages+=(clang libclang-rt-14-dev llvm-14) ;;
    *) echo "install-deps.sh: unknown argument $argument (known: --fuzz)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
