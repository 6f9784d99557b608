#!/usr/bin/env python3
"""What bench/run makes of its benchmark programs' output.

  benchtable.py jobs OUT    the counts to take: one line "PROGRAM BENCHMARK ITEMS" for every
                            benchmark and size of the timed runs, the largest sizes first
  benchtable.py table OUT   the one table of every benchmark against its targets, in Markdown;
                            exit status 1 on a wrong result, 3 when a target is missed, else 0

OUT/timed holds each program's timed run: PROGRAM.json (Google Benchmark's JSON, whose counters
"units" and "us_per_unit" are what a pass is shared among and the fastest pass's cost of one),
PROGRAM.rc (its exit status). OUT/counts holds each count under callgrind: JOB.json, JOB.rc and
the dumps JOB.callgrind.PID.N, one per counted pass ("desc: Trigger: Client Request: NAME/ITEMS").
"""
import glob
import json
import os
import re
import sys

GROWTH_IN_TIME = 1.5
GROWTH_IN_INSTRUCTIONS = 1.25
ROAD_TO_BASELINE = 2.0
PEAK_PER_PLANT = 2.0
PLANT_BYTES_PER_ITEM = 1800
MOST_OBJECTS_WRITTEN = 4

# What one unit of each benchmark is, in the order of the table.
COST_OF = {
    "ReadingRoad": "paging a diagram, per drawn item",
    "ReadingRoadBareTags": "paging it with bare tags, per drawn item",
    "LibxmlBaseline": "libxml2 writing the road's text, per drawn item",
    "QueueModifyEvents": "one modify event queued",
    "SubmitDiagram": "a submit, per item",
    "ListObjectsByDiagram": "ListObjects \"By Diagram\", per listed object",
    "ListObjectsAllPlant": "ListObjects \"All Plant\", per listed object",
    "ConstructSymbol": "a construct (Modify)",
    "MoveByServerId": "a move by server id (Modify)",
    "MoveByClientId": "a move by client id (Modify)",
    "MoveObjects": "a drag by MoveObjects",
    "DeleteSymbol": "a delete (Modify)",
    "SaveAfterMove": "the plant file's save after a move",
    "ListPipes": "ListPipes, per listed pipe",
    "CompareDiagrams": "CompareDiagrams, per item",
    "GetISOExportData": "GetISOExportData, per exported item",
    "GetISOExportDataOfImport": "the export of an import, per exported item",
    "ISOImport": "ISOImport, per item",
}

wrong = []   # wrong results and failures: exit status 1
missed = []  # targets missed: exit status 3


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        return []


def read_rc(path):
    try:
        with open(path) as f:
            return int(f.read().strip() or 1)
    except (OSError, ValueError):
        return 1


def runs(path, label):
    """(benchmark, items) -> its run: the median of repetitions, else the run itself."""
    found = {}
    for b in read_json(path):
        name, items = b["run_name"].split("/")[:2]
        key = (name, int(items))
        if b.get("error_occurred"):
            wrong.append(f"{label} {name}/{items}: {b.get('error_message', 'failed')}")
            continue
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if key not in found or b.get("aggregate_name") == "median":
            found[key] = b
    return found


def us_per_unit(run):
    """The wall clock per unit: the fastest pass's, or the median pass's where Google Benchmark timed it."""
    if "us_per_unit" in run:
        return run["us_per_unit"]
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[run.get("time_unit", "ns")]
    return run["real_time"] * scale / run["units"]


def timed_runs(out):
    """program -> {(benchmark, items): run}, with the programs that failed noted."""
    programs = {}
    for path in sorted(glob.glob(os.path.join(out, "timed", "*.json"))):
        program = os.path.basename(path)[:-len(".json")]
        rc = read_rc(path[:-len(".json")] + ".rc")
        if rc not in (0, 3):  # 3 is a timing the program judged itself: judged here again
            wrong.append(f"{program} exited with status {rc}")
        programs[program] = runs(path, program)
    return programs


def jobs(out):
    lines = []
    for program, found in timed_runs(out).items():
        for name, items in found:
            lines.append((items, program, name))
    for items, program, name in sorted(lines, key=lambda line: (-line[0], line[1], line[2])):
        print(program, name, items)


def counted(out):
    """(benchmark, items) -> instructions per unit of its last (warm) counted pass."""
    per_unit = {}
    for path in sorted(glob.glob(os.path.join(out, "counts", "*.json"))):
        job = path[:-len(".json")]
        rc = read_rc(job + ".rc")
        if rc not in (0, 3):
            wrong.append(f"{os.path.basename(job)} under callgrind exited with status {rc}")
        units = {key: run["units"] for key, run in runs(path, os.path.basename(job) + " under callgrind").items()
                 if run.get("units")}
        passes = {}  # (benchmark, items) -> (part, instructions), the last part kept
        for dump in glob.glob(job + ".callgrind.*"):
            with open(dump) as f:
                text = f.read()
            name = re.search(r"^desc: Trigger: Client Request: (\S+)/(\d+)$", text, re.M)
            part = re.search(r"^part: (\d+)$", text, re.M)
            total = re.search(r"^totals: (\d+)$", text, re.M)
            if not (name and part and total):
                continue
            key = (name.group(1), int(name.group(2)))
            if key not in passes or int(part.group(1)) > passes[key][0]:
                passes[key] = (int(part.group(1)), int(total.group(1)))
        for key, (_, instructions) in passes.items():
            if key in units:
                per_unit[key] = instructions / units[key]
    return per_unit


def number(value):
    if value >= 1000:
        return f"{value:,.0f}"
    return f"{value:.2f}" if value < 10 else f"{value:.1f}"


def sizes_text(sizes):
    return " / ".join(f"{n // 1000:,}k" if n >= 1000 and n % 1000 == 0 else str(n) for n in sizes)


def growth(figures, sizes):
    lo, hi = sizes[0], sizes[-1]
    if lo == hi or lo not in figures or hi not in figures or not figures[lo]:
        return None
    return figures[hi] / figures[lo]


def judged(value, limit):
    if value is None:
        return "n/a", True
    return f"{value:.2f}", value <= limit


def table(out):
    programs = timed_runs(out)
    instructions = counted(out)
    timed = {}  # benchmark -> {items: run}
    for found in programs.values():
        for (name, items), run in found.items():
            timed.setdefault(name, {})[items] = run
    order = list(COST_OF) + sorted(set(timed) - set(COST_OF))
    print("| benchmark | cost of | size | wall clock per unit | growth in time | instructions per unit"
          " | growth in instructions | target | verdict |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name in order:
        if name not in timed:
            continue
        sizes = sorted(timed[name])
        wall = {n: us_per_unit(run) for n, run in timed[name].items() if run.get("units")}
        counts = {n: instructions[(name, n)] for n in sizes if (name, n) in instructions}
        time_text, time_ok = judged(growth(wall, sizes), GROWTH_IN_TIME)
        instr_text, instr_ok = judged(growth(counts, sizes), GROWTH_IN_INSTRUCTIONS)
        if len(counts) < len(sizes):
            instr_text, instr_ok = "not counted", False
        verdict = "met" if time_ok and instr_ok else "MISSED (" + " and ".join(
            what for what, ok in (("time", time_ok), ("instructions", instr_ok)) if not ok) + ")"
        if not (time_ok and instr_ok):
            missed.append(name)
        figures = " / ".join(number(wall[n]) for n in sizes if n in wall) + " us"
        instr_figures = " / ".join(number(counts[n]) for n in sizes if n in counts)
        print(f"| {name} | {COST_OF.get(name, '')} | {sizes_text(sizes)} | {figures} | {time_text} | {instr_figures}"
              f" | {instr_text} | growth <= {GROWTH_IN_TIME} in time, <= {GROWTH_IN_INSTRUCTIONS} in instructions"
              f" | {verdict} |")
    other_targets(timed, instructions)
    if wrong:
        print()
    for problem in wrong:
        print(f"WRONG: {problem}")
    return 1 if wrong else 3 if missed else 0


def row(name, cost_of, sizes, figures, limit_text, good):
    if not good:
        missed.append(name)
    print(f"| {name} | {cost_of} | {sizes_text(sizes)} | {figures} | | | | {limit_text} | {'met' if good else 'MISSED'} |")


def other_targets(timed, instructions):
    road, baseline = timed.get("ReadingRoad", {}), timed.get("LibxmlBaseline", {})
    sizes = sorted(road)
    if sizes:
        ratios = [instructions[("ReadingRoad", n)] / instructions[("LibxmlBaseline", n)]
                  if ("ReadingRoad", n) in instructions and ("LibxmlBaseline", n) in instructions else float("inf")
                  for n in sizes]
        row("ReadingRoad / LibxmlBaseline", "instructions per drawn item, the road over libxml2's", sizes,
            " / ".join(f"{r:.2f}" for r in ratios) + " x", f"<= {ROAD_TO_BASELINE} x at every size",
            max(ratios) <= ROAD_TO_BASELINE)
        plant = [road[n]["plant_bytes"] / road[n]["items"] for n in sizes]
        row("plant in memory", "bytes per drawn item", sizes, " / ".join(f"{b:,.0f}" for b in plant),
            f"<= {PLANT_BYTES_PER_ITEM:,} at every size", max(plant) <= PLANT_BYTES_PER_ITEM)
        peak = [road[n]["peak_per_plant"] for n in sizes]
        row("peak heap while paging", "times the plant in memory", sizes, " / ".join(f"{p:.3f}" for p in peak),
            f"<= {PEAK_PER_PLANT:g} at every size", max(peak) <= PEAK_PER_PLANT)
    saves = timed.get("SaveAfterMove", {})
    if saves:
        sizes = sorted(saves)
        written = [saves[n].get("objects_written", float("inf")) for n in sizes]
        row("SaveAfterMove", "objects the save after a move wrote", sizes, " / ".join(f"{w:.0f}" for w in written),
            f"<= {MOST_OBJECTS_WRITTEN} at every size", max(written) <= MOST_OBJECTS_WRITTEN)
    trips = timed.get("GetISOExportDataOfImport", {})
    if trips:
        sizes = sorted(trips)
        alike = [trips[n].get("round_trip_alike") == 1 for n in sizes]
        row("import and export round trip", "two imports of one document exported alike", sizes,
            " / ".join("alike" if a else "DIFFER" for a in alike), "alike at every size", all(alike))
        if not all(alike):
            wrong.append("the import and export round trip differs")


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("jobs", "table"):
        sys.exit(__doc__)
    if sys.argv[1] == "jobs":
        jobs(sys.argv[2])
    else:
        sys.exit(table(sys.argv[2]))
