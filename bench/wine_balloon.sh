#!/bin/sh
# CPU of giftfx.exe under wine while the sample balloon plays, and of wineserver, Xvfb and xcompmgr
# beside it; then while it waits hidden during the idle countdown. Uses the Windows build and the
# tests' private display (tests/windows/wine_display.sh). Prints giftfx's own log line of the
# effect's costs and of its UpdateLayeredWindowIndirect calls too.
# usage: bench/wine_balloon.sh [BUILD_DIR]   (default build/windows, built with cmake --preset windows)
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build/windows}" && pwd)
dir=$build/wine-bench
display="$src/tests/windows/wine_display.sh"
sh "$display" start "$dir" "$src/cmake/wine-run" >/dev/null
trap 'sh "$display" stop "$dir"' EXIT

hz=$(getconf CLK_TCK)
# utime + stime in clock ticks (the name in parentheses has no spaces here).
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# The prefix's wineserver works in a folder named after the prefix's device and inode.
server_dir=$(printf 'server-%x-%x' "$(stat -c %d "$dir/prefix")" "$(stat -c %i "$dir/prefix")")
wineserver=""
for p in $(pgrep -x wineserver64) $(pgrep -x wineserver); do
  case $(readlink "/proc/$p/cwd") in *"/$server_dir") wineserver=$p ;; esac
done

text="1000020;Alice;sent balloons;Z:$build/samples/avatars/avatar1.png;;1;1;1;$$"
GIFTFX_LOG=1 sh "$display" run "$dir" "$src/cmake/wine-run" "$build/bin/giftfx.exe" "$text" 2>"$dir/bench.log" &
pid=$!
wait_for() { for _ in $(seq 600); do grep -q "$1" "$dir/bench.log" && return 0; sleep 0.05; done; return 1; }
sample() { echo "$(date +%s.%N) $(ticks $pid) $(ticks "${wineserver:-0}") $(ticks "$(cat "$dir/xvfb.pid")") $(ticks "$(cat "$dir/xcompmgr.pid")")"; }

wait_for "effect started"
a=$(sample)
wait_for "effect finished"
b=$(sample)
wait_for "idle armed"
c=$(sample)
sleep 5
d=$(sample)
wait "$pid" || true

echo "giftfx.exe is $(cat "/proc/$pid/comm" 2>/dev/null || echo 'gone') as pid $pid; wineserver pid ${wineserver:-unknown}"
awk -v hz="$hz" -v a="$a" -v b="$b" -v c="$c" -v d="$d" 'BEGIN {
  split(a, A); split(b, B); split(c, C); split(d, D)
  t = B[1] - A[1]; i = D[1] - C[1]
  printf "balloon playing, %.2f s wall:   giftfx.exe %.2f s CPU (%.0f%%), wineserver %.2f s, Xvfb %.2f s, xcompmgr %.2f s\n",
    t, (B[2]-A[2])/hz, 100*(B[2]-A[2])/hz/t, (B[3]-A[3])/hz, (B[4]-A[4])/hz, (B[5]-A[5])/hz
  printf "hidden, idle countdown, %.2f s: giftfx.exe %.2f s CPU, wineserver %.2f s\n", i, (D[2]-C[2])/hz, (D[3]-C[3])/hz
}'
grep -E "effect costs|win32: window" "$dir/bench.log"
