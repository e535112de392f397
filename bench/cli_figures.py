#!/usr/bin/python3
"""Figures of turnscope-cli against turnscope-sim over a pseudo-terminal, measured from outside.

- identify with a known port and rate: wall time from starting the process to its exit, process
  start included, over many runs;
- read --interval 10: poll steps per second (counted by the simulator, which answers each
  one), full cycles (rows) per second, and the CPU time of the turnscope-cli process (user plus
  system, from the kernel's accounting of the child) as a share of one core.

Exits 0 when everything was measured, whatever the figures; 1 when a measurement failed.
Run it through scripts/cli-figures, which builds the release programs first.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def start_sim(sim, link, extra):
    proc = subprocess.Popen([sim, "--link", link, "--rpm", "0"] + extra,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if not proc.stdout.readline():  # the device path: the link is in place
        raise RuntimeError("turnscope-sim did not start")
    return proc


def stop_sim(proc):
    proc.terminate()
    _, err = proc.communicate(timeout=10)
    m = re.search(r"(\d+) poll replies", err)
    return int(m.group(1)) if m else None


def identify_times(cli, link, runs):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        r = subprocess.run([cli, "identify", "--port", link, "--baud", "115200"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        times.append((time.perf_counter() - t0) * 1000.0)
        if r.returncode != 0:
            raise RuntimeError("identify failed: " + r.stderr.strip())
    return times


def read_figures(cli, link, seconds):
    t0 = time.perf_counter()
    proc = subprocess.Popen([cli, "read", "--port", link, "--interval", "10",
                             "--seconds", str(seconds)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = proc.stdout.read()
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - t0
    if status != 0:
        raise RuntimeError("read failed: " + err.decode(errors="replace").strip())
    rows = max(0, out.count(b"\n") - 1)
    # The read's own time, from the connection to the end, as its summary says.
    m = re.search(rb"cycles? in (\d+) ms", err)
    if not m:
        raise RuntimeError("read printed no summary")
    return rows, usage.ru_utime + usage.ru_stime, wall, int(m.group(1)) / 1000.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default="build-rel/bin", help="folder of the programs")
    parser.add_argument("--runs", type=int, default=30, help="identify runs")
    parser.add_argument("--seconds", type=float, default=10.0, help="length of the read")
    args = parser.parse_args()
    cli = os.path.join(args.bin, "turnscope-cli")
    sim = os.path.join(args.bin, "turnscope-sim")
    with tempfile.TemporaryDirectory() as folder:
        link = os.path.join(folder, "encoder")
        try:
            proc = start_sim(sim, link, [])
            times = identify_times(cli, link, args.runs)
            stop_sim(proc)

            proc = start_sim(sim, link, [])
            rows, cpu, wall, polled = read_figures(cli, link, args.seconds)
            replies = stop_sim(proc)
        except (RuntimeError, OSError, subprocess.SubprocessError) as e:
            print("cli_figures: " + str(e), file=sys.stderr)
            return 1
    times.sort()
    p90 = times[min(len(times) - 1, int(len(times) * 0.9))]
    print(f"identify --port --baud 115200, {len(times)} runs: median "
          f"{statistics.median(times):.1f} ms, p90 {p90:.1f} ms, max {times[-1]:.1f} ms")
    print(f"read --interval 10 --seconds {args.seconds:g}: {replies} poll steps in {polled:.3f} s "
          f"({replies / polled:.1f}/s), {rows} rows ({rows / polled:.2f}/s); process CPU "
          f"{cpu:.3f} s in {wall:.2f} s ({100.0 * cpu / wall:.2f} % of a core)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
