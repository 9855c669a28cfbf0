#!/usr/bin/env python3
"""Where a viewer's private memory is at each step the screen watcher times.

Runs one screen watcher command (bench/screen_watch.c with -pages, as
bench/run-peer-step-cost.sh starts it), reads the viewer's /proc smaps every
100 ms and, as each step's line comes (the screen has held still), prints the
last sample's private memory by kind of mapping:
  heap    anonymous memory: Wine's heaps (every malloc), thread stacks
  dib     DIB sections and other sections of the paging file (Wine maps
          them from its server's tmpmap files): rendered pages, back buffers
  image   pages of the program and its DLLs written or not shared
  files   other mapped files (fonts, the document)
Lines: "STEP KIND MB". Private pages of shared files move with what else
maps them; heap and dib do not.

With MAPPINGS=1 the mappings holding MAPPINGS_MIN_KB (default 512) KB or more
follow each step.

Usage: bench/memory_breakdown.py WATCHER_COMMAND...
"""
import os
import sys

from step_cost import watch

STEPS = ("start", "pagedown", "end", "burst")


def kind_of(name):
    if name == "" or name.startswith("[heap") or name.startswith("[anon") or name.startswith("[stack"):
        return "heap"
    if "tmpmap-" in name or name.startswith("/dev/zero"):
        return "dib"
    if name.lower().endswith((".exe", ".dll", ".so", ".drv")) or ".so." in name:
        return "image"
    return "files"


def breakdown(pid):
    """private KB by kind of mapping, and by mapping name"""
    kb = {"heap": 0, "dib": 0, "image": 0, "files": 0}
    by_name = {}
    kind = "heap"
    name = ""
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                head = line.split(maxsplit=5)
                if "-" in head[0] and len(head) >= 5 and ":" in head[3]:
                    name = head[5].strip() if len(head) > 5 else ""
                    kind = kind_of(name)
                elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                    kb[kind] += int(head[1])
                    by_name[name or "[anon]"] = by_name.get(name or "[anon]", 0) + int(head[1])
    except OSError:
        return None
    return kb, by_name


def print_step(line, last):
    parts = line.split()
    if len(parts) != 2 or parts[0] not in STEPS or not last:
        return
    kb, by_name = last
    for kind, value in kb.items():
        print(f"{parts[0]} {kind} {value / 1024:.1f}")
    print(f"{parts[0]} all {sum(kb.values()) / 1024:.1f}")
    if os.environ.get("MAPPINGS"):
        # the mappings holding MAPPINGS_MIN_KB or more, largest first
        for name, value in sorted(by_name.items(), key=lambda item: -item[1]):
            if value >= int(os.environ.get("MAPPINGS_MIN_KB", "512")):
                print(f"{parts[0]}   {value / 1024:6.1f} {name}")
    sys.stdout.flush()


def sample_of(pid):
    now = breakdown(pid)
    return now if now and sum(now[0].values()) > 0 else None


def main():
    # the watcher ends the viewer right after its last line: the sample
    # taken before the line is the one reported
    sys.exit(watch(sys.argv[1:], sample_of, 0.1, print_step))


if __name__ == "__main__":
    main()
