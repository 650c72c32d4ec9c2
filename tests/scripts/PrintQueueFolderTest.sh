#!/usr/bin/env bash
# The run's private print queue (scripts/print-queue.sh, as scripts/run.sh
# starts it) from a checkout in a folder named "depot #1 %41" under a folder
# of Chinese name: a waybill printed to it comes out under the checkout's
# build/run/printed/ as a PDF whose text is the waybill's.  Only the queue's
# script is copied: the queue needs nothing built.  The waybill is a sheet the
# office suite makes into a PDF, as the program's prints are.  The queue's
# processes end with the test and leave nothing behind.
#
#   PrintQueueFolderTest.sh <source folder> <office suite program folder>
set -u
source_root=$1
office=$2
out=$(mktemp -d)
chmod 755 "$out"
checkout="$out/仓库/depot #1 %41"
run="$checkout/build/run"
mkdir -p "$checkout/scripts"
cp "$source_root/scripts/print-queue.sh" "$checkout/scripts/"

source "$checkout/scripts/print-queue.sh"
trap 'stop_print_queue; rm -rf "$out"' EXIT
trap 'exit 1' HUP INT TERM

# Every wait below looks at its condition until it holds or this many
# seconds have passed: room for a loaded machine, reached only by a hang.
limit=90
wait_until() {
  local since=$SECONDS
  until eval "$1"; do
    (( SECONDS - since < limit )) || return 1
    sleep 0.02
  done
}

# The waybill, made while the queue starts.
start_print_queue "$run" >"$out/queue.log" 2>&1
printf '%s\n' '单号,No. BR54000001' '收件人,王小红' '地址,350 Fifth Avenue' '城市,New York' '目的地,美国' \
  '件数,2' '重量,7.250kg' >"$out/waybill.csv"
"$office/soffice" -env:UserInstallation="file://$out/office-profile" --headless --infilter="CSV:44,34,76" \
  --convert-to pdf --outdir "$out" "$out/waybill.csv" >"$out/office.log" 2>&1
if [ ! -s "$out/waybill.pdf" ]; then
  echo "the office suite made no waybill:"
  cat "$out/office.log"
  exit 1
fi
# The text of a PDF, its blanks and line ends made one blank each.
text_of() { pdftotext -layout -enc UTF-8 "$1" - | tr -s ' \n\f' ' '; }
sent=$(text_of "$out/waybill.pdf")
for line in '单号 No. BR54000001' '收件人 王小红' '城市 New York' '重量 7.250kg'; do
  if [[ "$sent" != *"$line"* ]]; then
    echo "the waybill made by the office suite does not read \"$line\": $sent"
    exit 1
  fi
done

if ! wait_until 'grep -q "prints go as PDF files\|did not start" "$out/queue.log"' ||
   ! grep -q "prints go as PDF files" "$out/queue.log"; then
  echo "the queue did not start:"
  cat "$out/queue.log"
  exit 1
fi
if ! lp "$out/waybill.pdf" >"$out/lp.log" 2>&1; then
  echo "the queue took no print:"
  cat "$out/lp.log" "$out/queue.log"
  exit 1
fi
# A PDF is whole once it ends with its end mark.
whole_pdf() {
  local f
  for f in "$run"/printed/*.pdf; do
    [ -f "$f" ] && tail -c 64 "$f" | grep -q '%%EOF' && printed=$f && return 0
  done
  return 1
}
printed=
if ! wait_until whole_pdf; then
  echo "nothing was printed to $run/printed/:"
  ls -la "$run/printed/" 2>&1
  cat "$out/queue.log"
  exit 1
fi
got=$(text_of "$printed")
if [ "$got" != "$sent" ]; then
  echo "the printed PDF reads \"$got\" where the waybill reads \"$sent\""
  exit 1
fi
echo "printed from $checkout: $printed"

# Ended, the queue leaves the PDF and removes its own folder.
folder=$print_queue_folder
stop_print_queue
if [ -z "$folder" ] || [ -e "$folder" ] || [ ! -f "$printed" ]; then
  echo "after the queue ended: its folder \"$folder\" is still there or the PDF is gone"
  exit 1
fi
