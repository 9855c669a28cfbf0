#!/usr/bin/env python3
"""Where a Windows program's time went under Wine, from a `perf record -g`.

perf cannot name the functions of a PE executable Wine maps (they show as
"[JIT] tid N" addresses) nor the exports of Wine's own DLLs. This names
them: the executable's from its symbol table (an unstripped build), Wine's
DLLs' from their export tables. Kernel time is charged to the user-space
function that entered the kernel (a page fault in a memset counts for the
memset), so "where the time goes" includes what the platform does on a
function's behalf. A DLL function that is not exported is named after the
nearest export before it: read such names as "somewhere past X".

Usage: bench/wine_perf_report.py PROGRAM.exe perf.data [TOP]
  (PERF_SCRIPT_ARGS: more arguments of `perf script`, e.g. a time window)
  e.g. perf record -g -o perf.data tools/wine-run.sh build/tests/engine_dump.exe ...
Counts the samples of the program's process only (not wineserver, nor the
other processes of the Wine session). Prints the share of samples per function (and the kernel part of it), then
per (function hit, first function of PROGRAM.exe on the stack).

Start-up mode: where the moments from a process's start to its first paint
go, merged over several starts, each its own `perf record -a` of the CPUs
the whole Wine session ran on, with the scheduler's switch and wake-up
events (bench/start-profile.sh records them):
  bench/wine_perf_report.py start [--symbols UNSTRIPPED.exe] [--top N]
      [--table FILE] PROGRAM.exe DATA:FROM:TO...
  bench/wine_perf_report.py requests TRACE FROM_LINE PROGRAM.exe [TABLE]
  bench/wine_perf_report.py compare NAME=TABLE...
FROM and TO cut each recording to one start (seconds on the recording's
clock). Prints, in ms per start: the CPU time of every process of the
session (the program, wineserver, the X server, Wine's desktop process,
...) and of the idle CPUs; the program's CPU time per DLL, before its own
code first ran (process start and the loading of its imports) and after;
what its main thread waited for while off the CPU, told by who woke it;
and the top functions. --symbols names the functions of a stripped
PROGRAM.exe from an unstripped link of the same objects; --table FILE
also writes the figures as "SECTION<TAB>GROUP<TAB>MS" lines, which
`compare` prints side by side. `requests` counts, by name, the requests
one start of the program made to a wineserver started with -d1.
"""
import bisect
import collections
import os
import re
import subprocess
import sys

WINE_DLLS = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
TOOL_PREFIX = "x86_64-w64-mingw32-"


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=False).stdout


def image_base(path):
    m = re.search(r"ImageBase\s+([0-9a-fA-F]+)", run(TOOL_PREFIX + "objdump", "-p", path))
    return int(m.group(1), 16) if m else 0


def exe_symbols(path):
    """(absolute address, name) of the executable's functions, sorted"""
    syms = []
    for line in run(TOOL_PREFIX + "nm", "-C", "--numeric-sort", path).splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[0] and parts[1] in "tT" and not parts[2].startswith("."):
            syms.append((int(parts[0], 16), parts[2]))
    return syms


def dll_exports(path):
    """(RVA, name) of a DLL's named exports, sorted"""
    text = run(TOOL_PREFIX + "objdump", "-p", path)
    rvas = {int(m.group(1)): int(m.group(2), 16)
            for m in re.finditer(r"\[\s*(\d+)\] \+base\[\s*\d+\]\s+([0-9a-f]+) Export RVA", text)}
    names = {}
    if "[Ordinal/Name Pointer] Table" in text:
        table = text.split("[Ordinal/Name Pointer] Table", 1)[1]
        names = {int(m.group(1)): m.group(2) for m in re.finditer(r"\[\s*(\d+)\]\s+(\S+)", table)}
    return sorted((rvas[i], names[i]) for i in names if rvas.get(i))


class Resolver:
    def __init__(self, exe):
        self.exe_file = os.path.basename(exe).lower()
        self.exe_base = image_base(exe)
        self.exe_syms = exe_symbols(exe)
        self.dlls = {}  # name -> (image base, exports)

    def dll(self, name):
        if name not in self.dlls:
            path = os.path.join(WINE_DLLS, name)
            self.dlls[name] = (image_base(path), dll_exports(path)) if os.path.isfile(path) else (0, [])
        return self.dlls[name]

    @staticmethod
    def nearest(table, addr):
        i = bisect.bisect_right(table, (addr, "\uffff")) - 1
        return table[i][1] if i >= 0 else None

    def name(self, addr, dso):
        # the executable is mapped at its image base; perf calls it [JIT],
        # or names its file and gives the offset in it (sections file-aligned)
        if os.path.basename(dso).lower() == self.exe_file and addr < self.exe_base:
            addr += self.exe_base
        if self.exe_syms and self.exe_base <= addr < self.exe_base + 0x10000000:
            return "exe:" + (self.nearest(self.exe_syms, addr) or hex(addr))
        dll = os.path.basename(dso)
        base, exports = self.dll(dll) if dll.endswith(".dll") else (0, [])
        if not exports:
            return dll or "?"
        rva = addr - base if addr >= base else addr
        return dll + ":" + (self.nearest(exports, rva) or hex(addr))


def samples(data):
    """per sample: the frames as (address, dso), leaf first"""
    # only the program's own process: Wine's helper processes are the platform
    comm = os.path.basename(sys.argv[1])[:15]
    # PERF_SCRIPT_ARGS narrows the samples, e.g. "--time 812.5,813.9 --tid 4242"
    extra = os.environ.get("PERF_SCRIPT_ARGS", "").split()
    out = run("perf", "script", "-i", data, "--comms", comm, *extra, "-F", "ip,sym,dso")
    for block in out.split("\n\n"):
        frames = []
        for line in block.strip().splitlines():
            parts = line.strip().split(None, 1)
            if not parts:
                continue
            try:
                addr = int(parts[0], 16)
            except ValueError:
                continue
            m = re.search(r"\(([^()]*)\)\s*$", parts[1] if len(parts) > 1 else "")
            frames.append((addr, m.group(1) if m else ""))
        if frames:
            yield frames



# ---- start-up mode -------------------------------------------------------

DEPS_LIB = os.path.join(os.environ.get("TESSARY_DEPS_CACHE", "/var/cache/tessary-deps"), "x86_64-w64-mingw32/lib")
MUPDF_LIBS = [os.path.join(DEPS_LIB, n) for n in ("libmupdf.a", "libmupdf-third.a")]
# the C and C++ runtime linked into the executable (not ours, not MuPDF's)
RUNTIME_PREFIXES = ("std::", "__gnu_cxx::", "__cxxabiv1::", "operator new", "operator delete", "__cxa_", "_Unwind",
                    "pthread_", "_pthread", "__pthread", "__mingw", "mingw_", "_mingw", "__emutls", "__gcc_")
# a module, or a place the main thread blocked in, below this (ms per start)
# is summed into one line
MIN_MS = 0.5
MODULE_SECTION = "the program's CPU per module (samples)"
EXPLORER_SECTION = "explorer.exe's CPU per module (samples)"
REQUESTS_SECTION = "requests to wineserver, one start"
SUMMED_SECTIONS = (MODULE_SECTION, EXPLORER_SECTION)
# side by side, a row below its section's figure in every program is summed
# into one (requests by name: a count, not ms)
SUMMED_BELOW = {MODULE_SECTION: MIN_MS, EXPLORER_SECTION: MIN_MS, REQUESTS_SECTION: 20}
BENCH_COMMS = {"screen_watch", "perf", "bash", "sh", "sleep", "flock", "taskset", "awk", "cat", "timeout"}
KERNEL_THREAD = re.compile(r"^(kworker|ksoftirqd|migration|rcu_|cpuhp|kthreadd|irq/|watchdog|kcompactd|khugepaged)")
SAMPLE_HEAD = re.compile(r"^\s*(.+?)\s+(\d+)/(\d+)\s+\[(\d+)\]\s+([\d.]+):\s+(\d+)\s+(\S+):\s?(.*)$")


def library_symbols(paths):
    names = set()
    for path in paths:
        for line in run(TOOL_PREFIX + "nm", "--defined-only", path).splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[1] in "TtDdBbRr":
                names.add(parts[2])
    return names


def image_size(path):
    m = re.search(r"SizeOfImage\s+([0-9a-fA-F]+)", run(TOOL_PREFIX + "objdump", "-p", path))
    return int(m.group(1), 16) if m else 0x10000000


def short_dso(dso):
    """a DSO's path as the name of its module: libX11.so.6.4.0 -> libX11.so"""
    name = os.path.basename(dso) or "?"
    if name.startswith("["):
        return "kernel" if "kernel" in name else "unknown"
    return re.sub(r"(\.so)[.\d]*$", r"\1", name).lower()


class StartResolver(Resolver):
    """names and modules of the frames of a program that may be stripped"""

    def __init__(self, exe, symbols):
        super().__init__(symbols or exe)
        self.exe_end = self.exe_base + image_size(exe)
        self.exe_file = os.path.basename(exe).lower()  # the program's, not the symbols' file
        self.mupdf = library_symbols(MUPDF_LIBS)

    def in_exe(self, addr):
        return self.exe_base <= addr < self.exe_end

    def exe_module(self, addr):
        name = self.nearest(self.exe_syms, addr) if self.exe_syms else None
        if name is None:
            return "exe"
        if name in self.mupdf:
            return "exe: MuPDF and its libraries"
        if name.startswith(RUNTIME_PREFIXES):
            return "exe: C/C++ runtime"
        return "exe: ours"

    def frame(self, addr, sym, dso):
        """(module, function) of one user-space frame"""
        # perf shows the executable's frames either at their address or, as
        # a mapped file's, at their offset in it (sections are file-aligned)
        if short_dso(dso) == self.exe_file and addr < self.exe_base:
            addr += self.exe_base
        if self.in_exe(addr):
            return self.exe_module(addr), "exe:" + (self.nearest(self.exe_syms, addr) or "?")
        module = short_dso(dso)
        if module.endswith((".dll", ".drv")):
            return module, self.name(addr, dso)
        return module, module + ":" + (sym if sym and sym != "[unknown]" else hex(addr))


def perf_events(data):
    """(comm, pid, tid, cpu, seconds, period, event, trace, frames) per
    record, frames as (address, symbol, dso) leaf first"""
    out = subprocess.Popen(["perf", "script", "-i", data, "-F", "comm,pid,tid,cpu,time,period,event,trace,ip,sym,dso"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, errors="replace")
    head, frames = None, []
    for line in out.stdout:
        m = SAMPLE_HEAD.match(line)
        if m and not line.startswith("\t"):
            if head:
                yield head + (frames,)
            g = m.groups()
            # an event's name as recorded, less its terms ("cpu-clock/max-stack=32/")
            event = g[6].split("/")[0]
            head, frames = (g[0], int(g[1]), int(g[2]), int(g[3]), float(g[4]), int(g[5]), event, g[7]), []
            continue
        parts = line.strip().split(None, 1)
        if head and parts:
            try:
                addr = int(parts[0], 16)
            except ValueError:
                continue
            rest = parts[1] if len(parts) > 1 else ""
            m = re.match(r"(.*?)\s*\(([^()]*)\)\s*$", rest)
            frames.append((addr, m.group(1) if m else rest, m.group(2) if m else ""))
    if head:
        yield head + (frames,)
    out.wait()


def trace_field(trace, key):
    m = re.search(r"\b" + key + r"=(\S+)", trace)
    return m.group(1) if m else ""


class StartProfile:
    """the figures of several starts of one program, summed (ns). A start is
    recorded either with CPU samples (where the program's time goes) or
    with the scheduler's switches and wake-ups (how long each process ran,
    and what the program's main thread waited for): perf drops most switch
    events of a recording that also samples the CPU with call chains."""

    def __init__(self, resolver, exe):
        self.resolver = resolver
        self.comm = os.path.basename(exe)[:15]
        self.sampled = 0
        self.switched = 0
        self.wall = []
        self.process = collections.Counter()
        self.dll = collections.Counter()  # (phase, module)
        self.dll_kernel = collections.Counter()
        self.function = collections.Counter()
        self.main = collections.Counter()
        self.thread = collections.Counter()
        self.thread_function = collections.Counter()
        self.explorer = collections.Counter()
        self.desktop_started = 0
        self.main_wakes = collections.Counter()  # how often each cause ended a wait
        self.first_own = []

    def add(self, data, t0, t1):
        events = list(perf_events(data))
        names = {}
        for comm, pid, tid, *_ in events:
            if pid == tid or pid not in names:
                names[pid] = comm if pid == tid or comm.endswith(".exe") else names.get(pid, comm)
        ours = collections.Counter(pid for comm, pid, _, _, t, *_ in events if comm == self.comm and t0 <= t <= t1)
        if not ours:
            print(f"{data}: no {self.comm} between {t0} and {t1}", file=sys.stderr)
            return
        prog = ours.most_common(1)[0][0]
        self.note_losses(data, len(events))
        self.wall.append((t1 - t0) * 1e9)
        # Wine's desktop process ends a while after the last program of the
        # session did; a start that finds none starts one and waits for it
        # (a new one runs under its loader's name before it is explorer.exe)
        self.desktop_started += any(names.get(pid) == "explorer.exe" and pid == tid and comm != "explorer.exe" and
                                    t0 <= t <= t1 for comm, pid, tid, _, t, *_ in events)
        if any(e[6] == "cpu-clock" for e in events):
            self.sampled += 1
            self.add_samples(events, prog, names, t0, t1)
        if any(e[6] == "sched:sched_switch" for e in events):
            self.switched += 1
            self.add_switches(events, prog, names, t0, t1)
            self.add_waits(events, prog, names, t0, t1)

    def add_samples(self, events, prog, names, t0, t1):
        first_own = None
        for comm, pid, tid, cpu, t, period, event, trace, frames in events:
            if event != "cpu-clock" or not t0 <= t <= t1:
                continue
            if names.get(pid) == "explorer.exe":
                # what Wine's desktop process does while the program starts
                self.explorer[self.leaf(frames)[0]] += period
            if pid != prog:
                continue
            module, function, in_kernel = self.leaf(frames)
            if first_own is None and module.startswith("exe"):
                first_own = t
            phase = "after" if first_own is not None else "before"
            self.dll[(phase, module)] += period
            self.dll_kernel[(phase, module)] += period if in_kernel else 0
            self.function[function] += period
            thread = "main thread" if tid == prog else comm
            self.thread[thread] += period
            self.thread_function[(thread, function)] += period
        self.first_own.append(((first_own or t1) - t0) * 1e9)

    def add_switches(self, events, prog, names, t0, t1):
        """each process's time on the CPUs, from one switch to the next"""
        since = {}
        for comm, pid, tid, cpu, t, period, event, trace, frames in events:
            if event != "sched:sched_switch":
                continue
            # the record is the task switched out's: it ran since the last switch
            if cpu in since:
                a, b = max(since[cpu], t0), min(t, t1)
                if b > a:
                    self.process[self.process_group(pid, comm, names, prog)] += (b - a) * 1e9
            since[cpu] = t

    @staticmethod
    def note_losses(data, n):
        """a recording that lost events undercounts, and its switches pair wrongly"""
        stats = run("perf", "report", "-i", data, "--stats")
        lost = max([int(m) for m in re.findall(r"LOST_SAMPLES events:\s+(\d+)", stats)] + [0])
        if lost > n / 100:
            print(f"{data}: perf lost {lost} events of {lost + n}: lower FREQ", file=sys.stderr)

    def process_group(self, pid, comm, names, prog):
        name = names.get(pid, comm)
        if pid == prog:
            return "the program"
        if pid == 0:
            return "idle CPUs"
        if name.startswith("wineserver"):
            return "wineserver"
        if name == "Xvfb":
            return "X server (Xvfb)"
        if name == "explorer.exe":
            return "explorer.exe (Wine's desktop)"
        if name.endswith(".exe") or name.startswith("wine"):
            return "other Wine processes"
        if name in BENCH_COMMS:
            return "bench tools (screen watch, perf)"
        if KERNEL_THREAD.match(name):
            return "kernel threads"
        return "other processes (not of this run)"

    def leaf(self, frames):
        in_kernel = False
        for addr, sym, dso in frames:
            if "kernel.kallsyms" in dso or (addr >= 0xffff800000000000 and not self.resolver.in_exe(addr)):
                in_kernel = True
                continue
            module, function = self.resolver.frame(addr, sym, dso)
            return module, function, in_kernel
        return "kernel (no user frame)", "kernel", True

    def waker_group(self, waker, names, prog):
        if waker is None:
            return "woken by the kernel (timers, sleeps, disk)"
        pid, comm = waker
        group = self.process_group(pid, comm, names, prog)
        if group == "the program":
            return "woken by the program's other threads"
        if group in ("idle CPUs", "kernel threads", "bench tools (screen watch, perf)",
                     "other processes (not of this run)"):
            return "woken by the kernel (timers, sleeps, disk)"
        return "woken by " + group

    def add_waits(self, events, prog, names, t0, t1):
        """the main thread's time off the CPU, by what ended it"""
        out = waker = woke = None
        # the thread runs from its fork (after t0) until its first switch
        inn = t0
        state = ""

        def count(cause, a, b):
            a, b = max(a, t0), min(b, t1)
            if b > a:
                self.main[cause] += (b - a) * 1e9

        for comm, pid, tid, cpu, t, period, event, trace, frames in events:
            if event == "sched:sched_switch":
                if trace_field(trace, "prev_pid") == str(prog):
                    if inn is not None:  # else its switch in was lost
                        count("on the CPU", inn, t)
                    inn = None
                    out, state, waker, woke = t, trace_field(trace, "prev_state"), None, None
                elif trace_field(trace, "next_pid") == str(prog) and out is None:
                    inn = t  # its switch out was lost
                elif trace_field(trace, "next_pid") == str(prog):
                    if state.startswith("R"):
                        count("runnable: preempted, waiting for a CPU", out, t)
                    else:
                        cause = self.waker_group(waker, names, prog)
                        count(cause, out, woke or t)
                        self.main_wakes[cause] += 1
                        if woke:
                            count("runnable: woken, waiting for a CPU", woke, t)
                    out, inn = None, t
            elif event == "sched:sched_waking" and out is not None and woke is None and \
                    trace_field(trace, "pid") == str(prog):
                waker, woke = ((pid, comm) if pid != 0 else None), t

    def figures(self):
        """(section, group, ms per start) in print order"""
        median = lambda values: sorted(values)[len(values) // 2] / 1e6 if values else 0.0
        per_sampled = lambda ns: ns / max(self.sampled, 1) / 1e6
        per_switched = lambda ns: ns / max(self.switched, 1) / 1e6
        rows = [("wall", "process start -> first paint (median)", median(self.wall)),
                ("wall", "... to the program's own code first sampled (median)", median(self.first_own)),
                ("wall", "starts that also started Wine's desktop process (of all)",
                 self.desktop_started / max(len(self.wall), 1))]
        for group, ns in self.process.most_common():
            rows.append(("CPU time of the session's processes (switches)", group, per_switched(ns)))
        for cause, ns in self.main.most_common():
            rows.append(("the program's main thread (switches)", cause if cause == "on the CPU" else "off: " + cause,
                         per_switched(ns)))
        for cause, n in self.main_wakes.most_common():
            rows.append(("the program's main thread: waits per start, by what ended them", cause,
                         n / max(self.switched, 1)))
        modules = collections.Counter()
        for (phase, module), ns in self.dll.items():
            modules[module] += ns
        for module, ns in modules.most_common():
            rows.append((MODULE_SECTION, module, per_sampled(ns)))
        for phase, title in (("before", "before its own code first ran (process start, imports)"),
                             ("after", "after")):
            part = [ns for (p, _), ns in self.dll.items() if p == phase]
            rows.append(("the program's CPU by phase (samples)", title, per_sampled(sum(part))))
        for name, ns in self.thread.most_common():
            rows.append(("the program's CPU per thread (samples)", name, per_sampled(ns)))
        for module, ns in self.explorer.most_common():
            rows.append((EXPLORER_SECTION, module, per_sampled(ns)))
        return rows

    def report(self, top):
        if not self.wall:
            print("no starts")
            return
        print(f"== {self.comm}: {self.sampled} starts sampled, {self.switched} with their switches; ms per start "
              "(CPU ms add up over the CPUs)")
        section = None
        small = collections.Counter()
        kernel = collections.Counter()
        for (phase, module), ns in self.dll_kernel.items():
            kernel[module] += ns
        for sec, group, value in self.figures() + [("", "", 0.0)]:
            if sec != section:
                if small[section]:
                    print(f"  {small[section]:8.1f}  (the others, each below {MIN_MS} ms)")
                if not sec:
                    break
                print(f"-- {sec}")
                section = sec
            if sec in SUMMED_SECTIONS and value < MIN_MS:
                small[sec] += value
                continue
            extra = ""
            if sec == MODULE_SECTION:
                extra = f"   (kernel {kernel[group] / max(self.sampled, 1) / 1e6:6.1f})"
            print(f"  {value:8.1f}  {group}{extra}")
        total = sum(self.function.values()) or 1
        per_start = lambda ns: ns / max(self.sampled, 1) / 1e6
        print("-- top functions of the program (all threads, samples)")
        for name, ns in self.function.most_common(top):
            print(f"  {per_start(ns):8.1f}  {100.0 * ns / total:5.1f}%  {name}")
        for thread, _ in self.thread.most_common():
            if thread == "main thread":
                continue
            print(f"-- top functions of its thread {thread}")
            mine = collections.Counter({f: ns for (t, f), ns in self.thread_function.items() if t == thread})
            for name, ns in mine.most_common(5):
                print(f"  {per_start(ns):8.1f}  {name}")


def start_main(args):
    import argparse
    parser = argparse.ArgumentParser(prog="wine_perf_report.py start")
    parser.add_argument("--symbols")
    parser.add_argument("--top", type=int, default=25)
    parser.add_argument("--table")
    parser.add_argument("exe")
    parser.add_argument("cuts", nargs="+", help="DATA:FROM:TO")
    opts = parser.parse_args(args)
    profile = StartProfile(StartResolver(opts.exe, opts.symbols), opts.exe)
    for cut in opts.cuts:
        data, t0, t1 = cut.rsplit(":", 2)
        profile.add(data, float(t0), float(t1))
    profile.report(opts.top)
    if opts.table:
        with open(opts.table, "w") as f:
            for sec, group, value in profile.figures():
                f.write(f"{sec}\t{group.strip()}\t{value:.2f}\n")


def compare_main(args):
    """NAME=TABLE...: the tables of several programs side by side, each
    column after the first also as its difference to the first"""
    names, tables = [], []
    for arg in args:
        name, path = arg.split("=", 1)
        names.append(name)
        table = {}
        with open(path) as f:
            for line in f:
                sec, group, value = line.rstrip("\n").split("\t")
                table.setdefault((sec, group), float(value))
        tables.append(table)
    order = []
    for table in tables:
        order += [k for k in table if k not in order]
    # rows below MIN_MS in every program are summed into one per section
    for sec, below in SUMMED_BELOW.items():
        small = [k for k in order if k[0] == sec and max(t.get(k, 0.0) for t in tables) < below]
        if small:
            other = (sec, f"(the others, each below {below})")
            for table in tables:
                table[other] = sum(table.get(k, 0.0) for k in small)
            order = [k for k in order if k not in small] + [other]
    width = max(len(g) for _, g in order)
    head = "".join(f"{n:>10}" for n in names) + "".join(f"{n + '-' + names[0]:>16}" for n in names[1:])
    section = None
    for sec, group in sorted(order, key=lambda k: [s for s, _ in order].index(k[0])):
        if sec != section:
            print(f"-- {sec}\n  {'':{width}}{head}")
            section = sec
        values = [t.get((sec, group), 0.0) for t in tables]
        print(f"  {group:{width}}" + "".join(f"{v:10.1f}" for v in values) +
              "".join(f"{v - values[0]:+16.1f}" for v in values[1:]))


def requests_main(args):
    """TRACE FROM_LINE PROGRAM.exe [TABLE]: the requests one start of the
    program made to wineserver, by name, from a trace of `wineserver -d1`
    (its lines from FROM_LINE on); TABLE gets them as compare's input"""
    trace, first, exe = args[0], int(args[1]), os.path.basename(args[2]).lower()
    with open(trace, errors="replace") as f:
        lines = f.readlines()[first:]
    request = re.compile(r"^([0-9a-f]{4}): ([a-z_]+)\( ")
    # the program's first thread is the one that looks up its own name
    # (Wine's loader reads the per-program settings)
    main = next((m.group(1) for line in lines if (m := request.match(line)) and
                 f'name=l"{exe}"' in line.lower()), None)
    if main is None:
        print(f"no request of {exe} in {trace}", file=sys.stderr)
        return
    threads, spawning = {main}, set()
    counts = collections.Counter()
    for line in lines:
        m = request.match(line)
        if m and m.group(1) in threads:
            counts[m.group(2)] += 1
            # a thread of its own process: the reply names it
            if m.group(2) == "new_thread" and "process=ffffffff" in line:
                spawning.add(m.group(1))
        elif line[4:22] == ": new_thread() = 0" and line[:4] in spawning:
            spawning.discard(line[:4])
            tid = re.search(r"tid=([0-9a-f]{4})", line)
            if tid:
                threads.add(tid.group(1))
    total = sum(counts.values())
    print(f"== {exe}: {total} requests to wineserver in {len(threads)} threads, by name")
    for name, n in counts.most_common(25):
        print(f"  {n:6d}  {name}")
    if len(args) > 3:
        with open(args[3], "w") as f:
            f.write(f"{REQUESTS_SECTION}\tall\t{total}\n")
            for name, n in counts.most_common():
                f.write(f"{REQUESTS_SECTION}\t{name}\t{n}\n")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "start":
        return start_main(sys.argv[2:])
    if len(sys.argv) > 1 and sys.argv[1] == "requests":
        return requests_main(sys.argv[2:])
    if len(sys.argv) > 1 and sys.argv[1] == "compare":
        return compare_main(sys.argv[2:])
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    resolver = Resolver(sys.argv[1])
    top = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    hit = collections.Counter()
    kernel = collections.Counter()
    pairs = collections.Counter()
    total = 0
    for frames in samples(sys.argv[2]):
        total += 1
        in_kernel = False
        leaf = ours = None
        for addr, dso in frames:
            if "kernel.kallsyms" in dso:
                in_kernel = True
                continue
            name = resolver.name(addr, dso)
            leaf = leaf or name
            if name.startswith("exe:"):
                ours = name
                break
        leaf = leaf or "kernel"
        hit[leaf] += 1
        kernel[leaf] += in_kernel
        pairs[(leaf, ours or "-")] += 1
    if not total:
        print("no samples")
        return
    print(f"{total} samples; share (of which in the kernel)  function hit")
    for name, n in hit.most_common(top):
        print(f"{100.0 * n / total:6.2f}% ({100.0 * kernel[name] / total:5.2f}%)  {name}")
    print("\nshare  function hit  <-  first function of the program on the stack")
    for (name, ours), n in pairs.most_common(top):
        print(f"{100.0 * n / total:6.2f}%  {name}  <-  {ours}")


if __name__ == "__main__":
    main()
