#!/usr/bin/env bash
# CPU of the real program on a display, as a share of one core, per process
# and per thread, read from /proc: QY310 and TQ30 side by side, each
# replaying a generated recording of 4 split-beam channels x 10,000 samples
# at 20 pings a second (the Operation dialog's interval 0.05 s, stored as
# the dialog stores it), under Xvfb at 1920x1050 with the main window
# maximised; then the idle program (no recording, no transceiver, no line).
# Each run has a settings folder of its own (HOME, XDG folders, registry
# hives and the single-instance socket in a temporary folder), so the
# operator's settings are neither read nor touched, and a program already
# running elsewhere is not handed the file.
#
#   bench/program/ui_cpu.sh [-B build-dir]... [-r rounds] [-w warm-up s] [-s measured s]
#
# Defaults: build/, 3 rounds, 5 s warm-up, 15 s measured. Several -B run
# their programs side by side, round by round (before and after a change,
# under the same load). Figures are the min/median/max over the rounds; one
# clock tick (10 ms) over 15 s is 0.07 %. Threads are listed by their names
# (/proc/<pid>/task/*/comm); the main thread, the user-interface thread, is
# listed as "UI", threads the program did not name as "(unnamed)".
set -euo pipefail
cd "$(dirname "$0")/../.."

builds=()
rounds=3
warmup=5
seconds=15
while getopts "B:r:w:s:" opt; do
    case $opt in
    B) builds+=("$OPTARG") ;;
    r) rounds=$OPTARG ;;
    w) warmup=$OPTARG ;;
    s) seconds=$OPTARG ;;
    *) sed -n '13,20p' "$0" >&2; exit 2 ;;
    esac
done
[ ${#builds[@]} -gt 0 ] || builds=(build)

for tool in Xvfb awk; do
    command -v "$tool" >/dev/null || { echo "ui_cpu: $tool is needed (scripts/setup-debian.sh installs it)" >&2; exit 2; }
done
for build in "${builds[@]}"; do
    cmake --build "$build" --target ostrival zvrecgen zvreg >/dev/null
done
recgen=${builds[0]}/sim/recgen/zvrecgen
zvreg=${builds[0]}/platform/regtool/zvreg
hz=$(getconf CLK_TCK)

work=$(mktemp -d "${TMPDIR:-/tmp}/ui_cpu.XXXXXX")
xvfb_pid=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Long enough for start-up, warm-up and the measured time without the
# replay's loop back to the top (which it would survive, at a small cost).
pings=$(((warmup + seconds + 10) * 20))
"$recgen" channels=38,70,120,200 samples=10000 interval=0.05 pings=$pings out="$work/survey.raw" >/dev/null

exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1920x1050x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "ui_cpu: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
display=:$(head -n1 "$work/display")

# One line a thread: tid, CPU ticks (user + system), name.
snapshot() {
    local t stat rest comm
    for t in /proc/"$1"/task/*; do
        stat=$(cat "$t/stat" 2>/dev/null) || continue
        comm=$(cat "$t/comm" 2>/dev/null) || continue
        rest=${stat##*) }
        read -r -a f <<<"$rest"
        printf '%s\t%s\t%s\n' "${t##*/}" $((f[11] + f[12])) "$comm"
    done
}

# The whole process's ticks, threads that have ended included.
process_ticks() {
    local stat rest
    stat=$(cat /proc/"$1"/stat)
    rest=${stat##*) }
    read -r -a f <<<"$rest"
    echo $((f[11] + f[12]))
}

now_ns() { date +%s%N; }

# run BUILD MODEL KIND ROUND: starts the program, measures, stops it; appends
# "KIND MODEL BUILD ROUND NAME PERCENT THREADS" lines to the results.
run() {
    local build=$1 model=$2 kind=$3 round=$4
    local home
    home=$(mktemp -d "$work/home.XXXXXX")
    mkdir -p "$home/config" "$home/data" "$home/cache" "$home/run" "$home/machine"
    chmod 700 "$home/run"
    local env=(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
        XDG_RUNTIME_DIR="$home/run" ZELVAR_MACHINE_HIVE="$home/machine/machine.db" DISPLAY="$display"
        TMPDIR="$home/run" ZELVAR_INSTANCE_SOCKET="$home/run/instance")
    # The main window maximised, as it is on a ship's screen: 1920x1050.
    env "${env[@]}" "$zvreg" set "HKCU\\Software\\Zelvar\\EchoSounder\\$model\\1.0\\Debug" \
        SuspendMaximize REG_DWORD 0 >/dev/null
    local arguments=()
    if [ "$kind" = replay ]; then
        # What the Operation dialog's OK stores for a replay paced at 0.05 s.
        local key="HKCU\\Software\\Zelvar\\EchoSounder\\$model\\1.0\\OperationControl\\Replay"
        env "${env[@]}" "$zvreg" set "$key" enumSpeed REG_DWORD 2 >/dev/null
        env "${env[@]}" "$zvreg" set "$key" PingInterval REG_SZ 0.050000 >/dev/null
        arguments=("$work/survey.raw")
    fi
    env "${env[@]}" "$build/program/$model" "${arguments[@]}" >"$home/program.log" 2>&1 &
    program_pid=$!
    sleep "$warmup"
    if ! kill -0 "$program_pid" 2>/dev/null; then
        echo "ui_cpu: $build/program/$model ($kind) ended during the warm-up:" >&2
        cat "$home/program.log" >&2
        exit 1
    fi
    local t0 t1 p0 p1
    snapshot "$program_pid" >"$home/before"
    p0=$(process_ticks "$program_pid")
    t0=$(now_ns)
    sleep "$seconds"
    snapshot "$program_pid" >"$home/after"
    p1=$(process_ticks "$program_pid")
    t1=$(now_ns)
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    local pid=$program_pid
    program_pid=
    local head
    head=$(printf '%s\t%s\t%s\t%s' "$kind" "$model" "$build" "$round")
    awk -F'\t' -v head="$head" -v model="$model" -v pid="$pid" -v hz="$hz" \
        -v ns=$((t1 - t0)) -v p=$((p1 - p0)) '
        FNR == NR { before[$1] = $2; next }
        {
            name = ($1 == pid) ? "UI" : ($3 == model ? "(unnamed)" : $3)
            ticks[name] += $2 - ($1 in before ? before[$1] : 0)
            count[name]++
        }
        END {
            scale = 100 * 1e9 / (hz * ns)
            printf "%s\t%s\t%.2f\t1\n", head, "process", p * scale
            for (n in ticks)
                printf "%s\t%s\t%.2f\t%d\n", head, n, ticks[n] * scale, count[n]
        }' "$home/before" "$home/after" >>"$work/results"
    printf '%-6s %-5s %-20s round %s: %s %% of a core\n' "$kind" "$model" "$build" "$round" \
        "$(awk -F'\t' -v k="$kind" -v m="$model" -v b="$build" -v r="$round" \
            '$1==k && $2==m && $3==b && $4==r && $5=="process" {print $6}' "$work/results")"
    rm -rf "$home"
}

echo "ui_cpu: $(nproc) cores, load average at start $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ui_cpu: Xvfb $display 1920x1050, ${warmup} s warm-up, ${seconds} s measured, $rounds rounds"
: >"$work/results"
for kind in replay idle; do
    for round in $(seq "$rounds"); do
        for model in QY310 TQ30; do
            for build in "${builds[@]}"; do
                run "$build" "$model" "$kind" "$round"
            done
        done
    done
done
echo "ui_cpu: load average at end $(cut -d' ' -f1-3 /proc/loadavg)"

# min/median/max over the rounds, per kind, model, build and name; a thread
# missing in a round counts 0 there. Sorted by the median, the process first.
echo
echo "share of one core, % (min / median / max of $rounds rounds; (n): threads of that name)"
awk -F'\t' -v rounds="$rounds" '
    { key = $1 "\t" $2 "\t" $3 "\t" $5; v[key, $4] = $6; keys[key] = 1; if ($7 > n[key]) n[key] = $7 }
    END {
        for (key in keys) {
            m = 0
            for (r = 1; r <= rounds; ++r) a[++m] = ((key, r) in v) ? v[key, r] : 0
            for (i = 2; i <= m; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            median = (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
            split(key, k, "\t")
            order = (k[4] == "process") ? 1e9 : median
            printf "%s\t%s\t%s\t%012.4f\t%-16s %6.2f / %6.2f / %6.2f  (%d)\n", k[1], k[2], k[3], order, k[4], a[1], median, a[m], n[key]
        }
    }' "$work/results" | sort -t$'\t' -k1,1r -k2,2 -k3,3 -k4,4r | awk -F'\t' '
    { head = $1 " " $2 " " $3; if (head != last) { print head; last = head } print "  " $5 }'
