#!/usr/bin/env bash
# `./build.sh run` builds the program folder alone and, under sudo, builds and starts the program as the
# user who called sudo.
#
#   build_run_test.sh PATH/TO/build.sh BUILD_DIR NINJA
#
# 1. The target `run` builds, in the configured build folder: the link steps of the program, the
#    simulated instrument, the camera library and the installer, and the copy of the data folders; no
#    test and no benchmark.
# 2. build.sh itself, copied into a folder of its own with stand-ins on PATH for the package query,
#    CMake, Xvfb and the program (each notes who ran it): without sudo the build asks for that target
#    and the program starts as the caller; under sudo (as root, with SUDO_USER naming nobody) the build
#    and the program run as nobody with nobody's home, and a build folder root left is handed to nobody.
#    The sudo case is skipped (exit 77 at the end) where the test does not run as root.
set -euo pipefail

script=$(realpath "${1:?usage: $0 PATH/TO/build.sh BUILD_DIR NINJA}")
build_dir=${2:?}
ninja=${3:?}
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# ---- 1. What the program folder's target builds ----
commands=$("$ninja" -C "$build_dir" -t commands program_folder)
outputs=$(grep -v ' -c ' <<<"$commands" | grep -oE ' -o [^ ]+' | sed 's/^ -o //' | sort -u)
for program in bin/RT7731_IV bin/libusb2.so bin/libescapi.so bin/Installer; do
  grep -qx "$program" <<<"$outputs" || fail "the program folder's target does not build $program"
done
grep -q 'copy_directory .*/assets' <<<"$commands" || fail "the program folder's target does not copy the data folders"
extra=$(grep -E '(^|/)(test_|bench_)|^tests/' <<<"$outputs" || true)
[ -z "$extra" ] || fail "the program folder's target builds tests or benchmarks: $(tr '\n' ' ' <<<"$extra")"

# ---- 2. build.sh run, with stand-ins ----
work=$(mktemp -d /tmp/build-run-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/checkout" "$work/stand-ins"
cp "$script" "$work/checkout/build.sh"

# Each stand-in notes its name, the user it runs as, its home and its arguments in the build folder.
stand_in() {
  cat >"$work/stand-ins/$1" <<EOF
#!/usr/bin/env bash
$2
EOF
  chmod 755 "$work/stand-ins/$1"
}
note='echo "$(basename "$0") user=$(id -un) home=$HOME args=$*" >>"$BUILD_DIR/notes"'
stand_in dpkg-query 'echo "install ok installed"'
stand_in cmake "mkdir -p \"\$BUILD_DIR/bin\"; $note
if [ \"\$1\" = --build ]; then
  printf '#!/usr/bin/env bash\n%s\n' '$note' >\"\$BUILD_DIR/bin/RT7731_IV\"
  chmod 755 \"\$BUILD_DIR/bin/RT7731_IV\"
fi"
stand_in xvfb-run "$note"'
exec "${@: -1}"'

# Runs `build.sh run` with the stand-ins first on PATH, without a display; extra variables first.
run_build_sh() {
  (cd "$work/checkout" && env -u DISPLAY -u WAYLAND_DISPLAY -u SUDO_USER "$@" \
     PATH="$work/stand-ins:$PATH" BUILD_DIR="$work/checkout/build" ./build.sh run) >"$work/out" 2>&1 ||
    { fail "build.sh run failed: $(cat "$work/out")"; return 1; }
}

# The notes of the last run: each line "<stand-in> user=<user> home=<home> args=<args>".
notes() { cat "$work/checkout/build/notes" 2>/dev/null || true; }

rm -rf "$work/checkout/build"
if run_build_sh; then
  grep -q '^cmake .*args=--build .*--target program_folder' <(notes) ||
    fail "build.sh run does not build the program folder's target alone: $(notes)"
  grep -q "^RT7731_IV user=$(id -un) " <(notes) || fail "the program did not start as the caller: $(notes)"
fi

[ "$(id -u)" -eq 0 ] || { echo "SKIPPED: the sudo case needs root"; [ "$failures" -eq 0 ] && exit 77; exit 1; }
user=nobody
home=$(getent passwd "$user" | cut -d: -f6)
rm -rf "$work/checkout/build"
mkdir -p "$work/checkout/build/bin"
touch "$work/checkout/build/bin/RT7731IV.INI"  # left by an earlier run as root
if run_build_sh SUDO_USER="$user"; then
  for step in cmake RT7731_IV; do
    lines=$(grep "^$step " <(notes) || true)
    [ -n "$lines" ] || fail "$step did not run under sudo: $(cat "$work/out")"
    grep -v " user=$user home=$home " <<<"$lines" && fail "$step ran as another user than $user under sudo"
  done
  [ "$(stat -c %U "$work/checkout/build/bin/RT7731IV.INI")" = "$user" ] ||
    fail "the build folder root left was not handed to $user"
fi

[ "$failures" -eq 0 ] && echo "build.sh run: all checks passed"
[ "$failures" -eq 0 ]
