"""Building blocks of the benchmark cases: datasets, cases, targets, checks.

A case file bench/cases/<area>.py imports this module and defines CASES, a
list of Case objects. It may register extra datasets with dataset(...)
before using them.

Case fields
-----------
name    unique name, shown in the report and matched by the filter, e.g.
        "kvec er10m".
ours    argv of our run, a list of strings with placeholders (below).
peer    argv of the peer doing the same job (read the same input, compute,
        write the same output), or None for a case without peer (a
        reference such as `wc -l`, or one of ours compared with another
        case through Target(within=...)).
target  a Target, or None when the case is only reported.
check   None, or a function check(ours_out, peer_out) of the two captured
        standard-output files (paths) that returns None when they agree and
        a short text saying how they differ otherwise. Ready-made:
        same_bytes, same_numbers(rel, abs_), same_lines_unordered.
repeat  timed runs of each side; ours and the peer alternate and the
        median is reported (default 3).
stdin   None, or a placeholder text naming the file given as standard
        input, e.g. "{data:er10m}".
timeout seconds before a run is killed and counted as failed (default 600).
status  the exit status our run must end with (default 0); the peer must
        end with 0.
note    free text printed under the case's row.
slow    True for a case that takes minutes (a literal peer, a peer that
        runs for long): skipped by a plain `make bench`, run with --slow or
        when a filter names it.
edges   the number of edges of the input, or None: the report then also
        gives our time and peak memory per edge.
peer_compute_only
        True: the peer's speed-up and the target judge the time the peer
        reports for its computation alone, a line "compute-seconds: X" on
        its standard error (graph-tool's peers: the graph loaded, then the
        call timed). Whether set or not, a peer that reports that line has
        both figures in the report, its whole run (wall time, peak memory)
        and its computation, with the speed-up against each.

Placeholders in ours, peer and stdin
------------------------------------
{bin}         build-bench/bin, our programs
{peers}       build-bench/peers: the C peers (compiled against igraph) and
              the Python peers (copied there), e.g. {peers}/paths_peer.py
{python}      the Debian interpreter that has python3-igraph and
              python3-networkx (/usr/bin/python3)
{tools}       build-bench/bench-tools (the generator `gen`)
{data:NAME}   the path of dataset NAME, generated on first use
{tmp}         a scratch directory of the run, empty at the start of every
              run (for programs that write files)
{src}         the repository root

Targets
-------
Target(speedup=40)          peer time / our time must be >= 40
Target(mem=0.25)            our peak RSS / peer peak RSS must be <= 0.25
Target(time=0.5)            our median wall time must be <= 0.5 s
Target(within=("wc-l er10m", 5))
                            our time <= 5 x the time of that case's own
                            command (which must be in the same run; it is
                            run first when selected by the filter). The
                            case runs that command in turn with ours,
                            after one untimed run of each, and compares
                            the two medians
Target(growth=("kvec er10m scale", 1.3))
                            the case's time per edge <= 1.3 x that of
                            the named case (which runs first, like a
                            `within` reference), and its peak memory per
                            edge no higher; both cases give `edges`
Fields combine; all must hold. Target(..., aim=True) marks a goal that is
reported but does not make the run fail.

Datasets
--------
dataset(name, gen=[...])    arguments of bench-tools/gen, e.g.
                            ["gnm", 1000000, 10000000, 1]
dataset(name, cmd=[...])    argv with placeholders whose standard output
                            is the dataset, e.g. a degree sequence made by
                            ["{bin}/kvec", "{data:ba20k}"]
dataset(name, func=f)       f(path) writes the file
Files live in bench/data, named by the dataset and a hash of what makes
them (parameters, generator source), so a change regenerates them.
"""

import hashlib
import math
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "bench")
DATA_DIR = os.path.join(BENCH, "data")
BUILD = os.environ.get("PLEXUS_BENCH_BUILD", os.path.join(ROOT, "build-bench"))
# Outputs of the runs, one directory per build tree so that runs from
# different trees do not mix.
OUT_DIR = os.path.join(BENCH, "out", os.path.basename(os.path.normpath(BUILD)))
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"


class Target:
    def __init__(self, speedup=None, mem=None, time=None, within=None, growth=None,
                 aim=False):
        self.speedup = speedup
        self.growth = growth
        self.mem = mem
        self.time = time
        self.within = within
        self.aim = aim

    def describe(self):
        parts = []
        if self.speedup is not None:
            parts.append(">=%gx faster" % self.speedup)
        if self.mem is not None:
            parts.append("mem <=%gx peer" % self.mem)
        if self.time is not None:
            parts.append("<=%gs" % self.time)
        if self.within is not None:
            parts.append("<=%gx of [%s]" % (self.within[1], self.within[0]))
        if self.growth is not None:
            parts.append("per edge <=%gx time, <=1x memory of [%s]" % (self.growth[1],
                                                                       self.growth[0]))
        text = ", ".join(parts) if parts else "-"
        return ("aim: " + text) if self.aim else text


class Case:
    def __init__(self, name, ours, peer=None, target=None, check=None, repeat=3,
                 stdin=None, timeout=600, status=0, note=None, slow=False, edges=None,
                 peer_compute_only=False):
        if not isinstance(ours, (list, tuple)) or not ours:
            raise ValueError("case %r: ours must be a non-empty argv list" % name)
        self.name = name
        self.ours = [str(a) for a in ours]
        self.peer = None if peer is None else [str(a) for a in peer]
        self.target = target
        self.check = check
        self.repeat = max(1, int(repeat))
        self.stdin = stdin
        self.timeout = timeout
        self.status = status
        self.note = note
        self.slow = slow
        self.edges = edges
        # The speed-up and the target judge the peer's computation alone
        # ("compute-seconds: X" on its standard error), not its whole run;
        # the report shows both figures either way.
        self.peer_compute_only = peer_compute_only


# ---- datasets --------------------------------------------------------------

class Dataset:
    def __init__(self, name, gen=None, cmd=None, func=None, description=""):
        if sum(x is not None for x in (gen, cmd, func)) != 1:
            raise ValueError("dataset %r: give exactly one of gen, cmd, func" % name)
        self.name = name
        self.gen = None if gen is None else [str(a) for a in gen]
        self.cmd = None if cmd is None else [str(a) for a in cmd]
        self.func = func
        self.description = description


DATASETS = {}


def dataset(name, gen=None, cmd=None, func=None, description=""):
    """Registers a dataset; registering the same name twice with the same
    recipe is harmless, with another recipe an error."""
    d = Dataset(name, gen, cmd, func, description)
    old = DATASETS.get(name)
    if old is not None and (old.gen, old.cmd, old.func) != (d.gen, d.cmd, d.func):
        raise ValueError("dataset %r registered twice with different recipes" % name)
    DATASETS[name] = d
    return name


# The suite's common inputs.
dataset("er10m", gen=["gnm", 1000000, 10000000, 1],
        description="1M nodes, 10M random edges (multigraph without self-loops)")
dataset("er10m_w", gen=["gnm", 1000000, 10000000, 1, "weighted"],
        description="er10m with weights")
dataset("w5m", gen=["gnm", 1000000, 5000000, 2, "weighted"],
        description="1M nodes, 5M weighted edges")
dataset("u5m", gen=["gnm", 1000000, 5000000, 3],
        description="1M nodes, 5M edges")
dataset("d5m", gen=["gnm", 1000000, 5000000, 4, "directed"],
        description="1M nodes, 5M random arcs")
dataset("sp100k", gen=["gnm", 20000, 100000, 5, "simple"],
        description="20k nodes, 100k edges, simple")
dataset("ba20k", gen=["ba", 20000, 3, 6],
        description="scale-free, 20k nodes, m=3")
dataset("dense2k", gen=["dense", 2000, 1000, 7, "weighted"],
        description="2000 nodes, average degree 1000, weighted, simple")
dataset("small60", gen=["gnm", 60, 180, 8, "simple"],
        description="60 nodes, 180 edges, simple")
dataset("star1m", gen=["star", 1000000],
        description="centre 0 and 1M leaves")


def _file_digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        h.update(f.read())
    return h.hexdigest()


_key_cache = {}


def _hash_code(h, code):
    """Feeds a function's code into h: its bytecode and constants, nested
    code objects (generator expressions, inner functions) by their own
    content, since their repr carries a memory address that changes from
    run to run."""
    h.update(code.co_code)
    for c in code.co_consts:
        if hasattr(c, "co_code"):
            _hash_code(h, c)
        else:
            h.update(repr(c).encode())
        h.update(b"\0")


def dataset_key(name):
    """Hash of everything that determines the dataset's bytes."""
    if name in _key_cache:
        return _key_cache[name]
    d = DATASETS.get(name)
    if d is None:
        raise KeyError("unknown dataset %r" % name)
    h = hashlib.sha256()
    if d.gen is not None:
        h.update(b"gen\0" + "\0".join(d.gen).encode())
        h.update(_file_digest(os.path.join(BENCH, "gen.cpp")).encode())
    elif d.cmd is not None:
        h.update(b"cmd\0" + "\0".join(d.cmd).encode())
        for dep in re.findall(r"\{data:([^}]+)\}", " ".join(d.cmd)):
            h.update(dataset_key(dep).encode())
    else:
        h.update(b"func\0" + d.func.__module__.encode() + b"\0")
        _hash_code(h, d.func.__code__)
    key = h.hexdigest()[:12]
    _key_cache[name] = key
    return key


def dataset_path(name):
    return os.path.join(DATA_DIR, "%s-%s.txt" % (name, dataset_key(name)))


# ---- checks ----------------------------------------------------------------

def same_bytes(ours, peer):
    with open(ours, "rb") as a, open(peer, "rb") as b:
        line = 1
        while True:
            x = a.readline()
            y = b.readline()
            if x != y:
                return "line %d differs: %r vs %r" % (line, x[:60], y[:60])
            if not x:
                return None
            line += 1


def _tokens(path):
    with open(path, "rb") as f:
        for line in f:
            yield line.split()


def same_numbers(rel=1e-9, abs_=1e-12):
    """Same lines with the same number of fields; numeric fields equal up to
    the tolerances, other fields equal as text."""
    def check(ours, peer):
        a = _tokens(ours)
        b = _tokens(peer)
        line = 0
        while True:
            line += 1
            x = next(a, None)
            y = next(b, None)
            if x is None and y is None:
                return None
            if x is None or y is None:
                return "line %d: one output ends early" % line
            if len(x) != len(y):
                return "line %d: %d vs %d fields" % (line, len(x), len(y))
            for s, t in zip(x, y):
                if s == t:
                    continue
                try:
                    u, v = float(s), float(t)
                except ValueError:
                    return "line %d: %r vs %r" % (line, s, t)
                if not math.isclose(u, v, rel_tol=rel, abs_tol=abs_):
                    return "line %d: %r vs %r" % (line, s, t)
    return check


def same_lines_unordered(ours, peer):
    with open(ours, "rb") as a, open(peer, "rb") as b:
        x = sorted(a.read().splitlines())
        y = sorted(b.read().splitlines())
    if x == y:
        return None
    return "%d vs %d lines, or different lines" % (len(x), len(y))
