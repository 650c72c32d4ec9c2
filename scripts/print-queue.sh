# The run's private print queue, sourced by scripts/run.sh: on a machine
# without a print queue, a private CUPS scheduler (it needs root, as the run
# does) whose one cups-pdf queue, the default one, writes every print as a
# PDF file into the run folder's printed/.
#
#   start_print_queue RUN_FOLDER   # the scheduler starts and the queue is
#                                  # added in the background; CUPS_SERVER is
#                                  # exported; says when the queue is ready
#   stop_print_queue               # ends them and removes their folder
#
# The scheduler's files live in a folder of a plain name made for the run
# under /tmp, never under the run folder: CUPS reads a "#" in its
# configuration files as the start of a comment and a "%" in a log's name as
# a placeholder, and cups-pdf and ghostscript take no blank or "%" in the
# PDF folder's name, while a checkout may sit at any path.  The PDF folder
# the queue is told of is a link there to RUN_FOLDER/printed.  What the
# scheduler says goes to RUN_FOLDER/print-queue.log, which stays.

print_queue_pids=()
print_queue_folder=

start_print_queue() {
  local run=$1
  local printed="$run/printed"
  local log="$run/print-queue.log"
  mkdir -p "$printed"
  chmod 777 "$printed"
  print_queue_folder=$(mktemp -d /tmp/brantle-print-XXXXXX)
  local cups=$print_queue_folder
  # The scheduler's filters run as another user and read its spool.
  chmod 755 "$cups"
  mkdir -p "$cups"/{spool,tmp,state,cache,pdf-spool,pdf-log}
  chmod 1777 "$cups/tmp"
  ln -s "$printed" "$cups/printed"
  export CUPS_SERVER="$cups/cups.sock"
  cat >"$cups/cupsd.conf" <<CONF
Listen $cups/cups.sock
LogLevel warn
WebInterface No
Browsing Off
DefaultShared No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cat >"$cups/cups-files.conf" <<CONF
ServerRoot $cups
RequestRoot $cups/spool
TempDir $cups/tmp
StateDir $cups/state
CacheDir $cups/cache
ServerBin /usr/lib/cups
DataDir /usr/share/cups
ErrorLog stderr
AccessLog $cups/access_log
PageLog $cups/page_log
SystemGroup root
CONF
  # cups-pdf reads /etc/cups/cups-pdf.conf: in the scheduler's own mount
  # namespace the private folder stands for /etc/cups.
  printf 'Out %s\nLabel 0\nSpool %s/pdf-spool\nAnonDirName %s/pdf-spool\nLog %s/pdf-log\nGSTmp %s/tmp\n' \
    "$cups/printed" "$cups" "$cups" "$cups" "$cups" >"$cups/cups-pdf.conf"
  : >"$log"
  unshare -m sh -c "mount --make-rprivate / && mount --bind $cups /etc/cups &&
    exec /usr/sbin/cupsd -f -c $cups/cupsd.conf -s $cups/cups-files.conf" >>"$log" 2>&1 &
  print_queue_pids+=($!)
  (
    # A limit that only catches a scheduler that never comes up: a busy
    # machine may take its time.
    deadline=$((SECONDS + 120))
    while [ "$SECONDS" -lt "$deadline" ]; do
      lpstat -r 2>/dev/null | grep -q "scheduler is running" && break
      sleep 0.04
    done
    if lpadmin -p BrantlePdf -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd \
         -o pdftops-renderer-default=pdftocairo >>"$log" 2>&1 &&
       lpadmin -d BrantlePdf >>"$log" 2>&1; then
      echo "No print queue on this machine: prints go as PDF files to $printed/"
      echo "(the run's own print scheduler, at CUPS_SERVER=$CUPS_SERVER while the run lasts)."
    else
      echo "The private print queue did not start; see $log" >&2
    fi
  ) &
  print_queue_pids+=($!)
}

stop_print_queue() {
  local pid
  for pid in "${print_queue_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  print_queue_pids=()
  if [ -n "$print_queue_folder" ]; then
    rm -rf "$print_queue_folder"
    print_queue_folder=
  fi
}
