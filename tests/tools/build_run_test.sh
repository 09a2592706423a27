#!/usr/bin/env bash
# `./build.sh run` builds the program folder alone and, under sudo, builds and starts the program as the
# user who called sudo.
#
#   build_run_test.sh PATH/TO/build.sh BUILD_DIR NINJA
#
# 1. The target `run` builds, in the configured build folder: the link steps of the program, the
#    simulated instrument, the camera library and the installer, and the copy of the data folders; no
#    test and no benchmark.
# 2. build.sh itself, copied into a folder of its own with stand-ins on PATH for the package query, the
#    package install, CMake, Xvfb and the program (each notes who ran it): without sudo the build asks
#    for that target and the program starts as the caller; under sudo (as root, with SUDO_USER naming
#    nobody, and a package missing) the package is installed as root, and the build and the program run
#    as nobody with nobody's home. A table of cases under sudo: a build folder inside the checkout that
#    root left is handed to nobody, without following its links out of it, also where the checkout or
#    the folder above it is replaced by a link to a tree of root's elsewhere while the package installs;
#    a build folder of nobody's, or one nobody can make, is used as it is; a build folder outside the
#    checkout (named so, through a link, or through `..`) that holds root's files, one that holds another
#    user's file or a file of root's with a second link (from outside or inside it), a checkout nobody
#    cannot read and a build folder nobody cannot make each stop the run with the reason on stderr,
#    before anything is installed, changes hands or runs as nobody. Nothing outside the build folder
#    ever changes hands.
#    The sudo cases are skipped (exit 77 at the end) where the test does not run as root.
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
# $work holds the stand-ins, what the runs print and note, and two trees: $top (the checkout and the
# folders beside it) and $work/elsewhere (root's, which links put in place of the checkout or of $top
# lead to).
work=$(mktemp -d /tmp/build-run-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
top=$work/top
checkout=$top/checkout
chmod 755 "$work"
mkdir -p "$checkout" "$work/stand-ins"
chmod 755 "$work/stand-ins" "$top"
cp "$script" "$checkout/build.sh"

# Each stand-in notes its name, the user it runs as, its home and its arguments in the build folder.
stand_in() {
  cat >"$work/stand-ins/$1" <<EOF
#!/usr/bin/env bash
$2
EOF
  chmod 755 "$work/stand-ins/$1"
}
note='echo "$(basename "$0") user=$(id -un) home=$HOME args=$*" >>"$BUILD_DIR/notes"'
# The package query reports xterm missing while $work/missing exists; the package install notes in
# $work/installs, removes $work/missing, and, where $work/swap names a folder (from $work), replaces that
# folder by a link to the same place in $work/elsewhere, as a user owning the folder above it could
# while the packages install.
stand_in dpkg-query "[ -e '$work/missing' ] && [ \"\${*: -1}\" = xterm ] && exit 1
echo 'install ok installed'"
stand_in apt-get "echo \"apt-get user=\$(id -un) args=\$*\" >>'$work/installs'
[ \"\$1\" = install ] || exit 0
rm -f '$work/missing'
[ -e '$work/swap' ] || exit 0
swapped=$work/\$(cat '$work/swap')
mv \"\$swapped\" \"\$swapped.moved\" && ln -s \"$work/elsewhere/\${swapped#$work/}\" \"\$swapped\""
stand_in cmake "mkdir -p \"\$BUILD_DIR/bin\"; $note
if [ \"\$1\" = --build ]; then
  printf '#!/usr/bin/env bash\n%s\n' '$note' >\"\$BUILD_DIR/bin/RT7731_IV\"
  chmod 755 \"\$BUILD_DIR/bin/RT7731_IV\"
fi"
stand_in xvfb-run "$note"'
exec "${@: -1}"'

# Puts back the folder $work/swap names, which the package install stand-in replaced by a link; fails
# where it did not.
put_back_swapped() {
  local swapped
  [ -e "$work/swap" ] || return 0
  swapped=$work/$(cat "$work/swap")
  [ -L "$swapped" ] && [ -d "$swapped.moved" ] || { fail "$name: no link took the place of $swapped"; return 0; }
  rm "$swapped"
  mv "$swapped.moved" "$swapped"
}

# Runs `build.sh run` in the checkout with the stand-ins first on PATH, without a display, building in
# $build_dir (as named from the checkout); extra variables first. Its stdout goes to $work/out, its
# stderr to $work/err.
build_dir=build
run_build_sh() {
  (cd "$checkout" && env -u DISPLAY -u WAYLAND_DISPLAY -u SUDO_USER "$@" \
     PATH="$work/stand-ins:$PATH" BUILD_DIR="$build_dir" ./build.sh run) >"$work/out" 2>"$work/err"
}

# The notes of the last run: each line "<stand-in> user=<user> home=<home> args=<args>".
notes() { cat "$checkout/$build_dir/notes" 2>/dev/null || true; }

rm -rf "$checkout/build"
if run_build_sh; then
  grep -q '^cmake .*args=--build .*--target program_folder' <(notes) ||
    fail "build.sh run does not build the program folder's target alone: $(notes)"
  grep -q "^RT7731_IV user=$(id -un) " <(notes) || fail "the program did not start as the caller: $(notes)"
else
  fail "build.sh run failed: $(cat "$work/out" "$work/err")"
fi

[ "$(id -u)" -eq 0 ] || { echo "SKIPPED: the sudo cases need root"; [ "$failures" -eq 0 ] && exit 77; exit 1; }
user=nobody
home=$(getent passwd "$user" | cut -d: -f6)

# Under sudo as root, with SUDO_USER naming nobody and xterm missing, from a checkout of root's open to
# all: a build folder an earlier run as root left, with links in it to a folder of root's outside the
# checkout; a tree of root's elsewhere like the one the checkout lies in. After the set-up given (run in
# $top), `build.sh run` with BUILD_DIR named so from the checkout either runs (installing xterm as root,
# then as nobody, in a build folder wholly nobody's then) or refuses with a message holding the words
# given, before anything is installed. Either way, nothing outside the build folder changes hands.
sudo_case() {
  local name=$1 setup=$3 expect=$4 lines step
  build_dir=$2
  rm -rf "$top" "$work/elsewhere" "$work/installs" "$work/swap"
  mkdir -p "$checkout/build/bin" "$top/outside" "$work/elsewhere/top/checkout/build/bin"
  cp "$script" "$checkout/build.sh"
  chmod 755 "$top" "$checkout" "$checkout/build.sh"
  touch "$checkout/build/bin/RT7731IV.INI" "$top/outside/file" \
        "$work/elsewhere/top/checkout/build/bin/RT7731IV.INI"
  ln -s "$top/outside" "$checkout/build/outside-folder"
  ln -s "$top/outside/file" "$checkout/build/outside-file"
  touch "$work/missing"
  (cd "$top" && eval "$setup")
  if [ "$expect" = runs ]; then
    if run_build_sh SUDO_USER="$user"; then
      put_back_swapped
      grep -q "^apt-get user=root args=install .*xterm" "$work/installs" 2>/dev/null ||
        fail "$name: the missing package was not installed as root: $(cat "$work/installs" 2>/dev/null)"
      for step in cmake RT7731_IV; do
        lines=$(grep "^$step " <(notes) || true)
        [ -n "$lines" ] || fail "$name: $step did not run under sudo: $(cat "$work/out" "$work/err")"
        grep -v " user=$user home=$home " <<<"$lines" && fail "$name: $step ran as another user than $user"
      done
      lines=$(find -P "$checkout/$build_dir/" ! -user "$user")
      [ -z "$lines" ] || fail "$name: the build folder was not handed to $user: $lines"
    else
      put_back_swapped
      fail "$name: build.sh run failed: $(cat "$work/out" "$work/err")"
    fi
  else
    if run_build_sh SUDO_USER="$user"; then
      fail "$name: build.sh run went on, where it should refuse: $(notes)"
    else
      grep -q "^build.sh: .*${expect#refuses: }" "$work/err" ||
        fail "$name: the refusal on stderr does not say \"${expect#refuses: }\": $(cat "$work/err")"
      [ ! -e "$work/installs" ] ||
        fail "$name: packages were installed before the refusal: $(cat "$work/installs")"
      lines=$(find "$work" -user "$user")
      [ -z "$lines" ] || fail "$name: changed hands or ran as $user although refused: $lines"
    fi
  fi
  lines=$(find "$top/outside" "$work/elsewhere" ! -user root)
  [ -z "$lines" ] || fail "$name: what lies outside the build folder changed hands: $lines"
}

#         case                                          BUILD_DIR     set-up; what the run does
sudo_case "a build folder root left, with links out"    build         : \
          runs
sudo_case "a link for the checkout during the install"  build         "echo top/checkout >../swap" \
          runs
sudo_case "a link for its folder during the install"    build         "echo top >../swap" \
          runs
sudo_case "a build folder to make in a folder of nobody's" ../own/build "mkdir own; chown $user own" \
          runs
sudo_case "a folder of nobody's outside the checkout"   ../own        "mkdir own; chown $user own" \
          runs
sudo_case "a build folder outside the checkout"         ../outside    : \
          "refuses: lies outside the checkout"
sudo_case "a link out of the checkout as build folder"  build         "rm -r checkout/build; ln -s ../outside checkout/build" \
          "refuses: lies outside the checkout"
sudo_case "the checkout itself, named through .."       build/..      : \
          "refuses: is the checkout itself"
sudo_case "a build folder holding another user's file"  build         "chown 4242 checkout/build/bin" \
          "refuses: belongs to neither root nor $user"
sudo_case "a file of root's from outside, linked in"    build         "ln outside/file checkout/build/bin" \
          "refuses: a file of root's with more than one link"
sudo_case "a file of root's with two names in it"       build         "cd checkout/build; ln bin/*.INI ." \
          "refuses: a file of root's with more than one link"
sudo_case "a checkout nobody cannot read"               build         "chmod 700 checkout" \
          "refuses: $user cannot read the checkout"
sudo_case "a build folder nobody cannot make"           build         "rm -r checkout/build" \
          "refuses: $user cannot make the build folder"

[ "$failures" -eq 0 ] && echo "build.sh run: all checks passed"
[ "$failures" -eq 0 ]
