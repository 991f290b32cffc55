#!/usr/bin/env bash
# A print server of your own, for trying printing without touching the
# machine's print settings: its configuration, spool and jobs stay in one
# folder, it listens on a Unix socket there, and its one queue, the default
# destination, writes each job as it arrives (the program's PDF) into the
# folder's jobs/.
#
#   eval "$(scripts/print-server.sh start FOLDER)"   starts it; the eval sets
#                                                   CUPS_SERVER for this shell
#   scripts/print-server.sh stop FOLDER              ends it
set -euo pipefail
usage() { echo "usage: $0 start|stop FOLDER" >&2; exit 2; }
[ $# -eq 2 ] || usage
root=$(mkdir -p "$2" && cd "$2" && pwd)
pidfile=$root/cupsd.pid
case $1 in
stop)
  if [ -f "$pidfile" ]; then
    kill "$(cat "$pidfile")" 2>/dev/null || true
    rm -f "$pidfile"
  fi
  exit 0
  ;;
start) ;;
*) usage ;;
esac
for dir in conf spool tmp cache state log serverbin/backend jobs home; do
  mkdir -p "$root/$dir"
done
for dir in daemon notifier; do
  ln -sfn "/usr/lib/cups/$dir" "$root/serverbin/$dir"
done
# Asked without arguments the backend names its device; a job's file (or
# its standard input) goes to the folder of the device URI.
cat > "$root/serverbin/backend/zvfile" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct zvfile "Unknown" "Jobs to files"'; exit 0; fi
out="${DEVICE_URI#zvfile:}"
if [ -n "$6" ]; then cat "$6" > "$out/job-$1.pdf"; else cat > "$out/job-$1.pdf"; fi
BACKEND
chmod 700 "$root/serverbin/backend/zvfile"
socket=$root/cups.sock
cat > "$root/conf/cups-files.conf" <<CONF
ServerRoot $root/conf
RequestRoot $root/spool
TempDir $root/tmp
CacheDir $root/cache
StateDir $root/state
ServerBin $root/serverbin
DataDir /usr/share/cups
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
FileDevice No
Sandboxing Relaxed
CONF
cat > "$root/conf/cupsd.conf" <<CONF
Listen $socket
LogLevel info
DefaultAuthType None
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
CONF
export CUPS_SERVER=$socket
/usr/sbin/cupsd -f -c "$root/conf/cupsd.conf" -s "$root/conf/cups-files.conf" </dev/null >"$root/log/cupsd.out" 2>&1 &
echo $! > "$pidfile"
# Up when it answers; 20 s at most.
for _ in $(seq 200); do
  lpstat -r 2>/dev/null | grep -q "is running" && break
  sleep 0.1
done
if ! lpstat -r 2>/dev/null | grep -q "is running"; then
  echo "print-server.sh: the print server did not start (see $root/log)" >&2
  exit 1
fi
# (lpadmin warns that raw queues are deprecated: its words go to the log.)
if ! { lpadmin -p ZVPDF -E -v "zvfile:$root/jobs" -m raw && lpadmin -d ZVPDF; } >"$root/log/lpadmin.out" 2>&1; then
  cat "$root/log/lpadmin.out" >&2
  exit 1
fi
echo "export CUPS_SERVER=$socket"
