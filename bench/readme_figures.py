#!/usr/bin/python3
"""The figures of the README's performance section, measured now.

    /usr/bin/python3 bench/readme_figures.py [build]

Runs each benchmark the section quotes three times, keeps the slowest
round of each (the figure a loaded survey PC can count on), times Debian's
numpy on the engine's recording as bench/engine_replay/numpy_peer.py does,
runs the real program under Xvfb with bench/program/ui_cpu.sh (three
rounds), and prints the section's text with the load average of the run.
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
    # numpy per channel ping; the slowest engine against the fastest numpy
    # round keeps the ratio on the safe side.
    f32 = min(p["float32"] for p in peers) * 1e6
    f64 = min(p["float64"] for p in peers) * 1e6
    per_channel = svts / 4
    handoff = slowest(dispatch, "BM_PingDocumentLoop8Echograms", "p99_us")
    to_datagram = slowest(datagram, "BM_PingToDepthDatagram/4", "p99_us")
    control = slowest(datagram, "BM_PingToDepthDatagram/4", "control_p99_us")

    print("Measured by `bench/readme_figures.py`: the slowest of %d rounds, load average %.1f to %.1f"
          % (ROUNDS, min(loads), max(loads)))
    print("on this machine's %d cores; CPU time unless said otherwise." % os.cpu_count())
    print()
    print("| What | Figure |")
    print("| --- | --- |")
    print("| One ping of four channels x 10,000 samples through the engine, bottom only | %.0f us |" % bottom)
    print("| The same with Sv and TS of every sample | %.0f us |" % svts)
    print("| Debian's numpy, one channel ping, float32 / float64 | %.0f / %.0f us |" % (f32, f64))
    print("| Engine with Sv and TS against numpy float32 / float64 | %.1f / %.1f times as fast |"
          % (f32 / per_channel, f64 / per_channel))
    print("| Calibration of a 30,000-sample echogram | %.1f us |" % calibration)
    print("| An 800-pixel echogram column of 10,000 samples | %.2f ns a sample |" % column)
    print("| Threaded replay of the same file, real time a ping | %.0f us (%.1f times the one-thread path) |"
          % (threaded, threaded / bottom))
    print("| Its trigger thread / ping-data thread, CPU a ping | %.0f / %.0f us |" % (trigger, ping_data))
    print("| The demo replayed at the maximum rate: trigger thread | %.2f %% of a core |" % demo)
    print("| Pings through the real threads without pacing, one channel | %.0f a second |" % pings)
    print("| A ping's hand-off to 8 echograms, p99 | %.0f us |" % handoff)
    print("| A ping to its depth datagram on loopback, 4 channels, p99 (a bare thread wake and send, p99) | %.2f ms (%.2f ms) |"
          % (to_datagram / 1000, control / 1000))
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
