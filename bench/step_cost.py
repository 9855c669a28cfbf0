#!/usr/bin/env python3
"""What a viewer's process spent on each step the screen watcher timed.

Runs one screen watcher command (bench/screen_watch.c, as the side-by-side
benchmark starts it) and reads its viewer process (the watcher's child: it
execs wine in place) from /proc every 20 ms: the CPU time used since the
start (user and system) and the private memory. Each "name value" line the
watcher prints is passed on, followed by "cpu_NAME MS" (the CPU time the step
used: from the previous line to this one, which the watcher prints once the
screen has held still, so the work done after the last change counts too)
and "mem_NAME MB" (the private memory then). The last sample before a line
is used: the watcher ends the viewer right after its last line.

Usage: bench/step_cost.py WATCHER_COMMAND...
       bench/step_cost.py summary FILE
The summary reads "ROUND VIEWER NAME VALUE" lines (tessary and peer) and
prints, per name, the median of each viewer and the median of the per-round
ratios tessary / peer (paired: the two runs of a round are neighbours in
time, so the machine's load weighs on both).
"""
import os
import select
import subprocess
import sys
import time

SAMPLE_S = 0.02
TICKS = os.sysconf("SC_CLK_TCK")


def viewer_pid(watcher):
    try:
        with open(f"/proc/{watcher}/task/{watcher}/children") as f:
            kids = f.read().split()
    except OSError:
        return None
    return int(kids[0]) if kids else None


def sample(pid):
    """(cpu ms, private MB) of pid, or None once it is gone"""
    try:
        with open(f"/proc/{pid}/stat") as f:
            # the name may hold spaces: the fields after it count from ")"
            fields = f.read().rsplit(")", 1)[1].split()
        cpu = (int(fields[11]) + int(fields[12])) * 1000 / TICKS
        kb = 0
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith(("Private_Clean:", "Private_Dirty:")):
                    kb += int(line.split()[1])
    except (OSError, IndexError, ValueError):
        return None
    return cpu, kb / 1024


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def summary(path):
    runs = {}
    names = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) != 4:
                continue
            rnd, viewer, name, value = parts
            runs[(rnd, viewer, name)] = float(value)
            if name not in names:
                names.append(name)
    rounds = sorted({k[0] for k in runs}, key=int)
    print(f"{'':14} {'tessary':>10} {'peer':>10} {'ratio':>8}")
    for name in names:
        ours, theirs, ratios = [], [], []
        for r in rounds:
            o = runs.get((r, "tessary", name))
            t = runs.get((r, "peer", name))
            # a step whose screen never changed is reported negative
            if o is None or t is None or o < 0 or t <= 0:
                continue
            ours.append(o)
            theirs.append(t)
            ratios.append(o / t)
        if not ratios:
            print(f"{name:14} {'-':>10} {'-':>10} {'-':>8}")
            continue
        print(f"{name:14} {median(ours):10.1f} {median(theirs):10.1f} {median(ratios):8.2f}")


def report(line, last, cpu_before):
    """passes a watcher line on with the step's cost; the CPU time so far"""
    print(line)
    parts = line.split()
    if len(parts) == 2 and last and not parts[0].startswith(("private_", "trace_")):
        print(f"cpu_{parts[0]} {last[0] - cpu_before:.0f}")
        print(f"mem_{parts[0]} {last[1]:.1f}")
        cpu_before = last[0]
    sys.stdout.flush()
    return cpu_before


def watch(command, sample_of, period_s, on_line):
    """Runs the watcher command, samples its viewer every period_s with
    sample_of(pid) and calls on_line(line, sample) for each line the watcher
    prints, with the last sample taken before it (a sample of None, as of a
    gone process, is no news: the one before is kept). The watcher's exit
    code."""
    # line-buffered, so that each step's line comes when the step is done
    watcher = subprocess.Popen(["stdbuf", "-oL"] + command, stdout=subprocess.PIPE)
    fd = watcher.stdout.fileno()
    pid = None
    last = None
    pending = b""
    while True:
        ready, _, _ = select.select([fd], [], [], period_s)
        pid = pid or viewer_pid(watcher.pid)
        now = sample_of(pid) if pid else None
        if now:
            last = now
        if not ready:
            continue
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        pending += chunk
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            on_line(line.decode(errors="replace"), last)
    return watcher.wait()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "summary":
        summary(sys.argv[2])
        return
    cpu_before = [0.0]

    def sample_with_memory(pid):
        now = sample(pid)
        return now if now and now[1] > 0 else None

    def on_line(line, last):
        cpu_before[0] = report(line, last, cpu_before[0])

    sys.exit(watch(sys.argv[1:], sample_with_memory, SAMPLE_S, on_line))


if __name__ == "__main__":
    main()
