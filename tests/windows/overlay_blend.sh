#!/bin/sh
# What a person sees of giftfx.exe's overlay under wine with a compositing manager: while the balloon
# plays, a screenshot of the display of wine_display.sh shows the balloon blended over the desktop
# and the desktop itself through the window's clear parts (overlay_blend_check.exe judges it).
# usage: overlay_blend.sh DISPLAY_DIR WINE_RUN GIFTFX_EXE CHECK_EXE BUILD_DIR
set -eu
dir=$1 wine_run=$2 giftfx=$3 check=$4 build=$5
here=$(cd "$(dirname "$0")" && pwd)
DISPLAY=$(cat "$dir/display")
export DISPLAY
out="$dir/blend"
rm -rf "$out"
mkdir -p "$out"

text="1000020;Alice;sent balloons;Z:$build/samples/avatars/avatar1.png;;1;1;1;$$"
sh "$here/wine_display.sh" run "$dir" "$wine_run" "$giftfx" "$text" >"$out/giftfx.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

# Its 1000 x 700 window, once viewable.
window=""
for _ in $(seq 300); do
  for id in $(xwininfo -root -tree | awk '/"giftfx.exe"/ && /1000x700/ {print $1}'); do
    if xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable'; then window=$id; fi
  done
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "giftfx.exe showed no 1000x700 window" >&2
  cat "$out/giftfx.log" >&2
  exit 1
fi
geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')
# Screenshots while the balloon plays, until one passes the check: the window may be viewable before
# its first frames reach the screen, and the balloons rise into it during the first second or so.
# The last screenshot's verdict is the test's.
passed=""
for _ in $(seq 30); do
  kill -0 $pid 2>/dev/null || break
  import -window root "$out/screen.png"
  # shellcheck disable=SC2086
  if sh "$here/wine_display.sh" run "$dir" "$wine_run" "$check" "$out/screen.png" "$dir/desktop.png" $geometry \
      1000 700 >"$out/check.log" 2>&1; then
    passed=1
    break
  fi
done

kill $pid 2>/dev/null || true
wait $pid || true
trap - EXIT
cat "$out/check.log"
[ -n "$passed" ]
