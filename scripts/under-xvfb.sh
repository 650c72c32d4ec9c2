#!/usr/bin/env bash
# Runs a program against a real X server instead of Qt's offscreen platform:
# a virtual one (Xvfb) on a display number it picks free itself, started for
# this run and ended with it.  The program's exit status is the script's.
#
#   bash scripts/under-xvfb.sh program [arguments...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 program [arguments...]" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brantle-xvfb-XXXXXX")
xvfb=
stop_all() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# Xvfb names the display it took on the descriptor given (-displayfd); the
# kernel ends it if this script dies without its trap (--pdeathsig).
exec 3>"$work/display"
setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
  -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
# Waits for the display's name; the limit only catches an Xvfb that hangs.
display=
started=$SECONDS
while (( SECONDS - started < 90 )); do
  display=$(head -n 1 "$work/display" 2>/dev/null || true)
  [ -n "$display" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.02
done
if [ -z "$display" ]; then
  echo "Xvfb named no display; see its log:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

echo "== under Xvfb on display :$display: $1"
status=0
QT_QPA_PLATFORM=xcb DISPLAY=":$display" "$@" || status=$?
exit "$status"
