#!/usr/bin/env python3
"""Tells whether a GoogleTest program ran to its end.

An exit code alone does not: a test that ends the process (ExitProcess,
a crash turned into exit code 0) leaves a run that looks green. GoogleTest
writes its XML report only after the last test, so the report must exist
and name every test the program listed for the same filter and shard.

Usage:
  gtest_check.py LIST_OUTPUT XML_REPORT   exit 0 when the report covers the list
  gtest_check.py --plan PLAN XML_REPORT   the same for the plan a test program
                                          wrote as its run started (one
                                          "Suite.Name" a line, this shard's)
Imported by the installer and setup drivers: expected_tests(), check_report().
"""
import os
import sys
import xml.etree.ElementTree as ET


def expected_tests(list_output, env=os.environ):
    """The "Suite.Name" tests of --gtest_list_tests output that this shard
    runs, disabled ones left out. The listing ignores sharding: GoogleTest
    gives the n-th runnable test to shard n % GTEST_TOTAL_SHARDS."""
    tests, suite = [], None
    for raw in list_output.splitlines():
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.strip()
            continue
        name = line.strip()
        if suite is None or suite.startswith("DISABLED_") or name.startswith("DISABLED_"):
            continue
        tests.append(suite + name)
    total = int(env.get("GTEST_TOTAL_SHARDS", "1") or 1)
    index = int(env.get("GTEST_SHARD_INDEX", "0") or 0)
    return [t for i, t in enumerate(tests) if i % total == index]


def planned_tests(plan_text):
    """The "Suite.Name" lines of a plan the program wrote itself; it already
    holds only this filter's and shard's tests."""
    return [line.strip() for line in plan_text.splitlines()
            if line.strip() and not line.startswith("#")]


def check_report(expected, xml_text):
    """None when every expected test ran (or was skipped by itself), else why not."""
    if not xml_text:
        return "no test report: the program ended before its last test"
    try:
        root = ET.fromstring(xml_text)
    except ET.ParseError as e:
        return f"the test report is unreadable ({e})"
    ran = set()
    for case in root.iter("testcase"):
        if case.get("status", "run") == "run" and case.get("result", "completed") != "suppressed":
            ran.add(case.get("classname", "") + "." + case.get("name", ""))
    missing = [t for t in expected if t not in ran]
    if missing:
        shown = ", ".join(missing[:5]) + (" ..." if len(missing) > 5 else "")
        return f"{len(missing)} of {len(expected)} listed tests never ran: {shown}"
    if not expected:
        return "the program lists no test"
    return None


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return None


def main():
    args = sys.argv[1:]
    from_plan = args[:1] == ["--plan"]
    if from_plan:
        args = args[1:]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    listed = read_text(args[0])
    if listed is None:
        print("gtest_check: FAILED: the program wrote no list of its tests (it ended before its run began?)")
        return 1
    expected = planned_tests(listed) if from_plan else expected_tests(listed)
    why = check_report(expected, read_text(args[1]) or "")
    if why:
        print(f"gtest_check: FAILED: {why}")
        return 1
    print(f"gtest_check: all {len(expected)} listed tests ran")
    return 0


if __name__ == "__main__":
    sys.exit(main())
