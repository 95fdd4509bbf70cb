#!/bin/sh
# A private X display for the Windows tests that need a window system. wine draws its windows on an
# Xvfb of this run's own, under xcompmgr (wine blends layered windows only under a compositing
# manager), over a "desktop" window showing a checkerboard of 2-pixel squares in two colours (what
# shows through a transparent or translucent window is easy to tell). These tests use a wine prefix of
# their own: a prefix's wineserver and its desktop process keep the display they were started with.
# usage: wine_display.sh start DIR WINE_RUN starts it all; DIR/display names the display
#        wine_display.sh stop DIR           stops it all (also what an interrupted run left)
#        wine_display.sh run DIR WINE_RUN PROGRAM [ARGS...]   runs PROGRAM under wine on that display
set -eu
cmd=$1 dir=$2
shift 2

stop_pid() {  # NAME: the process this script started and recorded in DIR/NAME.pid
  [ -f "$dir/$1.pid" ] || return 0
  pid=$(cat "$dir/$1.pid")
  rm -f "$dir/$1.pid"
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

case $cmd in
start)
  wine_run=$1
  sh "$0" stop "$dir"
  mkdir -p "$dir"
  : >"$dir/display.number"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display.number" </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  for _ in $(seq 150); do [ -s "$dir/display.number" ] && break; sleep 0.1; done
  if [ ! -s "$dir/display.number" ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$(cat "$dir/display.number")"

  convert -size 4x4 xc:'#2850c8' -fill '#e6c83c' -draw 'rectangle 0,0 1,1' -draw 'rectangle 2,2 3,3' \
    "$dir/tile.png"
  convert -size 1920x1080 tile:"$dir/tile.png" -type TrueColor "$dir/desktop.png"
  display -geometry +0+0 -borderwidth 0 "$dir/desktop.png" </dev/null >"$dir/desktop.log" 2>&1 &
  echo $! >"$dir/desktop.pid"
  xcompmgr </dev/null >"$dir/xcompmgr.log" 2>&1 &
  echo $! >"$dir/xcompmgr.pid"
  # Up when the desktop window is mapped and the compositor has made its selection window.
  for _ in $(seq 150); do
    tree=$(xwininfo -root -tree 2>/dev/null || true)
    if echo "$tree" | grep -q '1920x1080+0+0' && echo "$tree" | grep -q '"xcompmgr"'; then
      echo "$DISPLAY" >"$dir/display"
      # The prefix's session (wineserver, its services, the desktop process) starts here with no
      # test's output to hold open, so a test ends when its program does. wine-run keeps it 30 s
      # after the last program; the tests follow each other closer than that.
      "$wine_run" "$dir/prefix" cmd /c exit 0 </dev/null >/dev/null 2>&1
      echo "wine display $DISPLAY: Xvfb, xcompmgr, the desktop and the wine session are up"
      exit 0
    fi
    sleep 0.1
  done
  echo "the desktop window or xcompmgr did not come up" >&2
  cat "$dir/desktop.log" "$dir/xcompmgr.log" >&2
  exit 1
  ;;
stop)
  [ -d "$dir" ] || exit 0
  rm -f "$dir/display"
  if [ -d "$dir/prefix" ]; then WINEPREFIX="$dir/prefix" wineserver -k 2>/dev/null || true; fi
  stop_pid desktop
  stop_pid xcompmgr
  stop_pid xvfb
  ;;
run)
  wine_run=$1
  shift
  if [ -f "$dir/display" ]; then
    DISPLAY=$(cat "$dir/display")
    export DISPLAY
  else
    unset DISPLAY
  fi
  exec "$wine_run" "$dir/prefix" "$@"
  ;;
*)
  echo "usage: wine_display.sh start|stop|run DIR ..." >&2
  exit 2
  ;;
esac
