#!/bin/sh
# giftfx.exe on a desktop at 150 % and 200 % under wine (LogPixels 144 and 192): its window is
# 1000 x 700 logical units in physical pixels, and a screenshot of the banner's text matches
# giftfx-render.exe --scale of the same effect over the same desktop, pixel for pixel within a small
# tolerance, where the 1x frames enlarged (what a stretched, DPI-unaware window shows) do not.
# usage: scaled_screen.sh DISPLAY_DIR WINE_RUN GIFTFX_EXE RENDER_EXE BUILD_DIR
set -eu
dir=$1 wine_run=$2 giftfx=$3 render=$4 build=$5
here=$(cd "$(dirname "$0")" && pwd)
DISPLAY=$(cat "$dir/display")
export DISPLAY
out="$dir/scaled"
rm -rf "$out"
mkdir -p "$out"

run() { sh "$here/wine_display.sh" run "$dir" "$wine_run" "$@"; }
set_dpi() { run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  set_dpi 96
}
trap cleanup EXIT

# Differing pixels of two pictures of one size (ImageMagick prints the count on stderr); the
# tolerance leaves the compositor's rounding out and keeps a softened edge in.
differ() { compare -metric AE -fuzz 2% "$1" "$2" null: 2>&1 | awk '{print int($1)}'; }

# The banner's two lines of text, in logical units: the box a crop takes at each scale.
tx=418 ty=186 tw=104 th=38
status=0
for c in "144 1.5 1500 1050" "192 2 2000 1400"; do
  set -- $c
  dpi=$1 scale=$2 width=$3 height=$4
  case_dir="$out/$dpi"
  mkdir -p "$case_dir"
  text="1000020;Alice;sent balloons;Z:$build/samples/avatars/avatar1.png;;1;1;1;$$$dpi"

  # What a screen at that scale shows, and the 1x frames.
  run "$render" --scale "$scale" --frames "Z:$case_dir/at" "$text" >"$case_dir/render.log" 2>&1
  run "$render" --frames "Z:$case_dir/one" "$text" >>"$case_dir/render.log" 2>&1

  set_dpi "$dpi"
  sh "$here/wine_display.sh" run "$dir" "$wine_run" "$giftfx" "$text" >"$case_dir/giftfx.log" 2>&1 &
  pid=$!
  window=""
  for _ in $(seq 300); do
    for id in $(xwininfo -root -tree | awk -v size="${width}x$height" '/"giftfx.exe"/ && index($0, size) {print $1}'); do
      if xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable'; then window=$id; fi
    done
    [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    echo "LogPixels $dpi: giftfx.exe showed no ${width}x$height window" >&2
    xwininfo -root -tree | grep giftfx >&2 || true
    status=1
    kill "$pid" 2>/dev/null || true
    wait "$pid" || true
    pid=""
    continue
  fi
  set -- $(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')
  wx=$1 wy=$2
  # The crop in device pixels, on the screen and in a frame.
  cx=$(awk -v v=$tx -v s="$scale" 'BEGIN {print int(v * s)}')
  cy=$(awk -v v=$ty -v s="$scale" 'BEGIN {print int(v * s)}')
  cw=$(awk -v v=$tw -v s="$scale" 'BEGIN {print int(v * s)}')
  ch=$(awk -v v=$th -v s="$scale" 'BEGIN {print int(v * s)}')
  crop="${cw}x$ch+$cx+$cy"
  screen_crop="${cw}x$ch+$((wx + cx))+$((wy + cy))"
  sleep 1  # the banner is up
  for i in 1 2 3; do
    kill -0 "$pid" 2>/dev/null || break
    import -window root -crop "$screen_crop" +repage "$case_dir/shot$i.png"
    sleep 0.3
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" || true
  pid=""

  # Each frame over the desktop beneath it, cropped; the 1x frames enlarged first.
  convert "$dir/desktop.png" -crop "$screen_crop" +repage "$case_dir/desk.png"
  for f in "$case_dir"/at/frame-*.png; do
    n=$(basename "$f" .png)
    convert "$case_dir/desk.png" \( "$f" -crop "$crop" +repage \) -composite "$case_dir/at-$n.png"
    convert "$case_dir/desk.png" \( "$case_dir/one/$n.png" -resize "$((width * 100 / 1000))%" -crop "$crop" +repage \) \
      -composite "$case_dir/one-$n.png"
  done
  best_at=999999 best_one=999999
  for s in "$case_dir"/shot*.png; do
    for f in "$case_dir"/at-frame-*.png; do
      d=$(differ "$s" "$f")
      [ "$d" -lt "$best_at" ] && best_at=$d
    done
    for f in "$case_dir"/one-frame-*.png; do
      d=$(differ "$s" "$f")
      [ "$d" -lt "$best_one" ] && best_one=$d
    done
  done
  pixels=$((cw * ch))
  echo "LogPixels $dpi: window ${width}x$height at $wx,$wy; banner text ${cw}x$ch: $best_at pixels differ from giftfx-render --scale $scale, $best_one from the 1x frame enlarged"
  # Within 1 % of the frame drawn at scale; the enlarged frame's soft edges off in a twentieth or more
  # (measured: 26 % at 144 and 8 % at 192, where the screenshot matched the scaled frame exactly).
  if [ "$best_at" -gt $((pixels / 100)) ] || [ "$best_one" -lt $((pixels / 20)) ]; then
    echo "LogPixels $dpi: the screenshot's text is not the frame drawn at scale $scale" >&2
    status=1
  fi
done
exit $status
