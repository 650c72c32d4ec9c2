#!/usr/bin/env bash
# Sets up, builds and starts the program: the local stand-in server with its
# sample data on 127.0.0.1, then the client against it.  The client's
# program folder is build/run/ (configuration ZizTolvane.ini, language file,
# local stores); the stand-in's database is build/run/brantle-local.db.
# The stand-in stops when the client ends.  Only the programs the run starts
# are built, and CMake configures the build folder only when it has none (the
# build itself reconfigures when a CMake file changed).
#
# On a machine without a print queue the run gets a PDF queue of its own
# (scripts/print-queue.sh): a private CUPS scheduler (it needs root, as this
# command does) whose one cups-pdf queue writes every label, waybill and
# invoice as a PDF into build/run/printed/, from a checkout at any path; its
# own files live in a folder under /tmp made for the run and removed after
# it, and what it says goes to build/run/print-queue.log.  With the
# machine's own queues the program uses those.
#
#   BRANTLE_LANG=00 bash scripts/run.sh   # Chinese texts (default 01: English)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
[ -f build/build.ninja ] || cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target brantle brantle-server brantle-place-samples

run="$root/build/run"
mkdir -p "$run"
lang=${BRANTLE_LANG:-01}

source "$root/scripts/print-queue.sh"
stop_all=()
stop_everything() {
  for pid in "${stop_all[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  stop_print_queue
}
trap stop_everything EXIT

# The stand-in picks a free port and names it on its first line; it starts
# while the program folder is made ready.
"$root/build/localserver/brantle-server" --port 0 --db "$run/brantle-local.db" \
  >"$run/server.log" 2>&1 &
server=$!
stop_all+=("$server")

# The result sounds of the scanning desks live beside the program.
cp -u "$root"/devices/sounds/result/*.wav "$run/"
# The sample place dictionary (DATA_SYS) and address library, written again
# when the tool that writes them is newer; the same tool adds the sample
# input records (DATA/recinput.dat) that the scan station finds and writes
# the sample Japan postcode book (addr_jp.dat) when there is none.
if [ ! "$run/city.dat" -nt "$root/build/app/brantle-place-samples" ] ||
   [ ! "$run/DATA_SYS/brantle7_0.dat" -nt "$root/build/app/brantle-place-samples" ] ||
   [ ! -f "$run/DATA/recinput.dat" ] || [ ! -f "$run/addr_jp.dat" ]; then
  "$root/build/app/brantle-place-samples" "$run"
fi
# Page 0's Excel import: the sample format list, its column mapping and a
# sample workbook (GBK texts as the program reads them); an operator's own
# files of those names are kept.
cp -n "$root"/app/samples/input_set.txt "$root"/app/samples/sample_columns.txt \
  "$root"/app/samples/sample_import.xls "$run/"

# A private print queue when the machine has none; the scheduler starts and
# the queue is added while the client starts.
if ! lpstat -e 2>/dev/null | grep -q .; then
  start_print_queue "$run"
fi

# The stand-in builds its sample database before it listens; on a busy
# machine that can take a while, so the limit only catches one that hangs (a
# stand-in that fails ends the wait at once).
port=
deadline=$((SECONDS + 180))
while [ "$SECONDS" -lt "$deadline" ]; do
  port=$(sed -n 's/^brantle-server listening on .* port \([0-9][0-9]*\).*/\1/p' "$run/server.log" | head -n 1)
  [ -n "$port" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "The stand-in server did not start:" >&2
    cat "$run/server.log" >&2
    exit 1
  fi
  sleep 0.02
done
if [ -z "$port" ]; then
  echo "The stand-in server did not say its port; see $run/server.log" >&2
  exit 1
fi

# The configuration file is GBK text between its two markers.
{
  printf '%s\r\n' "$(printf '<配置开始>' | iconv -f UTF-8 -t GBK)"
  printf 'HOST=127.0.0.1\r\nPORT=%s\r\nAPI=/brantle/api\r\nLAN=%s\r\nWCID=PC-LOCAL\r\n' "$port" "$lang"
  printf '%s\r\n' "$(printf '<配置结束>' | iconv -f UTF-8 -t GBK)"
} >"$run/ZizTolvane.ini"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: set DISPLAY (or QT_QPA_PLATFORM=offscreen to run without one)." >&2
fi
echo "Stand-in server on 127.0.0.1:$port; log in as admin / admin123."
"$root/build/app/brantle" --program-folder "$run" "$@"
