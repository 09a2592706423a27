#!/usr/bin/env bash
# Runs the README's test command, as a new user would, on a fresh clone in a fresh Debian root.
#
#   sudo tools/debian-check.sh RELEASE [REPOSITORY [REF]]
#   sudo tools/debian-check.sh trixie                        # this clone's HEAD on Debian 13
#   sudo tools/debian-check.sh bookworm /path/to/repo main   # a branch of another clone on Debian 12
#
# The base root of each release is made once with debootstrap from this machine's own package source
# and kept untouched; every run works in a fresh copy of it, clones REPOSITORY at REF into /root/src
# and runs `./build.sh test` there as root, with nothing else installed or set beforehand, in a
# network namespace of its own (its tests' virtual X servers stay apart from this machine's).
# Set-up (copying the root, cloning, the packages build.sh installs), build and test times are printed
# at the end; the whole output is kept in a log outside the repository.
#
# Environment:
#   CHECK_DIR  where base roots, downloaded packages, run roots and logs are kept (/var/tmp/debian-check)
#   MIRROR     the Debian archive to use (default: the one this machine's apt sources use)
#   JOBS       caps build and test parallelism without changing the command: cmake --build reads
#              CMAKE_BUILD_PARALLEL_LEVEL and nproc (which build.sh hands to ctest) reads OMP_NUM_THREADS
#   KEEP=1     keep the run's root (with its build folder) instead of removing it after the run
set -euo pipefail

usage() { echo "usage: $0 bookworm|trixie|RELEASE [REPOSITORY [REF]]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 3 ] || usage
release=$1
repo=${2:-$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)}
ref=${3:-HEAD}
[ "$(id -u)" -eq 0 ] || { echo "$0: run as root (debootstrap and chroot need it)" >&2; exit 2; }
for tool in debootstrap unshare nsenter chroot git slirp4netns; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (apt-get install debootstrap git slirp4netns)" >&2; exit 2; }
done

check_dir=${CHECK_DIR:-/var/tmp/debian-check}
base=$check_dir/$release/base
archives=$check_dir/$release/archives
stamp=$(date +%Y%m%d-%H%M%S)
run_dir=$check_dir/$release/run-$stamp
log=$check_dir/logs/$release-$stamp.log
mkdir -p "$check_dir/logs" "$archives"

# The archive this machine installs from: the URI of the apt source that serves its own release.
host_mirror() {
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk -v cn="$codename" '
      /^deb[ \t]/ { u = ($2 ~ /^\[/) ? $3 : $2; s = ($2 ~ /^\[/) ? $4 : $3; if (s == cn) { print u; exit } }
      /^URIs:/    { u = $2 }
      /^Suites:/  { for (i = 2; i <= NF; i++) if ($i == cn) { print u; exit } }'
}

make_base() {
  [ -x "$base/bin/bash" ] && return 0
  local mirror=${MIRROR:-$(host_mirror)}
  [ -n "$mirror" ] || { echo "$0: no Debian source found in /etc/apt; set MIRROR" >&2; exit 2; }
  echo "Making the $release base root from $mirror"
  rm -rf --one-file-system "$base.tmp"
  debootstrap --variant=minbase "$release" "$base.tmp" "$mirror"
  rm -f "$base.tmp"/var/cache/apt/archives/*.deb
  mv "$base.tmp" "$base"
}

# The run's own copy of the downloaded packages: hard links to the kept ones, so runs side by side
# never meet on apt's cache lock. What the run downloaded is linked back for later runs.
take_archives() { find "$archives" -maxdepth 1 -name '*.deb' -exec cp -al -t "$1/var/cache/apt/archives" {} +; }
keep_archives() { find "$1/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -aln -t "$archives" {} +; }

# Runs the README's command in the root, in namespaces of its own. Its mounts end with it. Its network
# namespace is private: abstract unix sockets (an X server's @/tmp/.X11-unix/Xn among them) exist per
# network namespace, so the virtual X servers of its tests neither meet this machine's (or another
# run's) nor take their display numbers. slirp4netns gives that namespace a user-mode link to the
# outside for apt, with no way to this machine's loopback ports.
run_in_root() {
  local root=$1 netns=$2/netns ready=$2/netns-ready slirp status=0
  touch "$netns"
  unshare --net="$netns" true
  mkfifo "$ready"
  slirp4netns --configure --mtu=65520 --disable-host-loopback --netns-type=path --ready-fd=3 \
    "$netns" tap0 3>"$ready" >"$2/slirp4netns.log" 2>&1 &
  slirp=$!
  echo "$slirp" >"$2/slirp4netns.pid"
  if [ "$(cat "$ready")" = 1 ]; then
    nsenter --net="$netns" unshare --mount --propagation private -- bash -euo pipefail -c '
      root=$1
      mount --bind "$root" "$root"   # a mount point, as / is: tests that make their mounts private need it
      mount -t proc proc "$root/proc"
      mount --rbind /sys "$root/sys"
      mount --rbind /dev "$root/dev"
      echo "nameserver 10.0.2.3" > "$root/etc/resolv.conf"   # slirp4netns answers DNS there
      chroot "$root" chown -R _apt:root /var/cache/apt/archives/partial 2>/dev/null || true
      exec chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root ${JOBS:+CMAKE_BUILD_PARALLEL_LEVEL=$JOBS OMP_NUM_THREADS=$JOBS} \
        bash -c "cd /root/src && ./build.sh test"' run_in_root "$root" || status=$?
  else
    echo "$0: slirp4netns could not give the run's network namespace a link:" >&2
    cat "$2/slirp4netns.log" >&2
    status=2
  fi
  kill "$slirp" 2>/dev/null; wait "$slirp" 2>/dev/null
  umount "$netns"
  return $status
}

descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    echo "$child"
    descendants "$child"
  done
}

# Whatever ends the check (its end, an error, Ctrl-C, SIGTERM, SIGHUP): the processes still running in
# the run's root are stopped, its network namespace's mount is taken away and the run folder removed
# (kept with KEEP=1). The root's other mounts live in the run's private mount namespace and go with
# its processes. Nothing of an interrupted run is left behind.
clean_up_run() {
  [ -n "${run_dir:-}" ] && [ -d "$run_dir" ] || return 0
  local proc pids=()
  mapfile -t pids < <(descendants $$)
  for proc in /proc/[0-9]*; do
    case "$(readlink "$proc/root" 2>/dev/null)" in "$run_dir/root"|"$run_dir/root/"*) pids+=("${proc#/proc/}") ;; esac
  done
  [ ! -f "$run_dir/slirp4netns.pid" ] || pids+=("$(cat "$run_dir/slirp4netns.pid")")
  [ ${#pids[@]} -eq 0 ] || kill -KILL "${pids[@]}" 2>/dev/null || true
  # A killed process's mount namespace goes once the kernel has reaped it: wait for them to go.
  for _ in $(seq 50); do
    local alive=0 pid
    for pid in "${pids[@]}"; do [ -e "/proc/$pid" ] && alive=1; done
    [ $alive = 0 ] && break
    sleep 0.1
  done
  umount "$run_dir/netns" 2>/dev/null || true
  if [ "${KEEP:-}" != 1 ]; then rm -rf --one-file-system "$run_dir"; fi
}
# Bash runs the EXIT trap on these signals too; this handler adds that the terminal and the log say
# which signal stopped the check (a log that just breaks off could be a crash), and it then ends by
# that signal, as without a trap, so that whoever started the check sees it did.
on_signal() {
  trap '' INT TERM HUP  # the clean-up runs to its end
  local said="== $release: stopped by SIG$1"
  echo "$said" >&2
  clean_up_run  # the run's output (tee among it) has stopped writing the log from here on
  [ ! -f "$log" ] || echo "$said" >>"$log"
  trap - EXIT INT TERM HUP
  kill -s "$1" $$
}
trap clean_up_run EXIT
for signal in INT TERM HUP; do trap "on_signal $signal" "$signal"; done

# Copies the output to the log and notes when configuring (the end of set-up) and the tests begin.
timed_output() {
  local start=$1 configured="" tested=""
  while IFS= read -r line; do
    printf '%s\n' "$line"
    if [ -z "$configured" ] && [[ $line == "-- The C"*" compiler identification"* ]]; then configured=$SECONDS; fi
    if [ -z "$tested" ] && [[ $line == "Test project "* ]]; then tested=$SECONDS; fi
  done
  local end=$SECONDS
  echo "== $release: set-up $(( ${configured:-$end} - start ))s, build $(( ${tested:-$end} - ${configured:-$end} ))s, tests $(( end - ${tested:-$end} ))s (base root and clone included in set-up)"
}

SECONDS=0
make_base
set +e
base_time=$SECONDS
{
  echo "== $release: $repo at $(git -C "$repo" rev-parse "$ref") in $run_dir (base root made or found in ${base_time}s)"
  mkdir -p "$run_dir"
  cp -a "$base" "$run_dir/root"
  git clone -q --no-local "$repo" "$run_dir/root/root/src"
  git -C "$run_dir/root/root/src" checkout -q --detach "$(git -C "$repo" rev-parse "$ref")"
  take_archives "$run_dir/root"
  status=0
  run_in_root "$run_dir/root" "$run_dir" 2>&1 || status=$?
  keep_archives "$run_dir/root"
  echo "== $release: ./build.sh test exited with $status"
  exit $status
} 2>&1 | timed_output 0 | tee "$log" &
# Waited for in the background: a signal's trap then runs at once instead of after the whole run.
wait $!
status=$?
set -e

clean_up_run
echo "== log: $log"
exit "$status"
