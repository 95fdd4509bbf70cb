#!/bin/sh
# The Windows giftfx-render under wine against the Linux one built from the same sources: with empty
# banner lines every frame of every effect and car, and of the sample skin's animated WebP gift, must be
# the same file, byte for byte (the Lottie gift is not yet: rlottie's Windows build anti-aliases some
# edge pixels one or two levels apart); with text,
# text_box_check.exe compares where each platform's text engine put its pixels and in which colours.
# usage: same_frames.sh NATIVE_RENDER WINE_RUN WINE_PREFIX WINDOWS_RENDER TEXT_BOX_CHECK BUILD_DIR
set -eu
native=$1 wine_run=$2 prefix=$3 windows=$4 check=$5 build=$6
out="$build/same-frames"
rm -rf "$out"
mkdir -p "$out"
skin="$build/"
avatars="$build/samples/avatars"
avatar="$avatars/$(ls "$avatars" | sed -n 1p)"

render_both() {  # NAME TEXT
  mkdir -p "$out/linux/$1" "$out/windows/$1"
  "$native" --skin "$skin" --frames "$out/linux/$1" "$2" >/dev/null
  "$wine_run" "$prefix" "$windows" --skin "$skin" --frames "$out/windows/$1" "$2" >/dev/null
}

failed=0
# NAME KIND VARIANT KEY2 KEY3
for effect in "balloon 1000020 1 1 1" "car1 1000019 1 2 1" "car2 1000019 2 2 2" "car3 1000019 3 2 3" \
              "castle 1000015 1 3 1" "fireworks 1000018 1 4 1" "plane 1000016 1 5 1" "steamship 1000017 1 6 1" \
              "hearts 1000101 1 7 1"; do
  set -- $effect
  render_both "$1" "$2;;;$avatar;;$3;1;$4;$5"
  count=$(ls "$out/linux/$1" | wc -l)
  if [ "$count" -lt 10 ]; then
    echo "$1: only $count Linux frames" >&2
    failed=1
  elif diff -r "$out/linux/$1" "$out/windows/$1" >/dev/null; then
    echo "$1: $count frames, identical"
  else
    echo "$1: frames differ:" >&2
    diff -rq "$out/linux/$1" "$out/windows/$1" | head -n 5 >&2
    failed=1
  fi
done

render_both text "1000020;Viewer01 小明;送出了一束气球;$avatar;;1;1;1;1"
"$wine_run" "$prefix" "$check" "$out/linux/balloon" "$out/linux/text" "$out/windows/balloon" "$out/windows/text" ||
  failed=1
exit $failed
