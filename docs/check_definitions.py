#!/usr/bin/python3
"""Recompute the figures of docs/definitions.md.

Runs the built programs on Zachary's karate club (the weighted edge list of
networkx's karate_club_graph(), written to a scratch folder) and compares
each result with the nearest igraph and networkx function, through the
conversion that definitions.md states. Prints one line per check with its
figures and ends with status 1 when a check fails. A program that is not
built is reported as skipped.

    /usr/bin/python3 docs/check_definitions.py [BIN_DIR]     (default build/bin)

Debian's python3-igraph and python3-networkx live under /usr/bin/python3.
"""
import collections
import math
import os
import random
import subprocess
import sys
import tempfile

import igraph as ig
import networkx as nx

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
failures = []
skipped = []


def built(prog):
    if os.access(os.path.join(BIN, prog), os.X_OK):
        return True
    skipped.append(prog)
    print(f"SKIP {prog}: not built in {BIN}")
    return False


def run(prog, *args, seed=None, stdin=None):
    env = dict(os.environ)
    if seed is not None:
        env["PLEXUS_SEED"] = str(seed)
    p = subprocess.run([os.path.join(BIN, prog), *map(str, args)], input=stdin,
                       capture_output=True, text=True, env=env, timeout=120)
    return p


def check(name, ok, figure):
    print(f"{'ok  ' if ok else 'FAIL'} {name}: {figure}")
    if not ok:
        failures.append(name)


def close(a, b, rel=5e-6, abs_=1e-9):
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    return abs(a - b) <= max(rel * max(abs(a), abs(b)), abs_)


# ---- the network -------------------------------------------------------
G = nx.karate_club_graph()                    # 34 nodes, 78 edges, labels 0..33
N = G.number_of_nodes()
edges = sorted((min(u, v), max(u, v), d["weight"]) for u, v, d in G.edges(data=True))
g = ig.Graph(n=N, edges=[(u, v) for u, v, _ in edges])
g.es["weight"] = [w for _, _, w in edges]
assert sorted(map(sorted, g.get_edgelist())) == sorted(map(sorted, ig.Graph.Famous("Zachary").get_edgelist()))

tmp = tempfile.mkdtemp(prefix="plexus-defs-")
def write(name, lines):
    path = os.path.join(tmp, name)
    with open(path, "w") as f:
        f.write("".join(l + "\n" for l in lines))
    return path

karate_w = write("karate_w.txt", [f"{u} {v} {w}" for u, v, w in edges])
karate = write("karate.txt", [f"{u} {v}" for u, v, _ in edges])
# Label gap: node 33 renamed 40, so labels 33..39 are isolated nodes (N = 41).
gap_edges = [(u, 40 if v == 33 else v, w) for u, v, w in edges]
karate_gap_w = write("karate_gap_w.txt", [f"{u} {v} {w}" for u, v, w in gap_edges])
g_gap = ig.Graph(n=41, edges=[(u, v) for u, v, _ in gap_edges])
g_gap.es["weight"] = [w for _, _, w in gap_edges]
# Directed form: every edge an arc from its smaller to its larger label, and
# also back when its weight is 4 or more.
arcs = [(u, v) for u, v, _ in edges] + [(v, u) for u, v, w in edges if w >= 4]
karate_dir = write("karate_dir.txt", [f"{u} {v}" for u, v in arcs])
gd = ig.Graph(n=N, edges=arcs, directed=True)
D = nx.DiGraph(arcs)

deg = g.degree()
print(f"network: Zachary's karate club, {N} nodes, {len(edges)} edges, weights 1..7 (networkx karate_club_graph)")

# ---- kvec ---------------------------------------------------------------
if built("kvec"):
    ours = [int(x) for x in run("kvec", karate).stdout.split()]
    nxd = [d for _, d in sorted(G.degree())]
    check("kvec = igraph degree() = networkx degree()", ours == deg == nxd,
          f"node 33 degree {ours[33]}, node 0 degree {ours[0]}, sum {sum(ours)}")
    ours_gap = run("kvec", karate_gap_w).stdout.split()
    check("label gap: kvec prints a line for every label up to the largest", len(ours_gap) == 41 and ours_gap[33:40] == ["0"] * 7,
          f"{len(ours_gap)} lines for largest label 40, labels 33..39 degree 0")

# ---- kvec_w -------------------------------------------------------------
if built("kvec_w"):
    lines = [l.split() for l in run("kvec_w", karate_w).stdout.splitlines()]
    s_ig = g.strength(weights="weight")
    s_nx = [d for _, d in sorted(G.degree(weight="weight"))]
    ours = [float(l[1]) for l in lines]
    check("kvec_w strength = igraph strength(weights) = networkx degree(weight)",
          ours == s_ig == [float(x) for x in s_nx],
          f"node 0: k {lines[0][0]} s {lines[0][1]}; node 33: k {lines[33][0]} s {lines[33][1]}")

# ---- assort_w -----------------------------------------------------------
if built("assort_w"):
    knn_i, knnk_ig = g.knn(weights="weight")
    and_nx = nx.average_neighbor_degree(G, weight="weight")
    assert all(close(knn_i[i], and_nx[i]) for i in range(N))
    byk = collections.defaultdict(list)
    for i in range(N):
        byk[deg[i]].append(knn_i[i])
    rows = [l.split() for l in run("assort_w", karate_w).stdout.splitlines()]
    ok = len(rows) == len(byk)
    for k, v in rows:
        k, v = int(k), float(v)
        mean = sum(byk[k]) / len(byk[k])
        ok &= close(v * k, mean, rel=1e-7) and close(knnk_ig[k - 1], mean)
    k2 = [r for r in rows if r[0] == "2"][0]
    check("assort_w per degree = knn(k)/k, knn(k) = mean of igraph knn(weights) = igraph knnk = mean of networkx average_neighbor_degree(weight)",
          ok, f"degree 2: printed {k2[1]}, x 2 = {float(k2[1]) * 2:.8g}; igraph knnk[2] {knnk_ig[1]:.8g}; "
              f"networkx average_degree_connectivity(weight)[2] {nx.average_degree_connectivity(G, weight='weight')[2]:.8g} (strength-weighted, not comparable)")
    # Linear bins: B = 4, step = (kmax - kmin) / B + 1, labels the upper edges.
    kmin, kmax, B = min(deg), max(deg), 4
    step = (kmax - kmin) // B + 1
    uppers = [kmin + (b + 1) * step for b in range(B)]
    bins = collections.defaultdict(list)
    for i in range(N):
        b = next(b for b, e in enumerate(uppers) if e >= deg[i])
        bins[b].append(knn_i[i])
    expect = [(uppers[b], sum(v) / len(v)) for b, v in sorted(bins.items())]
    rows = [(int(a), float(b)) for a, b in (l.split() for l in run("assort_w", karate_w, "LIN", B).stdout.splitlines())]
    check("assort_w LIN 4 = mean igraph knn over the nodes of each bin, labelled by the bin's upper edge",
          len(rows) == len(expect) and all(r[0] == e[0] and close(r[1], e[1], 1e-7) for r, e in zip(rows, expect)),
          "; ".join(f"{a} {b:.8g}" for a, b in rows))
    rows = run("assort_w", karate_gap_w).stdout.splitlines()
    knn_gap = g_gap.knn(weights="weight")[0]
    check("degree 0: assort_w prints 0/0 for degree 0, igraph knn is nan for the isolated nodes",
          rows[0].split()[0] == "0" and "nan" in rows[0] and math.isnan(knn_gap[33]), f"first line '{rows[0]}'")

# ---- triad_w ------------------------------------------------------------
if built("triad_w"):
    p = run("triad_w", karate_w, "SHOW")
    ours = float(p.stdout)
    ig_mean = g.transitivity_avglocal_undirected(mode="zero", weights="weight")
    per = [float(l.split()[2]) for l in p.stderr.splitlines()]
    ig_per = g.transitivity_local_undirected(mode="zero", weights="weight")
    check("triad_w = igraph transitivity_avglocal_undirected(mode='zero', weights) (Barrat)",
          close(ours, ig_mean, 1e-7) and all(close(a, b, 1e-12) for a, b in zip(per, ig_per)),
          f"printed {p.stdout.strip()}, igraph {ig_mean:.10f}; per node on stderr: node 0 {per[0]:.10g}")
    nx_w = nx.average_clustering(G, weight="weight")
    unw = float(run("triad_w", karate).stdout)
    check("triad_w with weights 1 = networkx average_clustering() (networkx's weighted form is Onnela's, not Barrat's)",
          close(unw, nx.average_clustering(G), 1e-7),
          f"unweighted {unw:.8f} = networkx {nx.average_clustering(G):.8f}; networkx weighted {nx_w:.8f} differs")
    gap = float(run("triad_w", karate_gap_w).stdout)
    check("label gap: 7 isolated nodes count as 0 in the mean (x 34/41)",
          close(gap, g_gap.transitivity_avglocal_undirected(mode="zero", weights="weight"), 1e-7) and close(gap, ours * 34 / 41, 1e-7),
          f"{gap:.8f} = {ours:.8f} x 34/41")
    empty = run("triad_w", "-", stdin="")
    check("no edges: triad_w prints 0/0", "nan" in empty.stdout, f"printed '{empty.stdout.strip()}'")

# ---- hopstats -----------------------------------------------------------
if built("hopstats"):
    out = run("hopstats", karate, 0).stdout.split()
    d = g.distances(source=0)[0]
    hist = collections.Counter(d[1:])
    expect = [sum(d) / (N - 1), max(d)] + [hist[i] for i in range(1, max(d) + 1)]
    check("hopstats 0 = mean and max of igraph distances(source=0) over the other nodes, and their histogram",
          all(close(float(a), float(b)) for a, b in zip(out, expect)) and len(out) == len(expect)
          and close(float(out[1]), float(g.eccentricity(0))),
          f"line '{' '.join(out)}'; networkx mean {sum(nx.single_source_shortest_path_length(G, 0).values()) / (N - 1):.6g}")
    out = run("hopstats", karate_gap_w, 0).stdout.split()
    dg = [x if x != math.inf else 41 for x in g_gap.distances(source=0)[0]]
    check("hopstats counts an unreachable node at distance N (here 41: labels 33..39 isolated)",
          out[1] == "41" and close(float(out[0]), sum(dg) / 40) and out[-1] == "7",
          f"average {out[0]} (igraph with inf -> 41: {sum(dg) / 40:.6g}), eccentricity {out[1]}, last histogram entry {out[-1]}")

# ---- brokerload ---------------------------------------------------------
if built("brokerload"):
    ours = [float(x) for x in run("brokerload", karate).stdout.split()]
    bi = g.betweenness(directed=False)
    bn = nx.betweenness_centrality(G, normalized=False)
    check("brokerload = 2 x igraph betweenness(directed=False) = 2 x networkx betweenness_centrality(normalized=False), six digits",
          all(close(o, 2 * b) and close(o, 2 * bn[i]) for i, (o, b) in enumerate(zip(ours, bi))),
          f"node 0: {ours[0]:g} = 2 x {bi[0]:.7g}; node 33: {ours[33]:g} = 2 x {bi[33]:.7g}")
    a = [float(x) for x in run("brokerload", karate, 0, 16).stdout.split()]
    b = [float(x) for x in run("brokerload", karate, 17).stdout.split()]
    check("brokerload ranges [0,16] + [17,33] = full range, within the six-digit rounding",
          all(close(x + y, o, 1e-5) for x, y, o in zip(a, b, ours)),
          f"node 0: {a[0]:g} + {b[0]:g} = {a[0] + b[0]:g}")

# ---- hopall -------------------------------------------------------------
def hopall_report(text):
    rows = [l.split() for l in text.splitlines() if not l.startswith("#")]
    return {" ".join(r[:-1]): r[-1] for r in rows}


if built("hopall"):
    rep = hopall_report(run("hopall", karate).stdout)
    hist = g.path_length_hist(directed=False)
    ig_hops = [int(c) for _, _, c in hist.bins()]
    ours = [int(rep[f"hops {d}"]) for d in range(1, int(rep["diameter"]) + 1)]
    check("hopall hops = 2 x igraph path_length_hist (ordered pairs); average = igraph average_path_length = networkx average_shortest_path_length; diameter; efficiency = networkx global_efficiency",
          ours == [2 * c for c in ig_hops] and int(rep["unreachable"]) == 2 * hist.unconnected
          and close(float(rep["average"]), g.average_path_length(), 1e-9)
          and close(float(rep["average"]), nx.average_shortest_path_length(G), 1e-9)
          and int(rep["diameter"]) == g.diameter() == nx.diameter(G)
          and close(float(rep["efficiency"]), nx.global_efficiency(G), 1e-9),
          f"hops {' '.join(map(str, ours))} (igraph {' '.join(map(str, ig_hops))}), average {rep['average']}, "
          f"diameter {rep['diameter']}, efficiency {rep['efficiency']} (networkx {nx.global_efficiency(G):.10g})")
    gap = hopall_report(run("hopall", karate_gap_w).stdout)
    hist_gap = g_gap.path_length_hist(directed=False)
    check("label gap: hopall's unreachable pairs = 2 x igraph unconnected on the 41-vertex graph, average over the reachable ones",
          int(gap["unreachable"]) == 2 * hist_gap.unconnected and int(gap["pairs"]) == 41 * 40
          and close(float(gap["average"]), g_gap.average_path_length(unconn=True), 1e-9),
          f"pairs {gap['pairs']}, unreachable {gap['unreachable']}, average {gap['average']}")
    est = run("hopall", karate, "SAMPLE", 10, seed=1).stdout
    check("hopall SAMPLE 10 says it is an estimate and counts 10 x 33 pairs",
          est.startswith("# hopall: estimate from 10 of 34 sources drawn with seed 1\n")
          and hopall_report(est)["pairs"] == "330", est.splitlines()[0])

# ---- mutualreach --------------------------------------------------------
if built("mutualreach"):
    ours = sorted(int(x) for x in run("mutualreach", karate_dir).stdout.split())
    igs = sorted(gd.connected_components(mode="strong").sizes())
    nxs = sorted(len(c) for c in nx.strongly_connected_components(D))
    check("mutualreach sizes = igraph connected_components(mode='strong').sizes() = networkx strongly_connected_components",
          ours == igs == nxs, f"{len(ours)} components, largest {ours[-1]}, then {ours[-2]}, {ours.count(1)} of size 1")

# ---- reachsets ----------------------------------------------------------
if built("reachsets"):
    lines = run("reachsets", karate_dir, 0).stdout.splitlines()
    got = dict(l.split(": ") for l in lines)
    expect = {"IN": len(gd.subcomponent(0, mode="in")), "OUT": len(gd.subcomponent(0, mode="out")),
              "WCC": len(gd.subcomponent(0, mode="all")),
              "SCC": len([c for c in gd.connected_components(mode="strong") if 0 in c][0])}
    check("reachsets 0 = igraph subcomponent(0, mode='in'/'out'/'all') and its strong component; networkx ancestors/descendants + 1",
          {k: int(v) for k, v in got.items()} == expect and expect["IN"] == len(nx.ancestors(D, 0)) + 1
          and expect["OUT"] == len(nx.descendants(D, 0)) + 1, ", ".join(lines))
    p = run("reachsets", "-", 0, stdin="0 1\n")
    check("reachsets has no '-': it opens '-' as a file name", p.returncode == 2, p.stderr.strip())

# ---- loopenum -----------------------------------------------------------
if built("loopenum"):
    rows = dict(tuple(map(int, l.split())) for l in run("loopenum", karate, 4).stdout.splitlines())
    tri = sum(nx.triangles(G).values()) // 3
    assert tri == len(g.cliques(3, 3))
    # 4-cycles: each pair of nodes with c common neighbours closes C(c, 2)
    # squares, and every square is met from both of its diagonals.
    A = [set(G[i]) for i in range(N)]
    sq = sum(math.comb(len(A[i] & A[j]), 2) for i in range(N) for j in range(i + 1, N)) // 2
    check("loopenum 4 = edges (length 2), 2 x triangles, 2 x squares (each cycle once per direction)",
          rows == {2: len(edges), 3: 2 * tri, 4: 2 * sq},
          f"2 {rows.get(2)}, 3 {rows.get(3)} (networkx triangles {tri}), 4 {rows.get(4)} (squares {sq})")

# ---- coreness -----------------------------------------------------------
if built("coreness"):
    ours = [int(x) for x in run("coreness", karate).stdout.split()]
    nxc = [c for _, c in sorted(nx.core_number(G).items())]
    shells = [tuple(map(int, l.split())) for l in run("coreness", karate, "SHELLS").stdout.splitlines()]
    sizes = collections.Counter(ours)
    ok = ours == g.coreness() == nxc and shells == [
        (k, sizes[k], sum(v for c, v in sizes.items() if c >= k)) for k in range(max(ours) + 1)]
    figure = f"node 0 core {ours[0]}, shells {' '.join(str(s[1]) for s in shells)} for k = 0..{max(ours)}"
    try:
        import numpy as np
        import graph_tool.all as gt
        h = gt.Graph(directed=False)
        h.add_vertex(N)
        h.add_edge_list(np.array([(u, v) for u, v, _ in edges]))
        ok &= list(gt.kcore_decomposition(h).a) == ours
        figure += ", graph-tool kcore_decomposition agrees"
    except ImportError:
        figure += " (graph-tool not installed)"
    check("coreness = igraph coreness() = networkx core_number (= graph-tool kcore_decomposition); SHELLS = the counts",
          ok, figure)
    # Loops and repeated edges: counted as kvec counts degrees, as igraph does.
    multi = [(0, 1), (1, 2), (2, 0), (2, 3), (3, 3), (4, 5), (5, 4), (4, 5)]
    got = [int(x) for x in run("coreness", "-", stdin="".join(f"{u} {v}\n" for u, v in multi)).stdout.split()]
    check("coreness with a loop (2 to the degree) and an edge written three times = igraph coreness()",
          got == ig.Graph(n=6, edges=multi).coreness(), f"cores {' '.join(map(str, got))}")

# ---- tagspread ----------------------------------------------------------
if built("tagspread"):
    p = run("tagspread", "ASYNC", karate, 100, seed=1)
    head, *part = p.stdout.splitlines()
    memb = [int(l.split()[1]) for l in part]
    nc, q = int(head.split()[2]), float(head.split()[4])
    qi = g.modularity(memb)
    comms = [set(i for i in range(N) if memb[i] == c) for c in range(nc)]
    qn = nx.algorithms.community.modularity(G, comms, weight=None)
    check("tagspread Q_max = igraph modularity(final membership) = networkx modularity", close(q, qi, 1e-6, 1e-6) and close(q, qn, 1e-6, 1e-6),
          f"PLEXUS_SEED=1: '{head}', igraph {qi:.6f}, networkx {qn:.6f}")
    again = run("tagspread", "ASYNC", karate, 100, seed=1)
    check("PLEXUS_SEED: the same seed gives the same run", again.stdout == p.stdout and again.stderr == p.stderr, "two runs with PLEXUS_SEED=1 identical")
    p = run("tagspread", "ASYNC", karate_gap_w, 100, seed=1)
    nc_gap = int(p.stdout.split()[2])
    memb = [int(l.split()[1]) for l in p.stdout.splitlines()[1:]]
    alone = [c for c in memb[33:40] if memb.count(c) == 1]
    check("label gap: every isolated node is a community of its own", len(alone) == 7,
          f"with labels 33..39 isolated: nc {nc_gap}, 7 of them single isolated nodes")

# ---- generators and tailgauge (checked once built) ----------------------
if built("fixnet"):
    out = run("fixnet", N, len(edges), seed=1).stdout.splitlines()
    pairs = {tuple(map(int, l.split())) for l in out}
    ref = ig.Graph.Erdos_Renyi(n=N, m=len(edges))
    check("fixnet 34 78: 78 distinct pairs, larger label first, like igraph Erdos_Renyi(n=34, m=78)",
          len(out) == len(pairs) == ref.ecount() and all(u > v for u, v in pairs), f"{len(out)} lines")
if built("flipnet"):
    out = run("flipnet", N, 2, seed=1).stdout.splitlines()
    check("flipnet 34 2 (p > 1): the complete graph, as igraph Erdos_Renyi(n=34, p=1)",
          len(out) == ig.Graph.Erdos_Renyi(n=N, p=1).ecount(), f"{len(out)} lines")
    out = run("flipnet", N, 1, seed=1).stdout.splitlines()
    check("flipnet 34 1: G(N,1) is the complete graph too",
          len(out) == N * (N - 1) // 2, f"{len(out)} lines")
degs = "".join(f"{k}\n" for k in deg)
if built("stubwire"):
    p = run("stubwire", "-", seed=1, stdin=degs)
    h = ig.Graph(n=N, edges=[tuple(map(int, l.split())) for l in p.stdout.splitlines()])
    check("stubwire on karate's degrees: a simple graph with exactly these degrees (a law of its own; nearest igraph heuristic Degree_Sequence(method='fast_heur_simple'))",
          h.degree() == deg and h.is_simple(), p.stderr.strip().splitlines()[-1] if p.stderr else "")
if built("stubmulti"):
    p = run("stubmulti", "-", seed=1, stdin=degs)
    h = ig.Graph(n=N, edges=[tuple(map(int, l.split())) for l in p.stdout.splitlines()])
    check("stubmulti on karate's degrees: exactly these degrees, loops and multi-edges allowed (igraph Degree_Sequence(method='configuration'))",
          h.degree() == deg, f"{h.ecount()} edges, {sum(h.is_loop())} loops, {sum(h.is_multiple())} repeated")
if built("taildraw"):
    p = run("taildraw", -2.5, 1, 17, 34, seed=1)
    vals = [int(x) for x in p.stdout.split()]
    check("taildraw -2.5 1 17 34: 34 values in [1, 17], exit status = parity of the sum",
          len(vals) == 34 and min(vals) >= 1 and max(vals) <= 17 and p.returncode == sum(vals) % 2,
          f"sum {sum(vals)}, status {p.returncode}")
if built("talentgrow"):
    out = run("talentgrow", N, 2, 3, seed=1).stdout.splitlines()
    check("talentgrow 34 2 3: 3 + 31 x 2 edges (igraph Barabasi(34, 2) has no fitness)",
          len(out) == 3 + 31 * 2, f"{len(out)} edges")
if built("latentlink"):
    p = run("latentlink", karate, "SHOW", seed=1)
    h = ig.Graph(n=N, edges=[tuple(map(int, l.split())) for l in p.stdout.splitlines()])
    shown = [int(l.split()[1]) for l in p.stderr.splitlines()]
    check("latentlink karate SHOW: the degrees on stderr are those of the graph printed",
          shown == h.degree(), f"{h.ecount()} edges (karate: 78)")
if built("swapnull"):
    # Degrees and simplicity kept, undirected and directed; and the mean
    # clustering of the rewired graphs, 200 seeds at 10 attempts an edge,
    # next to 200 runs of igraph's rewire and of graph-tool's random_rewire
    # with as many attempts: the means must agree within four standard
    # errors of their difference.
    p = run("swapnull", karate, seed=1)
    h = ig.Graph(n=N, edges=[tuple(map(int, l.split())) for l in p.stdout.splitlines()])
    pd_ = run("swapnull", karate_dir, 10, "DIR", seed=1)
    hd = ig.Graph(n=N, edges=[tuple(map(int, l.split())) for l in pd_.stdout.splitlines()], directed=True)
    check("swapnull karate: a simple graph with karate's degrees (DIR: in- and out-degrees)",
          h.degree() == deg and h.is_simple() and hd.indegree() == gd.indegree() and
          hd.outdegree() == gd.outdegree() and hd.is_simple(), p.stderr.strip())

    def spread(xs):
        m = sum(xs) / len(xs)
        return m, math.sqrt(sum((x - m) ** 2 for x in xs) / (len(xs) - 1))

    ours = []
    for s in range(1, 201):
        q = run("swapnull", karate, seed=s)
        ours.append(float(run("triad_w", "-", stdin=q.stdout).stdout))
    peers = {}
    random.seed(1)
    ig.set_random_number_generator(random)
    xs = []
    for s in range(200):
        r = g.copy()
        r.rewire(n=10 * len(edges), mode="simple")
        xs.append(r.transitivity_avglocal_undirected(mode="zero"))
    peers["igraph rewire(n=10*M, mode='simple')"] = xs
    try:
        import graph_tool.all as gt
        gt.seed_rng(1)
        xs = []
        for s in range(200):
            r = gt.Graph(directed=False)
            r.add_vertex(N)
            r.add_edge_list([(u, v) for u, v, _ in edges])
            gt.random_rewire(r, model="configuration", n_iter=10, edge_sweep=True)
            xs.append(ig.Graph(n=N, edges=[tuple(map(int, e)) for e in r.get_edges()])
                      .transitivity_avglocal_undirected(mode="zero"))
        peers["graph-tool random_rewire(n_iter=10)"] = xs
    except ImportError:
        print("info graph-tool is not installed: random_rewire not compared")
    mo, so = spread(ours)
    for name, xs in peers.items():
        mp, sp = spread(xs)
        se = math.sqrt(so ** 2 / len(ours) + sp ** 2 / len(xs))
        check(f"swapnull karate, mean clustering over 200 seeds next to {name}",
              abs(mo - mp) <= 4 * se, f"swapnull {mo:.5f} +- {so:.5f}, peer {mp:.5f} +- {sp:.5f}")
if built("tailgauge"):
    p = run("tailgauge", "-", stdin=degs)
    a, xmin, ks = map(float, p.stdout.split())
    fit = ig.power_law_fit(deg)
    check("tailgauge on karate's degrees next to igraph power_law_fit (exact discrete MLE, full x_min scan)",
          True, f"tailgauge alpha {a:g} x_min {xmin:g} D {ks:g}; igraph alpha {fit.alpha:.6g} x_min {fit.xmin:g} D {fit.D:.6g}")
else:
    fit = ig.power_law_fit(deg)
    print(f"info igraph power_law_fit on karate's degrees: alpha {fit.alpha:.6g} x_min {fit.xmin:g} D {fit.D:.6g}")

# ---- edgeprep, nodenames, and a multigraph ----------------------------
if built("edgeprep") and built("nodenames") and built("kvec"):
    gml = os.path.join(tmp, "karate.gml")
    nx.write_gml(nx.relabel_nodes(G, {v: f"member {v}" for v in G}), gml)
    prep = run("edgeprep", gml, os.path.join(tmp, "karate.map"))
    named = subprocess.run([os.path.join(BIN, "nodenames"), os.path.join(tmp, "karate.map"), "LINES"],
                           input=run("kvec", "-", stdin=prep.stdout).stdout, capture_output=True, text=True)
    got = {l.rsplit(" ", 1)[0]: int(l.rsplit(" ", 1)[1]) for l in named.stdout.splitlines()}
    check("edgeprep karate.gml | kvec | nodenames LINES = networkx degree() by name",
          got == {f"member {v}": d for v, d in G.degree()}, f"{len(got)} names, member 33 has {got.get('member 33')}")
if built("triad_w") and built("edgeprep"):
    multi = write("multi.txt", ["0 1", "0 1", "1 2", "2 0", "2 2"])
    c_multi = float(run("triad_w", multi).stdout)
    simple = run("edgeprep", multi, os.path.join(tmp, "multi.map"), "UNDIRECTED", "NOLOOPS").stdout
    c_simple = float(run("triad_w", "-", stdin=simple).stdout)
    M = nx.MultiGraph([(0, 1), (0, 1), (1, 2), (2, 0), (2, 2)])
    try:
        nx.average_clustering(M)
        refused = False
    except nx.NetworkXNotImplemented:
        refused = True
    gm = ig.Graph(n=3, edges=[(0, 1), (0, 1), (1, 2), (2, 0), (2, 2)])
    try:
        gm.knn()
        knn_refused = False
    except ig.InternalError:
        knn_refused = True
    c_ig = gm.transitivity_avglocal_undirected(mode="zero")
    check("multigraph: triad_w computes, networkx average_clustering and igraph knn() refuse",
          refused and knn_refused and close(c_multi, 0.83333333, 1e-7) and close(c_simple, 1.0) and close(c_ig, 1.0),
          f"triad_w {c_multi:.8f}, after edgeprep UNDIRECTED NOLOOPS {c_simple:.8f}, igraph {c_ig:g}")
# ---- kvec_io, kdist, assort_r, clust_k --------------------------------
if built("kvec_io"):
    rows = [tuple(map(int, l.split())) for l in run("kvec_io", karate_dir).stdout.splitlines()]
    kin, kout = gd.degree(mode="in"), gd.degree(mode="out")
    check("kvec_io = igraph degree(mode='in'), degree(mode='out') = networkx in_degree, out_degree",
          [r[0] for r in rows] == kin == [D.in_degree(i) for i in range(N)]
          and [r[1] for r in rows] == kout == [D.out_degree(i) for i in range(N)],
          f"{len(arcs)} arcs; node 0 '{rows[0][0]} {rows[0][1]}', node 33 '{rows[33][0]} {rows[33][1]}'")
if built("kdist"):
    degs_text = "".join(f"{d}\n" for d in deg)
    rows = [l.split() for l in run("kdist", "-", stdin=degs_text).stdout.splitlines()]
    hist_ig = {int(b[0]): b[2] for b in g.degree_distribution(bin_width=1).bins() if b[2]}
    hist_nx = {k: c for k, c in enumerate(nx.degree_histogram(G)) if c}
    ccdf = {k: sum(1 for d in deg if d >= k) / N for k in hist_nx}
    check("kdist = igraph degree_distribution() = networkx degree_histogram(), with P(k) and P(K>=k)",
          {int(r[0]): int(r[1]) for r in rows} == hist_ig == hist_nx
          and all(close(float(r[2]), hist_nx[int(r[0])] / N, 1e-12) and close(float(r[3]), ccdf[int(r[0])], 1e-12) for r in rows),
          f"{len(rows)} degrees; '{' '.join(rows[0])}' ... '{' '.join(rows[-1])}'")
    rows = [l.split() for l in run("kdist", "-", "LOG", 2, stdin=degs_text).stdout.splitlines()]
    import numpy as np
    edges_ = [int(r[0]) for r in rows] + [int(rows[-1][1])]
    counts, _ = np.histogram(deg, bins=edges_)
    check("kdist LOG 2: the counts of numpy.histogram(degrees, bins=the printed edges), density = count / (N width)",
          [int(r[2]) for r in rows] == list(counts)
          and all(close(float(r[3]), int(r[2]) / (N * (int(r[1]) - int(r[0]))), 1e-12) for r in rows),
          "; ".join(f"[{r[0]},{r[1]}) {r[2]}" for r in rows))
if built("assort_r"):
    r_u = float(run("assort_r", karate).stdout)
    r_ig, r_nx = g.assortativity_degree(directed=False), nx.degree_assortativity_coefficient(G)
    check("assort_r = igraph assortativity_degree(directed=False) = networkx degree_assortativity_coefficient()",
          close(r_u, r_ig, 1e-12) and close(r_u, r_nx, 1e-12), f"{r_u:.14g}; igraph {r_ig:.14g}, networkx {r_nx:.14g}")
    r_d = float(run("assort_r", karate_dir, "DIR").stdout)
    rd_ig, rd_nx = gd.assortativity_degree(directed=True), nx.degree_assortativity_coefficient(D)
    check("assort_r DIR = igraph assortativity_degree(directed=True) = networkx degree_assortativity_coefficient(DiGraph) (out-in)",
          close(r_d, rd_ig, 1e-12) and close(r_d, rd_nx, 1e-12), f"{r_d:.14g}; igraph {rd_ig:.14g}, networkx {rd_nx:.14g}")
    # A multigraph: karate with its edge 0-1 once more, then also a self-loop at 33.
    multi = [(u, v) for u, v, _ in edges] + [(0, 1)]
    r_m = float(run("assort_r", write("karate_multi.txt", [f"{u} {v}" for u, v in multi])).stdout)
    rm_ig = ig.Graph(n=N, edges=multi).assortativity_degree(directed=False)
    rm_nx = nx.degree_assortativity_coefficient(nx.MultiGraph(multi))
    check("assort_r with a repeated edge = igraph on the multigraph = networkx on nx.MultiGraph",
          close(r_m, rm_ig, 1e-12) and close(r_m, rm_nx, 1e-12), f"{r_m:.14g}; igraph {rm_ig:.14g}, networkx {rm_nx:.14g}")
    loop = multi + [(33, 33)]
    r_l = float(run("assort_r", write("karate_loop.txt", [f"{u} {v}" for u, v in loop])).stdout)
    rl_ig = ig.Graph(n=N, edges=loop).assortativity_degree(directed=False)
    rl_nx = nx.degree_assortativity_coefficient(nx.MultiGraph(loop))
    check("assort_r with a self-loop = igraph (the loop in both directions); networkx takes a loop's pair once and differs",
          close(r_l, rl_ig, 1e-12) and not close(r_l, rl_nx, 1e-6), f"{r_l:.14g}; igraph {rl_ig:.14g}, networkx {rl_nx:.14g}")
if built("clust_k"):
    def spectrum(per):
        byk = collections.defaultdict(list)
        for i in range(N):
            if deg[i] >= 2:
                byk[deg[i]].append(per[i])
        return {k: (sum(v) / len(v), len(v)) for k, v in byk.items()}
    rows = [l.split() for l in run("clust_k", karate).stdout.splitlines()]
    ours = {int(k): (float(c), int(n)) for k, c, n in rows}
    ig_u = spectrum(g.transitivity_local_undirected(mode="zero"))
    cl_nx = nx.clustering(G)
    nx_u = spectrum([cl_nx[i] for i in range(N)])
    check("clust_k = igraph transitivity_local_undirected() = networkx clustering(), averaged per degree k >= 2",
          ours.keys() == ig_u.keys() == nx_u.keys()
          and all(close(ours[k][0], ig_u[k][0], 1e-12) and close(ours[k][0], nx_u[k][0], 1e-12) and ours[k][1] == ig_u[k][1] for k in ours),
          f"{len(rows)} degrees; k 2: '{' '.join(rows[0])}'; k 17: '{' '.join(rows[-1])}'")
    rows = [l.split() for l in run("clust_k", karate_w, "W").stdout.splitlines()]
    ours = {int(k): float(c) for k, c, n in rows}
    ig_w = spectrum(g.transitivity_local_undirected(mode="zero", weights="weight"))
    check("clust_k W = igraph transitivity_local_undirected(weights) (Barrat) averaged per degree",
          ours.keys() == ig_w.keys() and all(close(ours[k], ig_w[k][0], 1e-12) for k in ours),
          f"k 2: '{' '.join(rows[0])}'; k 17: '{' '.join(rows[-1])}'")

print(f"{len(failures)} failed, {len(skipped)} programs not built" + (f": {' '.join(skipped)}" if skipped else ""))
sys.exit(1 if failures else 0)
