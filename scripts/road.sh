#!/usr/bin/env bash
# Runs the road of parcels through the depot (tests/road, the program
# road_tests) against a real X server instead of Qt's offscreen platform: a
# virtual one (Xvfb) on a display number it picks free itself, started for
# this run and ended with it.  The screenshots and their page land in
# build/screenshots/road/ (index.html) as with the offscreen run.
#
#   bash scripts/road.sh [build folder]     # default: build
#
# To watch the road on a real display instead, run the program itself there:
#   QT_QPA_PLATFORM=xcb DISPLAY=:0 build/tests/road/road_tests
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/${1:-build}"
program="$build/tests/road/road_tests"

if [ ! -x "$program" ]; then
  [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" -j "$(nproc)" --target road_tests brantle-server brantle-place-samples
fi

cd "$build/tests/road"
status=0
bash "$root/scripts/under-xvfb.sh" "$program" "${@:2}" || status=$?
echo "The road's screenshots: $build/screenshots/road/index.html"
exit "$status"
