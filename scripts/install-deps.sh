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
  libjemalloc-dev
  locales-all
)

for argument in "$@"; do
  case "$argument" in
    --fuzz) packages+=(clang libclang-rt-14-dev llvm-14) ;;
    *) echo "install-deps.sh: unknown argument $argument (known: --fuzz)" >&2; exit 2 ;;
  esac
done

# One query for every package: dpkg names each one it knows (once an architecture) with its state,
# and says nothing of one it does not know, which is missing too.
declare -A installed=()
while read -r name state; do
  [ "$state" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

# Another package manager (unattended upgrades on a fresh machine, the daily list update) holds
# apt's or dpkg's lock for minutes at a time: apt-get then fails at once with "Could not get lock".
# It is tried again every lock_pause seconds, lock_tries times (10 minutes in all), before giving up.
# INSTALL_DEPS_LOCK_PAUSE and INSTALL_DEPS_LOCK_TRIES set other figures (the script's test gives up
# after a few tries).
lock_pause=${INSTALL_DEPS_LOCK_PAUSE:-5}
lock_tries=${INSTALL_DEPS_LOCK_TRIES:-120}
for figure in "INSTALL_DEPS_LOCK_PAUSE=$lock_pause" "INSTALL_DEPS_LOCK_TRIES=$lock_tries"; do
  if ! [[ ${figure#*=} =~ ^[1-9][0-9]{0,5}$ ]]; then
    echo "install-deps.sh: $figure is not a whole number from 1 to 999999" >&2
    exit 2
  fi
done
apt_errors=$(mktemp "${TMPDIR:-/tmp}/install-deps.XXXXXX")
trap 'rm -f "$apt_errors"' EXIT
# Runs apt-get with the arguments given, waiting while another package manager holds the lock; apt's
# error output is shown, that of the lock only in the waiting message. apt-get speaks English here,
# so that its lock message is recognised.
apt_get() {
  local try code held
  for ((try = 0; ; ++try)); do
    code=0
    "${sudo_cmd[@]}" env LC_ALL=C apt-get "$@" 2>"$apt_errors" || code=$?
    held=$(grep -m 1 -o 'Could not get lock.*' "$apt_errors" || true)
    if [ "$code" -eq 0 ] || [ -z "$held" ]; then
      cat "$apt_errors" >&2
      return "$code"
    fi
    if [ "$try" -eq 0 ]; then
      echo "install-deps.sh: another package manager is at work ($held);" \
        "waiting up to $((lock_pause * lock_tries / 60)) minutes for it to finish" >&2
    elif [ "$try" -ge "$lock_tries" ]; then
      echo "install-deps.sh: another package manager still holds the lock after" \
        "$((lock_pause * lock_tries / 60)) minutes ($held): the packages were not installed;" \
        "run this again when it has finished" >&2
      exit 1
    fi
    sleep "$lock_pause"
  done
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
