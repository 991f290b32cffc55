#!/usr/bin/env bash
# Runs the README's walkthroughs ("First steps") as a newcomer does them,
# headless: the program under Xvfb, in a network namespace of its own where
# only loopback exists (unshare -rn, lo up, broadcasts routed to it), each
# walkthrough with a home, hives and data folder of its own. The commands
# are the README's; the clicks in the program are made by the agent
# plug-in (scripts/walkthrough/agent/), which the program loads only here.
# Each walkthrough checks what the operator would see: the demo's pings
# replayed unchanged and the products of a replay that saves data, the
# unit installed from the dialog pinging, the recording's files written
# and not empty with the bottom at the simulator's depth, a printed page
# arriving as a PDF, TOTAL's title and menus, a serial sensor's position
# in the status bar and the recording, the calibration component started
# by "Calibration..." and given parameters and targets. A failed
# walkthrough says why and the script exits non-zero.
#
# Usage: scripts/walkthrough.sh [build-dir]   (default build/)
#   A build folder that exists keeps the options it was configured with;
#   only the program, the demo and the tools the walkthroughs use are built.
#   ZELVAR_WALKTHROUGH_ONLY="walk_unit walk_print" runs only those;
#   ZELVAR_WALKTHROUGH_TIMEOUT (default 60) is the longest wait, in seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
# Every wait has a time-out: nothing here waits for ever.
timeout_s=${ZELVAR_WALKTHROUGH_TIMEOUT:-60}

# --- helpers -------------------------------------------------------------

# wait_for SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
wait_for() {
  local limit=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$limit" ] || return 1
    sleep 0.2
  done
}

# --- inside: the namespace and the display stand ---------------------------

inside() {
  local build=$1 work=$2
  local zvreg=$build/platform/regtool/zvreg
  local program=$build/program
  local demo=$build/sim/recgen/demo.raw
  local failures=0 passed=0
  pids=()

  # A home, hives and data folder of the walkthrough's own, and no serial
  # port of this machine opened: COM names map to files that do not exist
  # unless a walkthrough maps one.
  fresh_home() {
    local home=$work/$1
    rm -rf "$home"
    mkdir -p "$home/runtime" "$home/tmp"
    chmod 700 "$home/runtime"
    export TMPDIR=$home/tmp HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/runtime
    export ZELVAR_MACHINE_HIVE=$home/machine.db ZELVAR_EVENTLOG_FILE=$home/events.log
    for n in $(seq 1 16); do export "ZELVAR_COM$n=$home/no-COM$n"; done
    unset ZELVAR_ADAPTERS
    data=$XDG_DATA_HOME/zelvar
    # The walkthroughs' hands in every program started (scripts/walkthrough/agent).
    mkdir -p "$home/agent"
    export QT_PLUGIN_PATH=$build/scripts/walkthrough/plugins QT_QPA_GENERIC_PLUGINS=zvwalkagent:$home/agent
  }
  # agent COMMAND...: what the operator does in the program, carried out by
  # the agent plug-in; asked again until it answers "ok" (the window it
  # acts on may not be open yet), for $timeout_s at most. A menu item that
  # is greyed when its menu drops down fails the walkthrough at once: the
  # operator's click on it would do nothing.
  agent() {
    local limit=$(($(date +%s) + timeout_s)) reply=""
    while :; do
      rm -f "$HOME/agent/reply"
      echo "$*" > "$HOME/agent/command.new"
      mv "$HOME/agent/command.new" "$HOME/agent/command"
      wait_for 10 test -f "$HOME/agent/reply" && reply=$(cat "$HOME/agent/reply")
      [[ $reply == ok* ]] && { agent_reply=$reply; return 0; }
      [[ $reply == greyed* ]] && fail "the step \"$*\" names a greyed item"
      [ "$(date +%s)" -lt "$limit" ] || fail "the program did not do \"$*\": ${reply:-no answer}"
      sleep 0.2
    done
  }
  # start NAME COMMAND...: runs it in the background, its output in NAME.log.
  start() {
    local name=$1
    shift
    "$@" > "$HOME/$name.log" 2>&1 &
    pids+=($!)
    eval "pid_$name=$!"
  }
  # Ends what the walkthrough started and left running, newest first.
  stop_all() {
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
      pid=${pids[$i]}
      kill -0 "$pid" 2>/dev/null || continue
      kill -TERM "$pid" 2>/dev/null || true
      wait_for 20 bash -c "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    done
    pids=()
  }
  # The program closes on SIGTERM as "Exit" does, and must end with 0.
  close_program() {
    # shellcheck disable=SC2154 # set by start
    local pid=$pid_program rc=0
    kill -TERM "$pid"
    wait_for 30 bash -c "! kill -0 $pid 2>/dev/null" || fail "the program did not close within 30 s of SIGTERM"
    wait "$pid" || rc=$?
    [ "$rc" -eq 0 ] || fail "the program ended with $rc"
  }
  # started NAME TITLE: the program started under NAME shows its window
  # with TITLE in its title and listens for a second start, which it does,
  # its signals taken over, before anything of its start-up can open a box:
  # a SIGTERM from then on closes it as "Exit" does once its start has ended
  # (or, while a box of its start-up is open, ends it without saving).
  started() {
    agent window "$2"
    wait_for "$timeout_s" test -S "$TMPDIR/zelvar-$1-$(id -u)" || fail "$1 does not listen for a second start"
  }
  # run_walkthrough NAME FUNCTION: one walkthrough, whatever it leaves
  # running ended afterwards.
  run_walkthrough() {
    local name=$1 fn=$2 rc=0
    # ZELVAR_WALKTHROUGH_ONLY="walk_unit walk_print" runs only those.
    if [ -n "${ZELVAR_WALKTHROUGH_ONLY:-}" ] && [[ " $ZELVAR_WALKTHROUGH_ONLY " != *" $fn "* ]]; then
      return 0
    fi
    echo "walkthrough: $name"
    fresh_home "$fn"
    # A subshell of its own, with what it started ended when it ends.
    set +e
    (
      set -e
      trap stop_all EXIT
      "$fn"
    )
    rc=$?
    set -e
    if [ "$rc" -eq 0 ]; then
      echo "  ok"
      passed=$((passed + 1))
    else
      echo "  FAILED (the program's output and event log are in $work/$fn)"
      for f in "$work/$fn"/program.log "$work/$fn"/events.log; do
        [ -s "$f" ] && { echo "  --- $(basename "$f"):"; tail -n 20 "$f" | sed 's/^/  /'; }
      done
      failures=$((failures + 1))
    fi
  }
  fail() {
    echo "  $*"
    return 1
  }

  # bottoms_near FILE LOW HIGH: a txt product's depth lines; those of
  # found bottoms (0.00 is a ping without one) lie between LOW and HIGH m.
  bottoms_near() {
    awk -F, -v low="$2" -v high="$3" -v name="$(basename "$1")" '
      /,[0-9]+[ \r]*$/ { d = $(NF-1) + 0; if (d == 0) next; n++; if (d < low || d > high) bad++ }
      END { printf "  %s: %d bottoms, %d outside %s to %s m\n", name, n, bad, low, high
            exit !(n >= 20 && bad == 0) }' "$1"
  }

  # 1. The first start: replay the demo, and record a part of it with its
  # side products. The raw-data output ("Raw Data..." in the Install menu)
  # sends each replayed ping to the sink, which compares it with the demo's
  # own.
  walk_demo() {
    cp "$demo" "$HOME/demo.raw"
    "$zvreg" set 'HKCU\Software\Zelvar\EchoSounder\QY310\1.0\QYTriton' OutputDatagrams REG_DWORD 1
    start sink "$build/sim/rawsink/zvrawsink" --compare="$HOME/demo.raw"
    wait_for 10 grep -q "listening" "$HOME/sink.log" || fail "the sink did not listen"
    start program "$program/QY310" "$HOME/demo.raw"
    started QY310 QY310
    wait_for "$timeout_s" bash -c "[ \$(grep -c 'equal\$' '$HOME/sink.log') -ge 20 ]" ||
      fail "fewer than 20 replayed pings reached the sink equal to the demo's"
    if grep -q "differs" "$HOME/sink.log"; then
      fail "a replayed ping differs from the demo's"
    fi
    echo "  $(grep -c 'equal$' "$HOME/sink.log") replayed pings equal to the demo's"
    # "Operation..." -> "Replay" -> "Files...": the demo, "Save Data",
    # "Open", OK. "Store..." is greyed while a replay runs: the replay that
    # saves data opens the Store dialog by itself; there "Save Text Data"
    # and "Save XTF Data", OK.
    agent menu "Operation..."
    agent check Replay
    agent click "Files..."
    agent check "Save Data"
    agent file "$HOME/demo.raw"
    agent click Open
    agent click OK
    agent window '^Store$'
    agent check "Save Text Data"
    agent check "Save XTF Data"
    agent click OK
    wait_for "$timeout_s" bash -c "[ \$(grep -c ',120 ' '$HOME/demo.txt' 2>/dev/null) -ge 40 ]" ||
      fail "no depths of the replayed demo in demo.txt"
    close_program
    [ -s "$HOME/demo.xtf" ] || fail "demo.xtf is missing or empty"
    echo "  demo.txt: $(stat -c %s "$HOME/demo.txt") bytes, demo.xtf: $(stat -c %s "$HOME/demo.xtf") bytes"
    # The demo's bottom rises and falls between 50 and 70 m.
    bottoms_near "$HOME/demo.txt" 45 75 || fail "the demo's bottom is not where the scene has it"
  }

  # The simulated HXU unit of walkthroughs 2 and 5, at 30 m.
  start_unit() {
    start hxu "$build/sim/hxu/zvhxusim" --address 127.0.0.2 --identity "HXU-H 1" --ethernet 0010F3A1B2C3 \
      --broadcast-port 12345 --depth 30
  }
  # The line's files: written, not empty, the bottom at the simulator's 30 m.
  check_line() {
    local folder=$1 f
    for f in "$folder"/L0000-*.raw "$folder"/L0000-*.txt; do
      [ -s "$f" ] || fail "$f is missing or empty"
      echo "  $(basename "$f"): $(stat -c %s "$f") bytes"
    done
    bottoms_near "$(ls "$folder"/L0000-*.txt)" 29.5 30.5 || fail "the bottom is not at the simulator's 30 m"
  }

  # 2. Install the simulated unit from the menu with the shipped
  # transceiver list ("Transceiver..." -> "Modify", the first transducer on
  # each line, OK), let it ping and record a line: "Store..." with "Save
  # Raw Data" and "Save Text Data", then two clicks on "L0000".
  walk_unit() {
    start_unit
    ZELVAR_ADAPTERS=127.0.0.1/8 start program "$program/QY310"
    started QY310 QY310
    agent menu "Transceiver..."
    agent click Modify
    agent rows 1112
    local rows=${agent_reply#ok }
    [ "$rows" -ge 2 ] || fail "the installation lists $rows lines, not the unit's two"
    for ((row = 0; row < rows; row++)); do
      agent row 1112 "$row"
      agent combo 1115 1
      echo "  line $row: ${agent_reply#ok }"
    done
    agent click OK
    # The installation asks first.
    agent label '^Do you really want to change the installation\?$'
    agent click OK
    # Pinging: a rate in the rate pane.
    agent label '^ *[1-9][0-9.]* Hz$'
    echo "  pinging at${agent_reply#ok}"
    local folder=$data/QY310/data
    agent menu "Store..."
    agent window '^Store$'
    agent check "Save Raw Data"
    agent check "Save Text Data"
    agent click OK
    agent pane L0000
    wait_for "$timeout_s" bash -c "[ \$(cat '$folder'/L0000-*.txt 2>/dev/null | grep -c ',38') -ge 20 ]" ||
      fail "fewer than 20 depths of the 38 kHz channel in the txt file"
    agent pane L0000
    # Stopped, the line number moves on.
    agent label '^ *L0001$'
    close_program
    check_line "$folder"
  }

  # 3. Print to a PDF: "Print..." in the File menu, "Print" in "Printer
  # and History": the echogram pages go to the default queue, here the
  # private print server's, whose jobs are files.
  walk_print() {
    rm -f "$work/print/jobs/"*
    start program "$program/QY310" "$demo"
    started QY310 QY310
    agent menu "Print..."
    agent window '^Printer and History$'
    agent check Print
    agent click OK
    wait_for "$timeout_s" bash -c "compgen -G '$work/print/jobs/job-*.pdf' > /dev/null" ||
      fail "no print job reached the queue"
    close_program
    local job
    job=$(ls "$work/print/jobs/"job-*.pdf | head -n 1)
    wait_for 10 bash -c "pdfinfo '$job' > /dev/null 2>&1" || fail "$job is no PDF"
    echo "  $(basename "$job"): $(pdfinfo "$job" | awk '/^Pages:/ { print $2 }') page(s)"
  }

  # 4. TOTAL through the program's generic name PELMARIS and the machine's
  # "SounderName".
  walk_total() {
    "$zvreg" set 'HKLM\Software\Zelvar\EchoSounder' SounderName REG_SZ TOTAL
    start program "$program/PELMARIS" "$demo"
    started PELMARIS "ZELVAR TOTAL"
    agent item "Lobe..."
    close_program
  }

  # 5. A serial sensor on a pseudo-terminal: ZELVAR_COM5 maps COM5 to one
  # end of a socat pair; the sensor simulator sends positions on the other.
  # The port, the sentence and the position's source are chosen in the
  # dialogs: "Navigation..." -> "RS232..." -> COM5, OK; "Advanced..." ->
  # "GGA", OK; "Serial" for the position, OK. The unit is installed and the
  # line recorded as the README's commands do it.
  walk_serial() {
    start socat socat "pty,raw,echo=0,link=$HOME/com5" "pty,raw,echo=0,link=$HOME/sensor"
    wait_for 10 test -e "$HOME/sensor" || fail "socat made no pseudo-terminals"
    export ZELVAR_COM5=$HOME/com5
    "$zvreg" import scripts/walkthrough/hxu-unit.reg
    local store='HKCU\Software\Zelvar\EchoSounder\QY310\1.0\OperationControl\Operation\Normal\Store'
    for v in SaveRawData SaveOutData Txt; do "$zvreg" set "$store" "$v" REG_DWORD 1; done
    start sensor "$build/sim/sensors/zvsensorsim" --port "$HOME/sensor" --send GGA --rate 5 --no-read
    start_unit
    ZELVAR_ADAPTERS=127.0.0.1/8 start program "$program/QY310"
    started QY310 QY310
    agent menu "Navigation..."
    agent window '^Navigation Interface$'
    agent click "RS232..."
    agent combo ctl_11003 COM5
    echo "  port: ${agent_reply#ok }"
    agent click OK
    # A port that does not open answers with "Illegal setup!" in front of
    # the dialog, which the next step then names.
    agent click "Advanced..."
    agent check GGA
    agent click OK
    agent check "Position Input, Source > Serial"
    agent click OK
    local folder=$data/QY310/data
    # The remote control's startlogging is the click on "L0000"; the
    # network input opens as the program starts, so it is sent again
    # until the recording stands.
    wait_for "$timeout_s" bash -c "
      compgen -G '$folder/L0000-*.raw' > /dev/null && exit 0
      '$build/sim/remotectl/zvremotectl' startlogging > /dev/null; sleep 1
      compgen -G '$folder/L0000-*.raw' > /dev/null" || fail "no recording after startlogging"
    wait_for "$timeout_s" bash -c "[ \$(cat '$folder'/L0000-*.txt 2>/dev/null | grep -c ',38') -ge 20 ]" ||
      fail "fewer than 20 depths of the 38 kHz channel in the txt file"
    wait_for "$timeout_s" bash -c "grep -q GPGGA '$folder'/L0000-*.txt" || fail "no position in the txt file"
    # The position pane shows the sensor's.
    agent label '^ *5957\.1234,N,01043\.5678,E$'
    "$build/sim/remotectl/zvremotectl" stoplogging > /dev/null
    close_program
    check_line "$folder"
    [ -s "$(ls "$folder"/L0000-*.out)" ] || fail "the out file is missing or empty"
    echo "  $(grep -c GPGGA "$folder"/L0000-*.txt) positions in the txt file"
  }

  # 6. The calibration component's stand-in, registered in the classes
  # hive: TQ30's "Calibration..." (a right click on an echo trace opens
  # "Echo Trace", which holds it) starts it, and it logs each call.
  walk_calibration() {
    "$build/sim/calib/zvcalibsim" --register --log "$HOME/calibration.log"
    "$zvreg" query 'HKCR\CLSID\{52CBDAD9-C338-11D3-9551-00A024A73038}\LocalServer32' > "$HOME/class.txt" ||
      fail "the component is not in the classes hive"
    grep -q zvcalibsim "$HOME/class.txt" || fail "the class does not start zvcalibsim"
    start program "$program/TQ30" "$demo"
    started TQ30 TQ30
    agent press EchoTraceView right
    agent window '^Echo Trace$'
    agent click "Calibration..."
    wait_for "$timeout_s" bash -c "[ \$(grep -c '^AddTargets' '$HOME/calibration.log' 2>/dev/null) -ge 5 ]" ||
      fail "the component got no targets"
    grep -q "^SetParameter" "$HOME/calibration.log" || fail "the component got no parameters"
    echo "  $(grep -c '^SetParameter' "$HOME/calibration.log") parameters, $(grep -c '^AddTargets' "$HOME/calibration.log") pings of targets"
    close_program
  }

  run_walkthrough "replay the demo" walk_demo
  run_walkthrough "install a simulated unit, ping it and record" walk_unit
  run_walkthrough "print to a PDF" walk_print
  run_walkthrough "start TOTAL through PELMARIS" walk_total
  run_walkthrough "attach a serial sensor" walk_serial
  run_walkthrough "register the calibration component's stand-in" walk_calibration
  echo "walkthroughs: $passed passed, $failures failed"
  [ "$failures" -eq 0 ]
}

# --- the stages ------------------------------------------------------------

case ${1:-} in
--in-display)
  inside "$2" "$3"
  exit
  ;;
--in-namespace)
  ip link set lo up
  ip route add 255.255.255.255/32 dev lo
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --in-display "$2" "$3"
  ;;
esac

build=${1:-${ZELVAR_BUILD_DIR:-build}}
bash scripts/setup-debian.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DZELVAR_BUILD_BENCH=OFF
fi
cmake --build "$build" -j"$(nproc)" --target ostrival recgen_demo zvreg zvrawsink zvhxusim zvremotectl \
  zvsensorsim zvcalibsim zvwalkagent
build=$(cd "$build" && pwd)
work=$(mktemp -d)
status=0
cleanup() {
  bash "$repo/scripts/print-server.sh" stop "$work/print" || true
  # What a failed walkthrough left stays for a look.
  if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "walkthrough.sh: the walkthroughs' folders are in $work"; fi
}
trap cleanup EXIT
# The print server listens on a socket in the file system, which the
# namespace reaches; it runs outside, where it may change to its own user
# for the jobs as it does on any machine.
eval "$(bash scripts/print-server.sh start "$work/print")"
export CUPS_SERVER
unshare -rn bash "$0" --in-namespace "$build" "$work" || status=$?
exit "$status"
