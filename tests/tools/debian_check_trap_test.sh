#!/usr/bin/env bash
# The Debian check stopped by SIGTERM in the middle of a run leaves nothing behind: no process of the
# run (in its root, or its slirp4netns), no run folder and no mount of its network namespace. It says
# on its stderr and at the end of its log that SIGTERM stopped it, and ends by that signal.
#
#   debian_check_trap_test.sh PATH/TO/debian-check.sh
#
# The run is a real one of the script, on a small root made here instead of a Debian one: bash, env
# and sleep with their libraries, and a repository whose build.sh marks that it started and then
# waits. The base root is found ready, so debootstrap is never run (a stand-in that fails is put on
# PATH for the script's check of its tools) and nothing is downloaded. Skipped (exit 77) where it
# cannot run: not root, a tool missing, or no namespaces to make.
set -euo pipefail

script=$(realpath "${1:?usage: $0 PATH/TO/debian-check.sh}")
skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root (the check chroots, mounts and makes network namespaces)"
for tool in unshare nsenter chroot git slirp4netns ldd ps; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done
unshare --net --mount true 2>/dev/null || skip "no network or mount namespaces can be made here"
[ -c /dev/net/tun ] || skip "no /dev/net/tun for slirp4netns"

work=$(mktemp -d /var/tmp/debian-check-trap.XXXXXX)
check_dir=$work/check
release=fake
script_pid=

# The processes of a run in this test's folder: in its roots, or slirp4netns on its namespace.
run_processes() {
  find /proc -mindepth 2 -maxdepth 2 -name root -lname "$work/*" 2>/dev/null | cut -d/ -f3
  ps -eo pid=,comm=,args= | awk -v work="$work/" '$2 == "slirp4netns" && index($0, work) { print $1 }'
}
run_mounts() { grep -F " $work/" /proc/self/mountinfo | awk '{ print $5 }' || true; }

# Whatever the outcome, this test leaves nothing either (also when the script it tests did).
clean_up_test() {
  [ -z "$script_pid" ] || kill -KILL "$script_pid" 2>/dev/null || true
  local pids
  pids=$(run_processes)
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  for _ in $(seq 50); do [ -z "$(run_processes)" ] && break; sleep 0.1; done
  local mount
  for mount in $(run_mounts); do umount -l "$mount" 2>/dev/null || true; done
  rm -rf --one-file-system "$work"
}
trap clean_up_test EXIT

# The base root: the programs the run's command needs, with their libraries, in a merged /usr.
make_fake_base() {
  local base=$1 program library
  mkdir -p "$base"/usr/{bin,sbin,lib,lib64} "$base"/{proc,sys,dev,etc,root,tmp} "$base/var/cache/apt/archives"
  ln -s usr/bin "$base/bin"
  ln -s usr/sbin "$base/sbin"
  ln -s usr/lib "$base/lib"
  ln -s usr/lib64 "$base/lib64"
  for program in bash env sleep; do
    program=$(command -v "$program")
    cp -L "$program" "$base/usr/bin/"
    for library in $(ldd "$program" | grep -o '/[^ ]*'); do cp -L --parents "$library" "$base"; done
  done
}

# The repository the run clones: a build.sh that marks its start in the root and waits, with a child.
make_fake_repository() {
  local repo=$1
  mkdir -p "$repo"
  cat >"$repo/build.sh" <<'BUILD'
#!/bin/bash
echo "$$" >/root/started
sleep 600
BUILD
  chmod +x "$repo/build.sh"
  git -C "$repo" init -q
  git -C "$repo" add build.sh
  git -C "$repo" -c user.name=test -c user.email=test@localhost commit -q -m "A build that waits"
}

# A stand-in for debootstrap: the base root is ready, so the check must never run it.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "debootstrap was run" >&2\nexit 1\n' >"$work/bin/debootstrap"
chmod +x "$work/bin/debootstrap"

make_fake_base "$check_dir/$release/base"
make_fake_repository "$work/repo"

# The check runs in a process group of its own; SIGTERM goes to the script alone, as `kill PID` does.
PATH=$work/bin:$PATH CHECK_DIR=$check_dir setsid "$script" "$release" "$work/repo" >"$work/output" 2>&1 &
script_pid=$!

# Mid-run: the run's command has started in its root (its network namespace and mounts are made).
started=
for _ in $(seq 1200); do
  started=$(compgen -G "$check_dir/$release/run-*/root/root/started" || true)
  [ -n "$started" ] && break
  kill -0 "$script_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$started" ]; then
  echo "FAILED: the run's command never started; the check said:" >&2
  cat "$work/output" >&2
  exit 1
fi
[ -n "$(run_processes)" ] || { echo "FAILED: no process of the run is seen while it runs" >&2; exit 1; }

kill -TERM "$script_pid"
status=0
wait "$script_pid" || status=$?
script_pid=

failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }
# A shell's status for a child that SIGTERM ended.
[ "$status" -eq $((128 + $(kill -l TERM))) ] ||
  fail "the interrupted check exited with $status, not ended by SIGTERM"
said="== $release: stopped by SIGTERM"
grep -qxF "$said" "$work/output" || fail "the check did not say \"$said\""
log=$(compgen -G "$check_dir/logs/$release-*.log" || true)
[ -n "$log" ] && [ "$(tail -n 1 "$log")" = "$said" ] || fail "the log ($log) does not end with \"$said\""
leftover=$(run_processes)
[ -z "$leftover" ] ||
  fail "processes of the run are left: $(ps -o pid=,args= -p "$(echo $leftover | tr ' ' ,)")"
runs=$(compgen -G "$check_dir/$release/run-*" || true)
[ -z "$runs" ] || fail "the run folder is left: $runs"
mounts=$(run_mounts)
[ -z "$mounts" ] || fail "mounts are left: $mounts"
if [ $failed = 1 ]; then
  echo "The check said:" >&2
  cat "$work/output" >&2
  exit 1
fi
echo "The interrupted check ended by SIGTERM, said so, and left no process, run folder or mount."
