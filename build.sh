#!/usr/bin/env bash
# One-stop set-up for a fresh Debian machine, as root or with sudo.
#   ./build.sh run    install what is missing, build the program folder, start the program against the
#                     simulated instrument
#   ./build.sh test   install what is missing, build everything, run the whole test suite through CTest
# Under sudo only the packages are installed as root: `run` builds and starts the program as the user
# who called sudo, with that user's settings, since no desktop program should run as root.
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

# Goes on as the user who called sudo: this script again, now with that user's identity, home and
# runtime folder (where the session has one). A build folder an earlier run as root left is handed
# to the user, who builds and runs in it.
continue_as_user() {
  local user=$1 uid home
  shift
  uid=$(id -u "$user")
  home=$(getent passwd "$user" | cut -d: -f6)
  [ -e "$BUILD_DIR" ] && chown -R "$user:$(id -gn "$user")" "$BUILD_DIR"
  local env=(env -u SUDO_USER -u SUDO_UID -u SUDO_GID -u SUDO_COMMAND -u XDG_CONFIG_HOME
             -u XDG_RUNTIME_DIR "HOME=$home" "USER=$user" "LOGNAME=$user")
  [ -d "/run/user/$uid" ] && [ "$(stat -c %u "/run/user/$uid")" = "$uid" ] && env+=("XDG_RUNTIME_DIR=/run/user/$uid")
  exec "${env[@]}" setpriv --reuid="$uid" --regid="$(id -g "$user")" --init-groups \
    "$PWD/$(basename "$0")" "$@"
}

configure_and_build() {
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S . -B "$BUILD_DIR" -G Ninja -DRT_WERROR=$werror ${CMAKE_EXTRA:-}
  cmake --build "$BUILD_DIR" "$@"
}

BUILD_DIR=${BUILD_DIR:-build}
mode=${1:-run}
install_missing

case "$mode" in
  run)
    user=$(calling_user)
    [ -n "$user" ] && continue_as_user "$user" run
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
