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
  e.g. perf record -g -o perf.data tools/wine-run.sh build/tests/engine_dump.exe ...
Counts the samples of the program's process only (not wineserver, nor the
other processes of the Wine session). Prints the share of samples per function (and the kernel part of it), then
per (function hit, first function of PROGRAM.exe on the stack).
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
        # the executable is mapped at its image base; perf calls it [JIT]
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
    out = run("perf", "script", "-i", data, "--comms", comm, "-F", "ip,sym,dso")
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


def main():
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
