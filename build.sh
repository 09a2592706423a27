#!/usr/bin/env bash
# One-stop set-up for a fresh Debian machine, as root or with sudo.
#   ./build.sh run    install what is missing, build the program folder, start the program against the
#                     simulated instrument
#   ./build.sh test   install what is missing, build everything, run the whole test suite through CTest
# Under sudo only the packages are installed as root: `run` builds and starts the program as the user
# who called sudo, with that user's settings, since no desktop program should run as root. A build
# folder inside the checkout that an earlier run as root left is handed to that user; a checkout that
# user cannot read, or a build folder they cannot have, stops the run with the reason before anything
# changes.
# Environment: BUILD_DIR (default build), CI=true turns warnings into errors.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n
          libjpeg62-turbo-dev fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev libcairo2-dev libfftw3-dev
          xvfb xauth xdotool libx11-dev libxcb1-dev libxcb-xinput-dev libxext-dev openbox xterm
          locales e2fsprogs)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The user who called sudo, when this script runs as root under sudo; empty otherwise.
calling_user() {
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ] &&
     id -u "$SUDO_USER" >/dev/null 2>&1; then
    echo "$SUDO_USER"
  fi
}

# Runs a command as the given user, with that user's groups.
as_user() {
  local user=$1
  shift
  setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --init-groups "$@"
}

refuse() {
  echo "build.sh: $*" >&2
  exit 1
}

# The build folder to hand to the user who called sudo before going on as that user; empty when there
# is none.
hand_over=""

# Judges, before anything changes, whether the run can go on as the given user. The checkout must be
# readable by them. The build folder (symbolic links and `..` resolved) is theirs to make where it does
# not exist yet; one holding root's files, which an earlier run as root left, is handed to them only
# where it lies inside the checkout and holds nobody else's files. Anything else stops the run with
# the reason.
check_checkout_and_build_folder() {
  local user=$1 checkout script dir shown parent stranger
  checkout=$(pwd -P)
  script=$checkout/$(basename "$0")
  as_user "$user" test -r "$checkout" -a -x "$checkout" -a -r "$script" -a -x "$script" ||
    refuse "$user cannot read the checkout $checkout: it and every folder above it must be open to" \
           "$user; move the checkout or change its permissions"
  dir=$(realpath -m -- "$BUILD_DIR")
  shown=$dir
  [ "$BUILD_DIR" = "$dir" ] || shown="$BUILD_DIR ($dir)"
  if [ ! -e "$dir" ]; then
    parent=$(dirname "$dir")
    while [ ! -e "$parent" ]; do parent=$(dirname "$parent"); done
    as_user "$user" test -d "$parent" -a -w "$parent" -a -x "$parent" ||
      refuse "$user cannot make the build folder $shown: $parent is not writable for $user"
    return 0
  fi
  [ -n "$(find -P "$dir" -user root -print -quit)" ] || return 0
  [ "$dir" != "$checkout" ] ||
    refuse "the build folder $shown is the checkout itself, which holds root's files: not handed to $user"
  case "$dir" in
    "$checkout"/*) ;;
    *) refuse "the build folder $shown lies outside the checkout $checkout and holds root's files:" \
              "not handed to $user; use a build folder inside the checkout" ;;
  esac
  [ -d "$dir" ] || refuse "the build folder $shown is not a folder"
  stranger=$(find -P "$dir" ! -user root ! -user "$user" -print -quit)
  [ -z "$stranger" ] ||
    refuse "the build folder $shown holds $stranger, which belongs to neither root nor $user:" \
           "not handed to $user"
  hand_over=$dir
}

# Goes on as the user who called sudo: this script again, now with that user's identity, home and
# runtime folder (where the session has one), after handing over the build folder root left. The
# hand-over follows no symbolic link, so nothing outside that folder changes hands.
continue_as_user() {
  local user=$1 uid home
  shift
  uid=$(id -u "$user")
  home=$(getent passwd "$user" | cut -d: -f6)
  [ -z "$hand_over" ] || chown -R -P "$user:$(id -gn "$user")" "$hand_over"
  local env=(env -u SUDO_USER -u SUDO_UID -u SUDO_GID -u SUDO_COMMAND -u XDG_CONFIG_HOME
             -u XDG_RUNTIME_DIR "HOME=$home" "USER=$user" "LOGNAME=$user")
  [ -d "/run/user/$uid" ] && [ "$(stat -c %u "/run/user/$uid")" = "$uid" ] && env+=("XDG_RUNTIME_DIR=/run/user/$uid")
  exec "${env[@]}" setpriv --reuid="$uid" --regid="$(id -g "$user")" --init-groups \
    "$(pwd -P)/$(basename "$0")" "$@"
}

configure_and_build() {
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S . -B "$BUILD_DIR" -G Ninja -DRT_WERROR=$werror ${CMAKE_EXTRA:-}
  cmake --build "$BUILD_DIR" "$@"
}

BUILD_DIR=${BUILD_DIR:-build}
mode=${1:-run}
user=""
[ "$mode" != run ] || user=$(calling_user)
[ -z "$user" ] || check_checkout_and_build_folder "$user"
install_missing

case "$mode" in
  run)
    [ -z "$user" ] || continue_as_user "$user" run
    configure_and_build --target program_folder
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      echo "No display found: starting under Xvfb"
      exec xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD_DIR/bin/RT7731_IV"
    fi
    exec "$BUILD_DIR/bin/RT7731_IV" ;;
  test)
    configure_and_build
    cd "$BUILD_DIR"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" ;;
  *)
    echo "usage: $0 run|test" >&2; exit 2 ;;
esac
