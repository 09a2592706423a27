#!/bin/sh
# bench_settings of an earlier commit's code (default: main) and of this tree, run alternately in
# one go so that both see the same load:
#   bench/settings_before_after.sh [commit] [rounds] [benchmark options...]
# Builds the earlier commit's platform/rtl with this tree's benchmark in build-before/ (once), and
# this tree's benchmark in build/ (configure it first).
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:-main}
rounds=${2:-3}
[ $# -ge 2 ] && shift 2 || shift $#
before_dir="$source_dir/build-before"
if [ ! -x "$before_dir/bin/bench_settings" ] || [ "$(cat "$before_dir/commit" 2>/dev/null)" != "$commit" ]; then
  rm -rf "$before_dir"
  mkdir -p "$before_dir/src"
  git -C "$source_dir" archive "$commit" | tar -x -C "$before_dir/src"
  cp "$source_dir/bench/settings.cmake" "$source_dir/bench/bench_settings.cpp" "$before_dir/src/bench/"
  mkdir -p "$before_dir/src/tests/support"
  cp "$source_dir/tests/support/PrivateMounts.h" "$before_dir/src/tests/support/"
  cmake -S "$before_dir/src" -B "$before_dir" -G Ninja > /dev/null
  cmake --build "$before_dir" --target bench_settings
  echo "$commit" > "$before_dir/commit"
fi
cmake --build "$source_dir/build" --target bench_settings
for round in $(seq "$rounds"); do
  for side in before after; do
    if [ $side = before ]; then bin="$before_dir/bin/bench_settings"; else bin="$source_dir/build/bin/bench_settings"; fi
    echo "== round $round: $side ($(cut -d' ' -f1-3 /proc/loadavg) load)"
    "$bin" "$@" 2>&1 | grep '^BM_'
  done
done
