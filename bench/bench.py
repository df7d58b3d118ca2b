#!/usr/bin/env python3
"""Benchmark driver: runs the micro-benchmarks and the cases of bench/cases.

    bench.py [--list] [--repeat N] [--no-peers] [--no-micro] [FILTER...]

FILTER is a regular expression searched (case-insensitively) in case names
and micro-benchmark executable names; with several, any may match. Without
one everything runs. bench/run.sh builds everything first and calls this.

For every case, ours and the peer run alternately `repeat` times; the report
gives the median wall time and peak resident memory of each, their ratios,
the target and whether it is met; for a peer that reports its computation
alone ("compute-seconds: X", graph-tool's) also that time and the speed-up
against it, beside its whole run. A case timed against another case
(Target(within=...)) runs that case's command in turn with its own. Exit
status 1 when a run failed, outputs disagree or a (non-aim) target is
missed.
"""

import argparse
import fcntl
import glob
import importlib.util
import inspect
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402
from benchlib import BUILD, DATA_DIR, OUT_DIR, ROOT  # noqa: E402

# A peer whose runs have taken this long in total is not repeated further.
PEER_TIME_BUDGET = 120.0


def log(msg=""):
    print(msg, flush=True)


# ---- loading ---------------------------------------------------------------

def load_cases():
    cases = []
    for path in sorted(glob.glob(os.path.join(benchlib.BENCH, "cases", "*.py"))):
        name = "plexus_cases_" + os.path.splitext(os.path.basename(path))[0]
        loader_info = importlib.util.spec_from_file_location(name, path)
        mod = importlib.util.module_from_spec(loader_info)
        loader_info.loader.exec_module(mod)
        for c in getattr(mod, "CASES", []):
            c.origin = os.path.basename(path)
            cases.append(c)
    seen = {}
    for c in cases:
        if c.name in seen:
            sys.exit("bench: case %r defined in %s and %s" % (c.name, seen[c.name], c.origin))
        seen[c.name] = c.origin
    for c in cases:
        for w in references(c):
            if w not in seen:
                sys.exit("bench: case %r (%s) refers to unknown case %r" % (c.name, c.origin, w))
        g = c.target.growth if c.target else None
        if g and not (c.edges and case_named(cases, g[0]).edges):
            sys.exit("bench: case %r (%s): a growth target needs `edges` on both cases"
                     % (c.name, c.origin))
    return cases


def case_named(cases, name):
    return next(c for c in cases if c.name == name)


def references(c):
    """Names of the cases that the target of `c` compares with."""
    t = c.target
    if t is None:
        return []
    return [x[0] for x in (t.within, t.growth) if x]


def select(cases, filters, slow):
    """The cases to run, in order; slow cases only with `slow` or when a
    filter matches them."""
    pats = [re.compile(f, re.I) for f in filters]
    by_name = {c.name: c for c in cases}
    if pats:
        chosen = [c for c in cases if any(p.search(c.name) for p in pats)]
    else:
        chosen = [c for c in cases if slow or not c.slow]
    # A case that a target refers to runs before the case, chosen or not.
    ordered = []
    for c in chosen:
        for w in references(c):
            ref = by_name.get(w)
            if ref is not None and ref not in ordered:
                ordered.append(ref)
        if c not in ordered:
            ordered.append(c)
    return ordered


# ---- placeholders and datasets ------------------------------------------------

PLACEHOLDER = re.compile(r"\{(bin|peers|python|tools|tmp|src|data:[^}]+)\}")


def expand(text, tmp, used_data):
    def sub(m):
        key = m.group(1)
        if key == "bin":
            return os.path.join(BUILD, "bin")
        if key == "peers":
            return os.path.join(BUILD, "peers")
        if key == "python":
            return benchlib.PYTHON
        if key == "tools":
            return os.path.join(BUILD, "bench-tools")
        if key == "src":
            return ROOT
        if key == "tmp":
            if tmp is None:
                raise ValueError("{tmp} is not available here")
            return tmp
        name = key[5:]
        path = ensure_dataset(name)
        used_data.add(path)
        return path
    return PLACEHOLDER.sub(sub, text)


_ready = set()
_lock_depth = 0


def ensure_dataset(name):
    path = benchlib.dataset_path(name)
    if path in _ready or os.path.exists(path):
        _ready.add(path)
        return path
    d = benchlib.DATASETS[name]
    os.makedirs(DATA_DIR, exist_ok=True)
    # Runs from several build trees share the data: one makes a file while
    # the others wait for it. A dataset made from others takes the lock once.
    global _lock_depth
    lock = open(os.path.join(DATA_DIR, ".lock"), "w") if _lock_depth == 0 else None
    try:
        if lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
        _lock_depth += 1
        if not os.path.exists(path):
            make_dataset(name, d, path)
    finally:
        _lock_depth -= 1
        if lock:
            lock.close()
    _ready.add(path)
    return path


def make_dataset(name, d, path):
    # Older files of the same dataset were made by another recipe.
    for old in glob.glob(os.path.join(DATA_DIR, name + "-*.txt")):
        if re.fullmatch(re.escape(name) + r"-[0-9a-f]{12}\.txt", os.path.basename(old)):
            os.remove(old)
    part = "%s.%d.part" % (path, os.getpid())
    t0 = time.perf_counter()
    if d.func is not None:
        d.func(part)
    else:
        if d.gen is not None:
            argv = [os.path.join(BUILD, "bench-tools", "gen")] + d.gen
        else:
            argv = [expand(a, None, set()) for a in d.cmd]
        with open(part, "wb") as out:
            r = subprocess.run(argv, stdout=out)
        if r.returncode != 0:
            os.remove(part)
            sys.exit("bench: making dataset %s failed (%s, status %d)" % (name, argv, r.returncode))
    os.replace(part, path)
    log("   made dataset %s (%.1f MB, %.1f s)" % (name, os.path.getsize(path) / 2**20,
                                                time.perf_counter() - t0))


def warm(paths):
    for p in paths:
        with open(p, "rb") as f:
            while f.read(1 << 24):
                pass


# ---- running -----------------------------------------------------------------

class Run:
    def __init__(self, wall, rss_kb, status, timed_out):
        self.wall = wall
        self.rss_kb = rss_kb
        self.status = status
        self.timed_out = timed_out
        # Seconds of the computation alone, for a peer that reports them.
        self.compute = None


RUNSTAT = os.path.join(BUILD, "bench-tools", "runstat")


def run_once(argv, stdin_path, out_path, err_path, tmp, timeout):
    """One timed run through runstat, which forks the program from a small
    process: peak RSS is the program's own, wall time excludes our spawn."""
    if tmp is not None:
        shutil.rmtree(tmp, ignore_errors=True)
        os.makedirs(tmp)
    stat_path = out_path + ".stat"
    if os.path.exists(stat_path):
        os.remove(stat_path)
    fin = open(stdin_path, "rb") if stdin_path else open(os.devnull, "rb")
    with fin, open(out_path, "wb") as fout, open(err_path, "wb") as ferr:
        p = subprocess.Popen([RUNSTAT, stat_path] + argv, stdin=fin, stdout=fout, stderr=ferr,
                             start_new_session=True)
        killed = []

        def kill():
            killed.append(True)
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        timer = threading.Timer(timeout, kill)
        timer.start()
        p.wait()
        timer.cancel()
    if killed:
        return Run(float(timeout), 0, -9, True)
    try:
        with open(stat_path) as f:
            wall, rss, status = f.read().split()
        return Run(float(wall), int(rss), int(status), False)
    except (OSError, ValueError):
        return Run(0.0, 0, 127 if p.returncode == 0 else p.returncode, False)


def slug(name):
    return re.sub(r"[^A-Za-z0-9_.-]+", "_", name).strip("_")


def fmt_time(t):
    return "%.3f s" % t if t < 100 else "%.1f s" % t


def fmt_mem(kb):
    return "%.1f MB" % (kb / 1024.0)


class Result:
    pass


def side_argv(argv, tmp, used):
    return [expand(a, tmp, used) for a in argv]


def describe_failure(run, err_path, expected):
    if run.timed_out:
        return "timed out"
    try:
        with open(err_path, "rb") as f:
            tail = f.read()[-300:].decode(errors="replace").strip().splitlines()
    except OSError:
        tail = []
    return "exit status %d (expected %d)%s" % (run.status, expected,
                                               (": " + tail[-1]) if tail else "")


def run_case(case, peers_on, repeat_override, done):
    r = Result()
    r.case = case
    r.problems = []
    r.ours = r.peer = None
    r.peer_skipped = None
    r.check = None
    r.verdict = None
    d = os.path.join(OUT_DIR, slug(case.name))
    os.makedirs(d, exist_ok=True)
    used = set()
    try:
        ours_tmp = os.path.join(d, "tmp-ours")
        peer_tmp = os.path.join(d, "tmp-peer")
        ours_argv = side_argv(case.ours, ours_tmp, used)
        peer_argv = side_argv(case.peer, peer_tmp, used) if case.peer else None
        stdin_path = expand(case.stdin, None, used) if case.stdin else None
    except (KeyError, ValueError) as e:
        r.problems.append("bad case: %s" % e)
        return r
    if peer_argv is not None and not peers_on:
        r.peer_skipped = "peers disabled"
        peer_argv = None
    if peer_argv is not None:
        exe = peer_argv[0]
        script = peer_argv[1] if len(peer_argv) > 1 and peer_argv[1].endswith(".py") else None
        if (os.sep in exe and not os.access(exe, os.X_OK)) or (script and not os.path.exists(script)):
            r.peer_skipped = "peer not built (%s)" % os.path.basename(script or exe)
            peer_argv = None
    # A case timed against another of our cases runs that case's command
    # in turn with its own, after one untimed run of each: the two medians
    # then come from the same minutes of the machine, and neither side pays
    # for what the case before left behind (page cache, free huge pages).
    ref_argv = ref_stdin = None
    ref_tmp = os.path.join(d, "tmp-ref")
    w = case.target.within if case.target else None
    ref_result = done.get(w[0]) if w else None
    if ref_result is not None:
        try:
            ref_argv = side_argv(ref_result.case.ours, ref_tmp, used)
            ref_stdin = expand(ref_result.case.stdin, None, used) if ref_result.case.stdin else None
        except (KeyError, ValueError) as e:
            r.problems.append("bad reference case: %s" % e)
            return r
    warm(sorted(used))

    repeat = repeat_override or case.repeat
    ours_runs, peer_runs, ref_runs = [], [], []
    r.ref = None
    peer_spent = 0.0
    paths = {
        "ours": (os.path.join(d, "ours.out"), os.path.join(d, "ours.err"), ours_tmp),
        "peer": (os.path.join(d, "peer.out"), os.path.join(d, "peer.err"), peer_tmp),
        "ref": (os.path.join(d, "ref.out"), os.path.join(d, "ref.err"), ref_tmp),
    }
    if ref_argv is not None:
        run_once(ours_argv, stdin_path, *paths["ours"], case.timeout)
        run_once(ref_argv, ref_stdin, *paths["ref"], ref_result.case.timeout)
    for i in range(repeat):
        order = ["ours", "peer", "ref"] if i % 2 == 0 else ["ref", "peer", "ours"]
        for side in order:
            if side == "ref":
                if ref_argv is None:
                    continue
                out, err, tmp = paths["ref"]
                run = run_once(ref_argv, ref_stdin, out, err, tmp, ref_result.case.timeout)
                ref_runs.append(run)
                if run.timed_out or run.status != ref_result.case.status:
                    r.problems.append("reference: " + describe_failure(run, err,
                                                                        ref_result.case.status))
                    ref_argv = None
            elif side == "ours":
                out, err, tmp = paths["ours"]
                run = run_once(ours_argv, stdin_path, out, err, tmp, case.timeout)
                ours_runs.append(run)
                if run.timed_out or run.status != case.status:
                    r.problems.append("ours: " + describe_failure(run, err, case.status))
                    return finish(r, ours_runs, peer_runs)
            elif peer_argv is not None and (not peer_runs or peer_spent < PEER_TIME_BUDGET):
                out, err, tmp = paths["peer"]
                run = run_once(peer_argv, stdin_path, out, err, tmp, case.timeout)
                if run.status == 0 and not run.timed_out:
                    run.compute = compute_seconds(err)
                peer_runs.append(run)
                peer_spent += run.wall
                if run.timed_out or run.status != 0:
                    r.problems.append("peer: " + describe_failure(run, err, 0))
                    peer_argv = None
    finish(r, ours_runs, peer_runs)
    if case.target is not None and case.target.growth is not None:
        r.growth_ref = done.get(case.target.growth[0])
    if ref_runs and ref_argv is not None:
        r.ref = summary_of(ref_runs)
    if case.check is not None and r.peer is not None:
        try:
            args = [paths["ours"][0], paths["peer"][0]]
            if len(inspect.signature(case.check).parameters) >= 4:
                args += [ours_tmp, peer_tmp]
            r.check = case.check(*args)
        except Exception as e:  # a broken check is a failed check
            r.check = "check raised %s: %s" % (type(e).__name__, e)
        if r.check is not None:
            r.problems.append("outputs differ: " + r.check)
    evaluate(r)
    return r


def compute_seconds(err_path):
    """The time a peer reports for its computation alone, on a line
    "compute-seconds: X" of its standard error (graph-tool's peers: the
    graph loaded first, then timed), or None without one."""
    try:
        with open(err_path, errors="replace") as f:
            for line in f:
                if line.startswith("compute-seconds: "):
                    return float(line.split()[1])
    except (OSError, ValueError):
        pass
    return None


def summary_of(runs):
    if not runs:
        return None
    s = {
        "wall": statistics.median(x.wall for x in runs),
        "rss_kb": statistics.median(x.rss_kb for x in runs),
        "walls": [x.wall for x in runs],
    }
    # Both figures of a peer that reports its computation alone: the whole
    # run above, the computation here (every run must have reported it).
    if all(x.compute is not None for x in runs):
        s["compute"] = statistics.median(x.compute for x in runs)
        s["computes"] = [x.compute for x in runs]
    return s


def peer_time(r):
    """The peer's time that the case's speed-up and target judge: its
    computation alone for a peer_compute_only case (its whole run when it
    did not report one), else its whole run."""
    if r.case.peer_compute_only and "compute" in r.peer:
        return r.peer["compute"]
    return r.peer["wall"]


def finish(r, ours_runs, peer_runs):
    good_peer = [x for x in peer_runs if x.status == 0 and not x.timed_out]
    r.ours = summary_of(ours_runs)
    r.peer = summary_of(good_peer) if len(good_peer) == len(peer_runs) else None
    return r


def evaluate(r):
    t = r.case.target
    r.speedup = r.memratio = None
    r.speedup_wall = r.speedup_compute = None
    if r.ours and r.peer:
        ours = max(r.ours["wall"], 1e-9)
        r.speedup = peer_time(r) / ours
        r.memratio = r.ours["rss_kb"] / max(r.peer["rss_kb"], 1)
        r.speedup_wall = r.peer["wall"] / ours
        if "compute" in r.peer:
            r.speedup_compute = r.peer["compute"] / ours
    if t is None:
        return
    verdict = True
    reasons = []
    if t.speedup is not None:
        if r.speedup is None:
            verdict = None
        elif r.speedup < t.speedup:
            verdict = False
            reasons.append("speed-up %.1fx < %gx" % (r.speedup, t.speedup))
    if t.mem is not None:
        if r.memratio is None:
            verdict = None if verdict else verdict
        elif r.memratio > t.mem:
            verdict = False
            reasons.append("memory %.3fx > %gx" % (r.memratio, t.mem))
    if t.time is not None and r.ours:
        if r.ours["wall"] > t.time:
            verdict = False
            reasons.append("time %.3f s > %g s" % (r.ours["wall"], t.time))
    if t.growth is not None:
        g = getattr(r, "growth_ref", None)
        if g is None or not g.ours or not r.ours:
            verdict = None if verdict else verdict
        else:
            rt, rm = growth_ratios(r, g)
            if rt > t.growth[1]:
                verdict = False
                reasons.append("time per edge %.2fx of [%s] > %gx" % (rt, t.growth[0], t.growth[1]))
            if rm > 1.0:
                verdict = False
                reasons.append("memory per edge %.2fx of [%s] > 1x" % (rm, t.growth[0]))
    if t.within is not None:
        ref = getattr(r, "ref", None)
        if ref is None or not r.ours:
            verdict = None if verdict else verdict
        else:
            ratio = r.ours["wall"] / max(ref["wall"], 1e-9)
            r.within_ratio = ratio
            if ratio > t.within[1]:
                verdict = False
                reasons.append("%.1fx of [%s] > %gx" % (ratio, t.within[0], t.within[1]))
    r.verdict = verdict
    r.reasons = reasons


def per_edge(r):
    """(ns per edge, bytes per edge) of our median run."""
    e = r.case.edges
    return r.ours["wall"] * 1e9 / e, r.ours["rss_kb"] * 1024.0 / e


def growth_ratios(r, g):
    """Our time and memory per edge over those of the growth reference."""
    t, m = per_edge(r)
    tg, mg = per_edge(g)
    return t / max(tg, 1e-12), m / max(mg, 1e-12)


def report(r):
    c = r.case
    log("== %s" % c.name)
    for side, s in (("ours", r.ours), ("peer", r.peer), ("ref", getattr(r, "ref", None))):
        if s is None:
            continue
        log("   %-4s %10s %10s   runs: %s" % (side, fmt_time(s["wall"]), fmt_mem(s["rss_kb"]),
                                            " ".join("%.3f" % w for w in s["walls"])))
        if "compute" in s:
            log("        %10s %10s   runs: %s   (computing alone)" % (
                fmt_time(s["compute"]), "", " ".join("%.3f" % w for w in s["computes"])))
    if r.peer_skipped:
        log("   peer skipped: %s" % r.peer_skipped)
    if getattr(r, "speedup_compute", None) is not None:
        log("   speed-up %.1fx against the peer's whole run, %.1fx against its computation "
            "alone%s; memory %.3fx of the peer%s" % (
                r.speedup_wall, r.speedup_compute,
                " (the target judges the computation)" if c.peer_compute_only else "",
                r.memratio,
                "" if c.check is None else (", outputs agree" if r.check is None else "")))
    elif getattr(r, "speedup", None) is not None:
        log("   speed-up %.1fx, memory %.3fx of the peer%s" % (
            r.speedup, r.memratio,
            "" if c.check is None else (", outputs agree" if r.check is None else "")))
    if c.edges and r.ours:
        t, m = per_edge(r)
        log("   per edge: %.2f ns, %.2f bytes (%d edges)" % (t, m, c.edges))
        g = getattr(r, "growth_ref", None)
        if g is not None and g.ours:
            rt, rm = growth_ratios(r, g)
            log("   per edge %.2fx the time and %.2fx the memory of [%s]" % (rt, rm, g.case.name))
    if getattr(r, "within_ratio", None) is not None:
        log("   %.2fx the time of [%s], run in turn with it" % (r.within_ratio, c.target.within[0]))
    if c.target is not None:
        v = r.verdict
        word = "MET" if v else ("n/a" if v is None else ("missed (aim)" if c.target.aim else "MISSED"))
        if r.problems and v is None:
            word = "n/a"
        extra = (" (" + "; ".join(r.reasons) + ")") if getattr(r, "reasons", None) else ""
        log("   target %s: %s%s" % (c.target.describe(), word, extra))
    for p in r.problems:
        log("   FAILED: %s" % p)
    if c.note:
        log("   note: %s" % c.note)
    log("   (%.0f s for this case)" % r.elapsed)


def state_of(r):
    t = r.case.target
    if r.problems:
        return "FAILED"
    if t is None:
        return ""
    if r.verdict is None:
        return "n/a"
    if r.verdict:
        return "met"
    return "missed (aim)" if t.aim else "MISSED"


def compute_table(results):
    """The cases whose peer reported its computation alone (graph-tool's):
    our whole run against the peer's whole run and against its computation
    alone, with both speed-ups."""
    rows = [r for r in results if r.peer and "compute" in r.peer and r.ours]
    if not rows:
        return
    log("")
    log("peers computing alone (graph-tool, every core), beside their whole runs:")
    log("%-34s %10s %9s %10s %9s %10s %8s %8s  %s" % (
        "case", "ours", "ours RSS", "peer run", "peer RSS", "computing", "x run", "x comp",
        "target"))
    for r in rows:
        o, p, t = r.ours, r.peer, r.case.target
        state = state_of(r)
        log("%-34s %10s %9s %10s %9s %10s %8s %8s  %s" % (
            r.case.name[:34], fmt_time(o["wall"]), fmt_mem(o["rss_kb"]),
            fmt_time(p["wall"]), fmt_mem(p["rss_kb"]), fmt_time(p["compute"]),
            "%.1fx" % r.speedup_wall, "%.1fx" % r.speedup_compute,
            ((t.describe() + (" (computing)" if r.case.peer_compute_only else " (run)") + ": "
              + state) if t else state)))


def summary_table(results):
    log("")
    log("%-34s %10s %9s %10s %9s %8s %7s  %s" % ("case", "ours", "ours RSS", "peer", "peer RSS",
                                                "speed-up", "mem", "target"))
    for r in results:
        o, p = r.ours, r.peer
        t = r.case.target
        state = state_of(r)
        # The peer's time judged by the case: its computation alone for a
        # peer_compute_only case (both figures are in the table below).
        log("%-34s %10s %9s %10s %9s %8s %7s  %s%s" % (
            r.case.name[:34],
            fmt_time(o["wall"]) if o else "-", fmt_mem(o["rss_kb"]) if o else "-",
            fmt_time(peer_time(r)) if p else "-", fmt_mem(p["rss_kb"]) if p else "-",
            "%.1fx" % r.speedup if getattr(r, "speedup", None) else "-",
            "%.3f" % r.memratio if getattr(r, "memratio", None) else "-",
            (t.describe() + ": " + state) if t else state, ""))


def run_micro(filters):
    exes = sorted(glob.glob(os.path.join(BUILD, "bench-bin", "*_bench")))
    if filters:
        pats = [re.compile(f, re.I) for f in filters]
        exes = [e for e in exes if any(p.search(os.path.basename(e)) for p in pats)]
    failed = []
    for exe in exes:
        log("== micro-benchmark %s" % os.path.basename(exe))
        r = subprocess.run([exe, "--benchmark_min_time=0.2"], stdout=sys.stdout, stderr=sys.stderr)
        if r.returncode != 0:
            failed.append(os.path.basename(exe))
    return failed


def main():
    ap = argparse.ArgumentParser(description="Plexus benchmarks")
    ap.add_argument("filters", nargs="*", help="regular expressions matched against case names")
    ap.add_argument("--list", action="store_true", help="list cases and datasets, run nothing")
    ap.add_argument("--repeat", type=int, default=0, help="override every case's repeat count")
    ap.add_argument("--no-peers", action="store_true", help="run no peer")
    ap.add_argument("--no-micro", action="store_true", help="skip the micro-benchmarks")
    ap.add_argument("--slow", action="store_true", help="also run the cases marked slow")
    args = ap.parse_args()

    cases = load_cases()
    if args.list:
        for c in cases:
            log("%-34s %s%s" % (c.name, c.origin, "  (slow)" if c.slow else ""))
        log("")
        for name, d in benchlib.DATASETS.items():
            log("%-12s %s" % (name, d.description or d.gen or d.cmd or "function"))
        return 0
    peers_on = not args.no_peers and os.environ.get("PLEXUS_BENCH_PEERS", "1") != "0"
    if not peers_on:
        log("bench: peers are not run (no igraph installed, or --no-peers)")

    micro_failed = [] if args.no_micro else run_micro(args.filters)
    chosen = select(cases, args.filters, args.slow)
    if args.filters and not chosen:
        log("bench: no case matches %s" % " ".join(args.filters))
    skipped = [c.name for c in cases if c.slow and c not in chosen and not args.filters]
    if skipped:
        log("bench: slow cases skipped (--slow or a filter runs them): %s" % ", ".join(skipped))
    done = {}
    results = []
    t0 = time.perf_counter()
    for c in chosen:
        t_case = time.perf_counter()
        r = run_case(c, peers_on, args.repeat, done)
        r.elapsed = time.perf_counter() - t_case
        done[c.name] = r
        results.append(r)
        report(r)
    if results:
        summary_table(results)
        compute_table(results)
    log("")
    log("bench: %d case(s) in %.0f s" % (len(results), time.perf_counter() - t0))

    os.makedirs(OUT_DIR, exist_ok=True)
    with open(os.path.join(OUT_DIR, "results.json"), "w") as f:
        json.dump([{
            "case": r.case.name, "ours": r.ours, "peer": r.peer, "edges": r.case.edges,
            "speedup": getattr(r, "speedup", None), "memratio": getattr(r, "memratio", None),
            "speedup_wall": getattr(r, "speedup_wall", None),
            "speedup_compute": getattr(r, "speedup_compute", None),
            "peer_compute_only": r.case.peer_compute_only,
            "target": r.case.target.describe() if r.case.target else None,
            "met": r.verdict, "problems": r.problems,
        } for r in results], f, indent=1)

    bad = [r.case.name for r in results if r.problems]
    missed = [r.case.name for r in results
              if r.case.target and not r.case.target.aim and r.verdict is False]
    if micro_failed:
        log("bench: micro-benchmarks failed: %s" % ", ".join(micro_failed))
    if bad:
        log("bench: failed: %s" % ", ".join(bad))
    if missed:
        log("bench: targets missed: %s" % ", ".join(missed))
    return 1 if (bad or missed or micro_failed) else 0


if __name__ == "__main__":
    sys.exit(main())
