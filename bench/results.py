#!/usr/bin/env python3
"""Writes bench/RESULTS.md: the machine, and each figure of bench/goals.tsv
beside its goal, from the JSON files the bench programs wrote.

usage: results.py JSON_DIR [--goals bench/goals.tsv] [--out bench/RESULTS.md]

JSON_DIR holds one Google Benchmark JSON file per program run
(--benchmark_out=DIR/NAME.json --benchmark_out_format=json) and gl_info.json
from mg_bench_gl_info.
"""
import argparse
import datetime
import fnmatch
import json
import operator
import os
import sys

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
GOAL_OPS = {"<": operator.lt, "<=": operator.le, "==": operator.eq,
            ">=": operator.ge, ">": operator.gt}


def cpu_name(path="/proc/cpuinfo"):
    names, count = [], 0
    try:
        with open(path) as f:
            for line in f:
                key, _, value = line.partition(":")
                key = key.strip()
                if key == "processor":
                    count += 1
                elif key == "model name" and not names:
                    names.append(value.strip())
    except OSError:
        return "unknown"
    return f"{names[0] if names else 'unknown'}, {count} logical CPUs"


def gl_renderer(json_dir):
    try:
        with open(os.path.join(json_dir, "gl_info.json")) as f:
            info = json.load(f)
        return f"{info.get('gl_renderer', '?')} (OpenGL {info.get('gl_version', '?')})"
    except (OSError, ValueError):
        return "not measured (no gl_info.json)"


def load_runs(json_dir, source):
    """The iteration runs of one JSON file, or None when it is missing."""
    try:
        with open(os.path.join(json_dir, source + ".json")) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return None
    return [b for b in data.get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"]


def skip_reason(run):
    if run.get("error_occurred") or run.get("skipped"):
        return run.get("error_message") or run.get("skip_message") or "skipped"
    return None


def figure_value(run, figure, unit):
    """The figure of one run in `unit`, or None when the run lacks it."""
    if figure in ("real_time", "cpu_time"):
        if figure not in run:
            return None
        seconds = run[figure] * TIME_UNITS.get(run.get("time_unit", "ns"), 1e-9)
        return seconds / TIME_UNITS[unit] if unit in TIME_UNITS else seconds
    if "/" in figure:
        top, bottom = (figure_value(run, part, unit) for part in figure.split("/", 1))
        if top is None or bottom is None or bottom == 0:
            return None
        return top / bottom
    value = run.get(figure)
    return value if isinstance(value, (int, float)) else None


def parse_goal(goal):
    goal = goal.strip()
    if goal in ("", "-"):
        return None
    for op in ("<=", ">=", "==", "<", ">"):
        if goal.startswith(op):
            return op, float(goal[len(op):])
    raise ValueError(f"goal {goal!r}: expected <, <=, ==, >=, > and a number, or -")


def fmt(value):
    if value == 0:
        return "0"
    if abs(value) >= 1000:
        return f"{value:.0f}"
    return f"{value:.4g}"


def read_goals(path):
    rows = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if fields[0] == "name":
                continue  # the header
            if len(fields) != 6:
                raise ValueError(f"{path}:{number}: expected 6 tab-separated fields, got {len(fields)}")
            rows.append(fields)
    return rows


def table_lines(json_dir, goals):
    lines = ["| Figure | Benchmark | Value | Goal | Result |", "|---|---|---|---|---|"]
    met = not_met = 0
    for name, source, pattern, figure, goal_text, unit in goals:
        goal = parse_goal(goal_text)
        goal_cell = f"{goal_text} {unit}" if goal else "-"
        runs = load_runs(json_dir, source)
        if runs is None:
            lines.append(f"| {name} | {source} | - | {goal_cell} | not measured: no {source}.json |")
            continue
        matched = [r for r in runs if fnmatch.fnmatchcase(r.get("name", ""), pattern)]
        if not matched:
            lines.append(f"| {name} | {source}: {pattern} | - | {goal_cell} | not measured: no such benchmark |")
            continue
        for run in matched:
            where = f"{source}: {run['name']}"
            reason = skip_reason(run)
            value = None if reason else figure_value(run, figure, unit)
            if value is None:
                why = reason or f"no figure {figure}"
                lines.append(f"| {name} | {where} | - | {goal_cell} | not measured: {why} |")
                continue
            if goal is None:
                result = "reported"
            elif GOAL_OPS[goal[0]](value, goal[1]):
                result, met = "met", met + 1
            else:
                result, not_met = "**not met**", not_met + 1
            lines.append(f"| {name} | {where} | {fmt(value)} {unit} | {goal_cell} | {result} |")
    return lines, met, not_met


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("json_dir")
    parser.add_argument("--goals", default=os.path.join(here, "goals.tsv"))
    parser.add_argument("--out", default=os.path.join(here, "RESULTS.md"))
    args = parser.parse_args(argv)
    try:
        goals = read_goals(args.goals)
        lines, met, not_met = table_lines(args.json_dir, goals)
    except (OSError, ValueError) as e:
        print(f"results.py: {e}", file=sys.stderr)
        return 1
    text = "\n".join([
        "# Benchmark results",
        "",
        "Written by `make bench` (bench/results.py from bench/goals.tsv); do not edit by hand.",
        "",
        f"- Measured: {datetime.date.today().isoformat()}",
        f"- CPU: {cpu_name()}",
        f"- GL renderer: {gl_renderer(args.json_dir)}",
        f"- Goals: {met} met, {not_met} not met",
        "",
        *lines,
        "",
    ])
    tmp = args.out + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, args.out)
    print(f"results.py: wrote {args.out} ({met} goals met, {not_met} not met)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
