#!/usr/bin/python3
"""The figures of the README's performance section, measured now.

    /usr/bin/python3 bench/readme_figures.py [build]

Runs each benchmark the section quotes three times, times Debian's numpy
on the engine's recording as bench/engine_replay/numpy_peer.py does, runs
the real program under Xvfb with bench/program/ui_cpu.sh (three rounds),
and prints the section's two tables: what was measured side by side in the
same round, as ratios over the rounds (these hold on another machine and
under another load far better than the times do), and the absolute
figures, the slowest round of each, headed by the machine's processor,
its cores and the load average of the run, which they hold for alone.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "engine_replay"))

ROUNDS = 3


def run(binary, pattern, env=None):
    """Every benchmark matching `pattern`, by name, from one run."""
    out = subprocess.run([binary, "--benchmark_filter=" + pattern, "--benchmark_format=json"],
                         env=env, check=True, capture_output=True, text=True).stdout
    return {b["name"]: b for b in json.loads(out)["benchmarks"] if b.get("run_type", "iteration") == "iteration"}


def slowest(rounds, name, key):
    """The largest value of `key` over the rounds for the benchmark whose
    name starts with `name`."""
    values = []
    for r in rounds:
        match = [b for n, b in r.items() if n == name or n.startswith(name + "/")]
        if match:
            values.append(match[0][key])
    if not values:
        raise SystemExit("no result for %s" % name)
    return max(values)


def program_cpu(build):
    """The slowest round of ui_cpu.sh per run and name: {("replay QY310",
    "process"): share, ...}."""
    out = subprocess.run(["bash", os.path.join(HERE, "program/ui_cpu.sh"), "-B", build, "-r", str(ROUNDS)],
                         check=True, capture_output=True, text=True).stdout
    shares, run = {}, None
    for line in out.splitlines():
        head = re.match(r"^(replay|idle) +(\S+) ", line)
        if head:
            run = head.group(1) + " " + head.group(2)
            continue
        row = re.match(r"^  (.+?) +[0-9.]+ / +[0-9.]+ / +([0-9.]+)  \(", line)
        if row and run:
            shares[(run, row.group(1))] = float(row.group(2))
    return shares


def loadavg():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def processor():
    """The processor's model name, as the kernel reports it."""
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "an unnamed processor"


def value(rounds, i, name, key):
    """`key` of the benchmark `name` in round i."""
    return slowest([rounds[i]], name, key)


def span(ratios, fmt="%.1f"):
    """The range of a ratio over the rounds: "2.0 to 2.3", or one value."""
    low, high = fmt % min(ratios), fmt % max(ratios)
    return low if low == high else "%s to %s" % (low, high)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    replay_bin = os.path.join(build, "bench/engine_replay/bench_engine_replay")
    channel_bin = os.path.join(build, "bench/engine/bench_engine_channel")
    spine_bin = os.path.join(build, "bench/engine_spine/bench_engine_spine")
    datagram_bin = os.path.join(build, "bench/engine_spine/bench_engine_spine_depth_datagram")
    dispatch_bin = os.path.join(build, "bench/display/bench_display_ping_dispatch")
    for b in (replay_bin, channel_bin, spine_bin, datagram_bin, dispatch_bin):
        if not os.access(b, os.X_OK):
            raise SystemExit("%s is not built (cmake --build %s)" % (b, build))
    import numpy as np
    from numpy_peer import time_peer

    loads = [loadavg()]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "engine.raw")
        env = dict(os.environ, ZV_BENCH_ENGINE_FILE=path)
        replay, channel, spine, peers, datagram, dispatch = [], [], [], [], [], []
        for _ in range(ROUNDS):
            replay.append(run(replay_bin, "BM_EngineReplay|BM_ThreadedReplay|BM_DemoTriggerShare", env))
            channel.append(run(channel_bin, "BM_ResampleColumn/10000/800|BM_CalibrateRun"))
            spine.append(run(spine_bin, "BM_PingsWithoutPacing/1"))
            datagram.append(run(datagram_bin, "BM_PingToDepthDatagram/4"))
            dispatch.append(run(dispatch_bin, "BM_PingDocumentLoop8Echograms"))
            peers.append({"float32": time_peer(path, np.float32), "float64": time_peer(path, np.float64)})
            loads.append(loadavg())
    shares = program_cpu(build)
    loads.append(loadavg())

    bottom = slowest(replay, "BM_EngineReplay/0", "cpu_time")
    svts = slowest(replay, "BM_EngineReplay/1", "cpu_time")
    threaded = slowest(replay, "BM_ThreadedReplay", "real_time")
    trigger = slowest(replay, "BM_ThreadedReplay", "trigger_cpu_us")
    ping_data = slowest(replay, "BM_ThreadedReplay", "ping_data_cpu_us")
    demo = slowest(replay, "BM_DemoTriggerShare", "trigger_share_pct")
    column = slowest(channel, "BM_ResampleColumn/10000/800", "cpu_time") * 1000.0 / 10000
    calibration = slowest(channel, "BM_CalibrateRun", "cpu_time")
    # Pings a second: the slowest round is the fewest.
    pings = min(r[n]["pings_per_s"] for r in spine for n in r if n.startswith("BM_PingsWithoutPacing/1"))
    # numpy per channel ping, its slowest round.
    f32 = max(p["float32"] for p in peers) * 1e6
    f64 = max(p["float64"] for p in peers) * 1e6
    handoff = slowest(dispatch, "BM_PingDocumentLoop8Echograms", "p99_us")
    to_datagram = slowest(datagram, "BM_PingToDepthDatagram/4", "p99_us")
    control = slowest(datagram, "BM_PingToDepthDatagram/4", "control_p99_us")

    # Ratios of what ran side by side, round by round.
    rounds = range(ROUNDS)
    svts_round = [value(replay, i, "BM_EngineReplay/1", "cpu_time") for i in rounds]
    bottom_round = [value(replay, i, "BM_EngineReplay/0", "cpu_time") for i in rounds]
    vs32 = [peers[i]["float32"] * 1e6 / (svts_round[i] / 4) for i in rounds]
    vs64 = [peers[i]["float64"] * 1e6 / (svts_round[i] / 4) for i in rounds]
    svts_cost = [svts_round[i] / bottom_round[i] for i in rounds]
    threads = [value(replay, i, "BM_ThreadedReplay", "real_time") / bottom_round[i] for i in rounds]
    latency = [value(datagram, i, "BM_PingToDepthDatagram/4", "p99_us") /
               value(datagram, i, "BM_PingToDepthDatagram/4", "control_p99_us") for i in rounds]

    print("Side by side in each of %d rounds, the range over the rounds:" % ROUNDS)
    print()
    print("| What, against what | Ratio |")
    print("| --- | --- |")
    print("| The engine with Sv and TS of every sample, against Debian's numpy float32 / float64, a channel ping "
          "| %s / %s times as fast |" % (span(vs32), span(vs64)))
    print("| Sv and TS of every sample, against the bottom only, a ping of four channels x 10,000 samples "
          "| %s times the time |" % span(svts_cost))
    print("| A ping through the sounder's trigger and ping-data threads, against the one-thread path, real time "
          "| %s times the time |" % span(threads))
    print("| A ping to its depth datagram on loopback, 4 channels, against a bare thread wake and send, p99 "
          "| %s times the time |" % span(latency))
    for model in ("QY310", "TQ30"):
        process = shares.get(("replay " + model, "process"))
        ui = shares.get(("replay " + model, "UI"))
        if process and ui is not None:
            print("| %s at 4 channels, 20 pings a second, 1920x1050: its user-interface thread, "
                  "against the whole program | %.0f %% of its CPU |" % (model, 100.0 * ui / process))
    print()
    print("Absolute, on %s (%d cores) at a load average of %.1f to %.1f, for which alone they hold:"
          % (processor(), os.cpu_count(), min(loads), max(loads)))
    print("the slowest of %d rounds, CPU time unless said otherwise." % ROUNDS)
    print()
    print("| What | Figure |")
    print("| --- | --- |")
    print("| One ping of four channels x 10,000 samples through the engine, bottom only | %.0f us |" % bottom)
    print("| The same with Sv and TS of every sample | %.0f us |" % svts)
    print("| Debian's numpy, one channel ping, float32 / float64 | %.0f / %.0f us |" % (f32, f64))
    print("| Calibration of a 30,000-sample echogram | %.1f us |" % calibration)
    print("| An 800-pixel echogram column of 10,000 samples | %.2f ns a sample |" % column)
    print("| Threaded replay of the same file, real time a ping | %.0f us |" % threaded)
    print("| Its trigger thread / ping-data thread, CPU a ping | %.0f / %.0f us |" % (trigger, ping_data))
    print("| The demo replayed at the maximum rate: trigger thread | %.2f %% of a core |" % demo)
    print("| Pings through the real threads without pacing, one channel | %.0f a second |" % pings)
    print("| A ping's hand-off to 8 echograms, p99 | %.0f us |" % handoff)
    print("| A ping to its depth datagram on loopback, 4 channels, p99 (a bare thread wake and send, p99) "
          "| %.2f ms (%.2f ms) |" % (to_datagram / 1000, control / 1000))
    for run_name in ("replay QY310", "replay TQ30", "idle QY310", "idle TQ30"):
        process = shares.get((run_name, "process"))
        ui = shares.get((run_name, "UI"))
        if process is not None:
            what = ("%s at 4 channels, 20 pings a second, 1920x1050" % run_name.split()[1]) if run_name.startswith(
                "replay") else ("%s idle (no sounder, no line)" % run_name.split()[1])
            print("| %s: program / its user-interface thread | %.2f / %.2f %% of a core |" % (what, process, ui or 0.0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
