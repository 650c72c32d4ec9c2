#!/usr/bin/env bash
# scripts/run.sh with nothing to build hands over to the client: the script
# says "Stand-in server on ..." as it starts the client.  The time it takes
# is written out; the limit only catches a run that hangs (the hand-over
# takes about a second on a quiet machine), so that a busy machine cannot
# fail it.  How fast the client itself comes up is measured by
# bench/app/startup_bench, beside a bare Qt window.  Then, on a machine
# without a print queue, the run's private queue is the default one and
# what it prints lands under build/run/printed/.  The client runs offscreen;
# the run's processes (stand-in, client, private print scheduler) end with
# the test.
#
#   RunScriptStartTest.sh <source folder> <build folder>
set -u
root=$1
build=$2
if [ "$(cd "$build" && pwd)" != "$(cd "$root" && pwd)/build" ]; then
  echo "scripts/run.sh runs $root/build; this build is $build"
  exit 77
fi
out=$(mktemp -d)
pid=
stop_run() {
  [ -n "$pid" ] || return 0
  kill -- -"$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
}
trap 'stop_run; rm -rf "$out"' EXIT

# Every wait below looks at its condition until it holds or this many
# seconds have passed: room for a loaded machine, reached only by a hang.
limit=90

# True once the file holds the text; false when `limit` seconds have passed
# since `since` (the shell's SECONDS) or the run has ended.
wait_for_text() {
  local text=$1 file=$2 since=$3
  until grep -q "$text" "$file" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || return 1
    (( SECONDS - since < limit )) || return 1
    sleep 0.02
  done
}

start=$(date +%s%N)
started=$SECONDS
QT_QPA_PLATFORM=offscreen setsid bash "$root/scripts/run.sh" >"$out/run.log" 2>&1 </dev/null &
pid=$!
if ! wait_for_text 'Stand-in server on' "$out/run.log" "$started"; then
  echo "the run did not start the client within $limit s; it said:"
  cat "$out/run.log"
  exit 1
fi
echo "the run started the client after $(( ($(date +%s%N) - start) / 1000000 )) ms"

# A machine without a print queue: the run has its own PDF queue, the
# default one, and what it prints lands under build/run/printed/.
if lpstat -e 2>/dev/null | grep -q .; then
  echo "this machine has print queues; the private queue is not needed"
  exit 0
fi
wait_for_text "at CUPS_SERVER=" "$out/run.log" "$SECONDS"
CUPS_SERVER=$(sed -n 's/.*at CUPS_SERVER=\(.*\) while the run lasts.*/\1/p' "$out/run.log")
export CUPS_SERVER
default=$(lpstat -d 2>&1)
if [ "$default" != "system default destination: BrantlePdf" ]; then
  echo "no private default queue: $default"
  cat "$out/run.log"
  exit 1
fi
printed="$root/build/run/printed"
before=$(ls "$printed"/*.pdf 2>/dev/null | wc -l)
printf 'Brantle private queue\n' >"$out/page.txt"
lp "$out/page.txt" >/dev/null || exit 1
asked=$SECONDS
while (( SECONDS - asked < limit )); do
  [ "$(ls "$printed"/*.pdf 2>/dev/null | wc -l)" -gt "$before" ] && exit 0
  sleep 0.02
done
echo "nothing arrived in $printed"
cat "$root/build/run/print-queue.log" 2>/dev/null
exit 1
