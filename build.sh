#!/usr/bin/env bash
# One-stop set-up for a fresh Debian machine, as root or with sudo.
#   ./build.sh run    install what is missing, build the program folder, start the program against the
#                     simulated instrument
#   ./build.sh test   install what is missing, build everything, run the whole test suite through CTest
# Under sudo only the packages are installed as root: `run` builds and starts the program as the user
# who called sudo, with that user's settings, since no desktop program should run as root. A build
# folder inside the checkout that an earlier run as root left is handed to that user first, before the
# install, from inside that very folder, so that a link put in place of it or of a folder above it
# cannot turn the hand-over to another folder. A checkout that user cannot read, or a build folder they
# cannot have (one outside the checkout, or holding another user's file or a file of root's with more
# than one link), stops the run with the reason before anything changes.
# Environment: BUILD_DIR (default build), CI=true turns warnings into errors.
set -euo pipefail
unset CDPATH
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

# Judges, before anything is installed, whether the run can go on as the given user, and hands them the
# build folder where that is due. The checkout must be readable by them. The build folder (symbolic
# links and `..` resolved) is theirs to make where it does not exist yet; one holding root's files,
# which an earlier run as root left, is handed to them only where it lies inside the checkout and holds
# neither anybody else's file nor a file of root's with more than one link, which may be a file outside
# it too. Anything else stops the run with the reason, before anything changes.
check_checkout_and_build_folder() {
  local user=$1 checkout script dir shown parent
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
  (hand_over_build_folder "$user" "$checkout" "$dir" "$shown") || exit 1
}

# Judges the build folder that exists and hands it over, from inside it: the folder is entered once,
# and the judgement and the hand-over both act on that folder through `.`, so that replacing it or any
# folder above it by a link, at any time, cannot turn them to another folder. The hand-over follows no
# link (each file is changed from the folder holding it, by its name there) and changes only root's
# folders and root's files that still have a single link at that moment.
# Runs in a subshell of its own, from the checkout; takes the user, the checkout's path, the folder's
# path and how to show it.
hand_over_build_folder() {
  local user=$1 checkout=$2 dir=$3 shown=$4 checkout_id found
  checkout_id=$(stat -c %d:%i .)
  cd -P -- "$BUILD_DIR" 2>/dev/null || refuse "the build folder $shown is not a folder"
  [ -n "$(find -P . -user root -print -quit)" ] || return 0
  [ "$(stat -c %d:%i .)" != "$checkout_id" ] ||
    refuse "the build folder $shown is the checkout itself, which holds root's files: not handed to $user"
  lies_inside "$checkout_id" ||
    refuse "the build folder $shown lies outside the checkout $checkout and holds root's files:" \
           "not handed to $user; use a build folder inside the checkout"
  found=$(find -P . ! -user root ! -user "$user" -print -quit)
  [ -z "$found" ] ||
    refuse "the build folder $shown holds $dir/${found#./}, which belongs to neither root nor $user:" \
           "not handed to $user"
  found=$(find -P . -user root ! -type d -links +1 -print -quit)
  [ -z "$found" ] ||
    refuse "the build folder $shown holds $dir/${found#./}, a file of root's with more than one link," \
           "so a file that may lie outside it too: not handed to $user; remove that link"
  # find runs -execdir only with a PATH that names no relative folder.
  PATH=/usr/sbin:/usr/bin:/sbin:/bin find -P . -user root \( -type d -o -links 1 \) \
    -execdir chown -h --from=root "$(id -u "$user"):$(id -g "$user")" {} + ||
    refuse "the build folder $shown could not be handed to $user in whole"
}

# Whether the current folder lies inside the folder with the given device:inode, seen by going up
# through `..` from it, which no link can redirect.
lies_inside() {
  local up=.. id
  while id=$(stat -c %d:%i -- "$up"); do
    [ "$id" != "$1" ] || return 0
    [ "$id" != "$(stat -c %d:%i -- "$up/..")" ] || return 1
    up=$up/..
  done
  return 1
}

# Goes on as the user who called sudo: this script of the checkout entered at the start again, now
# with that user's identity, home and runtime folder (where the session has one).
continue_as_user() {
  local user=$1 uid home
  shift
  uid=$(id -u "$user")
  home=$(getent passwd "$user" | cut -d: -f6)
  local env=(env -u SUDO_USER -u SUDO_UID -u SUDO_GID -u SUDO_COMMAND -u XDG_CONFIG_HOME
             -u XDG_RUNTIME_DIR "HOME=$home" "USER=$user" "LOGNAME=$user")
  [ -d "/run/user/$uid" ] && [ "$(stat -c %u "/run/user/$uid")" = "$uid" ] && env+=("XDG_RUNTIME_DIR=/run/user/$uid")
  exec "${env[@]}" setpriv --reuid="$uid" --regid="$(id -g "$user")" --init-groups \
    "./$(basename "$0")" "$@"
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
