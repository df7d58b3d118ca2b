"""graph-tool peers, computing on every core (OpenMP) on a graph already in
memory: each job loads the edge list first, then times its computation
alone and reports it as "compute-seconds: X" on standard error, which the
cases that compare with graph-tool's computation read as its time.

    graphtool_peer.py betweenness FILE
        vertex betweenness over all sources, unnormalised, doubled (ordered
        pairs, as brokerload counts them), "%g" per node
    graphtool_peer.py outcomp FILE NODE
        label_out_component of NODE in the directed graph: "OUT: %d"
    graphtool_peer.py reachall FILE NODE
        the four components of NODE as reachsets ALL prints them:
        label_in_component (label_out_component on the reversed view),
        label_out_component, label_components undirected and directed,
        the four timed together
    graphtool_peer.py scc FILE
        label_components of the directed graph: the size of every strongly
        connected component, one per line
    graphtool_peer.py distances FILE NODE
        shortest_distance from NODE (the time of that call alone), printed
        as hopstats prints the distance profile
    graphtool_peer.py local_clustering_w FILE
        weighted local clustering (graph-tool's own weighted definition,
        not Barrat's), its mean over the nodes, "%.8f"
    graphtool_peer.py knn_w FILE
        weighted average nearest-neighbour degree by degree
        (avg_neighbor_corr, "total"), one "k mean" line per degree
    graphtool_peer.py degree FILE
        the degree of every vertex (get_total_degrees), "%d" per line, as
        kvec prints it
    graphtool_peer.py strength FILE
        degree and strength of every vertex (get_total_degrees, without and
        with the weight map), "%d %0.18g" per line, as kvec_w prints it
    graphtool_peer.py inout FILE
        in- and out-degree of every vertex of the directed graph, "%d %d"
        per line, as kvec_io prints it
    graphtool_peer.py assort FILE [DIR]
        scalar_assortativity(g, "total") of the undirected graph; with DIR
        the Pearson coefficient of (out-degree of the tail, in-degree of the
        head) over the arcs, from corr_hist(g, "out", "in"); "%.14g"
    graphtool_peer.py coreness FILE
        kcore_decomposition, "%d" per vertex, as coreness prints it
    graphtool_peer.py hopall FILE
        distance_histogram over every source, as hopall's "hops d count"
        lines
    graphtool_peer.py clust_k FILE
        unweighted local_clustering (a simple graph; further columns are
        ignored) averaged per degree k >= 2: "k C(k) n_k", as clust_k
        prints it
    graphtool_peer.py clust_mean FILE
        the mean of the unweighted local_clustering over every vertex,
        "%.8f": triad_w's figure on a graph whose weights are all 1
    graphtool_peer.py rewire FILE Q OUT
        random_rewire(model="configuration", n_iter=Q, edge_sweep=True,
        no parallel edges, no self-loops), seed 1; the edge list "i j" per
        line written to OUT
    graphtool_peer.py csv FILE
        load_graph_from_csv(hashed=True, skip_first=True) of a CSV edge
        list of names with a header: the names numbered as vertices; prints
        the vertex and edge counts

Every job reports the seconds of its graph-tool call alone (the reading and
the writing left out) as "compute-seconds: X" on standard error; the bench
shows that time beside the whole run's.
"""
import sys
import time


def load(name, directed):
    import numpy as np
    import graph_tool.all as gt
    edges = np.loadtxt(name, dtype=np.int64, ndmin=2, usecols=(0, 1))
    g = gt.Graph(directed=directed)
    n = int(edges.max()) + 1 if len(edges) else 0
    g.add_vertex(n)
    g.add_edge_list(edges)
    return g


def betweenness(name):
    import graph_tool.all as gt
    g = load(name, False)
    t = time.perf_counter()
    vb, _ = gt.betweenness(g, norm=False)
    spent = time.perf_counter() - t
    a = vb.a
    sys.stdout.write("".join("%g\n" % (2 * x) for x in a))
    sys.stderr.write("compute-seconds: %.6f\n" % spent)


def outcomp(name, node):
    import graph_tool.all as gt
    g = load(name, True)
    t = time.perf_counter()
    c = gt.label_out_component(g, g.vertex(node))
    spent = time.perf_counter() - t
    sys.stdout.write("OUT: %d\n" % int(c.a.sum()))
    sys.stderr.write("compute-seconds: %.6f\n" % spent)


def reachall(name, node):
    import graph_tool.all as gt
    g = load(name, True)
    v = g.vertex(node)
    t = time.perf_counter()
    cin = gt.label_out_component(gt.GraphView(g, reversed=True), v)
    cout = gt.label_out_component(g, v)
    weak, weak_sizes = gt.label_components(g, directed=False)
    strong, strong_sizes = gt.label_components(g, directed=True)
    spent = time.perf_counter() - t
    sys.stdout.write("IN: %d\nOUT: %d\nWCC: %d\nSCC: %d\n" % (
        int(cin.a.sum()), int(cout.a.sum()), int(weak_sizes[weak.a[node]]),
        int(strong_sizes[strong.a[node]])))
    sys.stderr.write("compute-seconds: %.6f\n" % spent)


def scc(name):
    import graph_tool.all as gt
    g = load(name, True)
    t = time.perf_counter()
    _, sizes = gt.label_components(g, directed=True)
    spent = time.perf_counter() - t
    sys.stdout.write("".join("%d\n" % x for x in sizes))
    sys.stderr.write("compute-seconds: %.6f\n" % spent)


def load_pairs(name, directed):
    """load() through pandas' C parser where it is installed: numpy's
    loadtxt takes minutes on 10M lines. Comments and blank lines are
    skipped as by the suite's readers; further columns are ignored."""
    try:
        import pandas as pd
    except ImportError:
        return load(name, directed)
    import numpy as np
    import graph_tool.all as gt
    frame = pd.read_csv(name, sep=r"\s+", header=None, usecols=[0, 1], comment="#",
                        dtype=np.int64, engine="c")
    edges = frame.to_numpy()
    g = gt.Graph(directed=directed)
    n = int(edges.max()) + 1 if len(edges) else 0
    g.add_vertex(n)
    g.add_edge_list(edges)
    return g


def distances(name, node):
    import numpy as np
    import graph_tool.all as gt
    g = load_pairs(name, False)
    n = g.num_vertices()
    t = time.perf_counter()
    dist = gt.shortest_distance(g, g.vertex(node))
    spent = time.perf_counter() - t
    d = np.asarray(dist.a, dtype=np.int64)
    # Unreachable nodes come back as the largest int32; they count at
    # distance N.
    unreached = int(np.count_nonzero(d > n))
    reached = d[d <= n]
    largest = int(reached.max()) if len(reached) else 0
    hist = np.bincount(reached, minlength=largest + 1)
    total = int(reached.sum()) + unreached * n
    out = ["%g" % (total / (n - 1)) if n > 1 else "-nan", "%g" % (n if unreached else largest)]
    out += ["%g" % hist[k] for k in range(1, largest + 1)]
    if unreached:
        out += ["0"] * (n - 1 - largest)
        out.append("%g" % unreached)
    sys.stdout.write(" ".join(out) + "\n")
    sys.stderr.write("compute-seconds: %.6f\n" % spent)


def load_weighted(name):
    """The weighted edge list FILE (I J W per line) as an undirected graph
    and its weight property."""
    import numpy as np
    import graph_tool.all as gt
    e = np.loadtxt(name, ndmin=2)
    g = gt.Graph(directed=False)
    g.add_vertex(int(e[:, :2].max()) + 1 if len(e) else 0)
    w = g.new_ep("double")
    g.add_edge_list(np.column_stack([e[:, 0], e[:, 1], e[:, 2]]), eprops=[w])
    return g, w


def local_clustering_w(name):
    import graph_tool.all as gt
    g, w = load_weighted(name)
    t = time.perf_counter()
    c = gt.local_clustering(g, weight=w)
    spent = time.perf_counter() - t
    sys.stdout.write("%.8f\n" % c.a.mean())
    sys.stderr.write("compute-seconds: %.6f\n" % spent)


def knn_w(name):
    import graph_tool.all as gt
    g, w = load_weighted(name)
    t = time.perf_counter()
    h = gt.avg_neighbor_corr(g, "total", "total", weight=w)
    spent = time.perf_counter() - t
    sys.stdout.write("".join("%d %g\n" % (k, m) for k, m in zip(h[2], h[0])))
    sys.stderr.write("compute-seconds: %.6f\n" % spent)


def load_weighted_fast(name):
    """load_weighted through pandas' C parser: the first three columns, a
    missing weight read as 1."""
    import numpy as np
    import pandas as pd
    import graph_tool.all as gt
    frame = pd.read_csv(name, sep=r"\s+", header=None, names=[0, 1, 2], comment="#",
                        dtype={0: np.int64, 1: np.int64, 2: np.float64}, engine="c")
    frame[2] = frame[2].fillna(1.0)
    e = frame.to_numpy()
    g = gt.Graph(directed=False)
    g.add_vertex(int(e[:, :2].max()) + 1 if len(e) else 0)
    w = g.new_ep("double")
    g.add_edge_list(e, eprops=[w])
    return g, w


def report(spent):
    sys.stderr.write("compute-seconds: %.6f\n" % spent)


def write_lines(fmt, *columns):
    """Writes one formatted line per row of the columns, in blocks."""
    out = sys.stdout
    n = len(columns[0])
    step = 1 << 16
    for lo in range(0, n, step):
        rows = zip(*(c[lo:lo + step].tolist() for c in columns))
        out.write("".join(fmt % r for r in rows))


def degree(name):
    g = load_pairs(name, False)
    t = time.perf_counter()
    k = g.get_total_degrees(g.get_vertices())
    spent = time.perf_counter() - t
    write_lines("%d\n", k)
    report(spent)


def strength(name):
    g, w = load_weighted_fast(name)
    t = time.perf_counter()
    v = g.get_vertices()
    k = g.get_total_degrees(v)
    s = g.get_total_degrees(v, eweight=w)
    spent = time.perf_counter() - t
    write_lines("%d %0.18g\n", k, s)
    report(spent)


def inout(name):
    g = load_pairs(name, True)
    t = time.perf_counter()
    v = g.get_vertices()
    kin = g.get_in_degrees(v)
    kout = g.get_out_degrees(v)
    spent = time.perf_counter() - t
    write_lines("%d %d\n", kin, kout)
    report(spent)


def assort(name, directed):
    import numpy as np
    import graph_tool.all as gt
    g = load_pairs(name, directed)
    t = time.perf_counter()
    if not directed:
        r, _ = gt.scalar_assortativity(g, "total")
    else:
        # Pearson's r of the (tail out-degree, head in-degree) pairs of the
        # arcs, from their joint histogram (unit bins from 0).
        h, (bx, by) = gt.corr_hist(g, "out", "in")
        h = np.asarray(h, dtype=np.float64)
        x = np.asarray(bx[:-1], dtype=np.float64)
        y = np.asarray(by[:-1], dtype=np.float64)
        m = h.sum()
        hx, hy = h.sum(axis=1), h.sum(axis=0)
        ex, ey = (hx @ x) / m, (hy @ y) / m
        vx = (hx @ (x * x)) / m - ex * ex
        vy = (hy @ (y * y)) / m - ey * ey
        r = ((x @ h @ y) / m - ex * ey) / np.sqrt(vx * vy)
    spent = time.perf_counter() - t
    sys.stdout.write("nan\n" if r != r else "%.14g\n" % r)
    report(spent)


def coreness(name):
    import graph_tool.all as gt
    g = load_pairs(name, False)
    t = time.perf_counter()
    core = gt.kcore_decomposition(g).a
    spent = time.perf_counter() - t
    write_lines("%d\n", core)
    report(spent)


def hopall(name):
    import graph_tool.all as gt
    g = load_pairs(name, False)
    t = time.perf_counter()
    counts, bins = gt.distance_histogram(g)
    spent = time.perf_counter() - t
    for c, d in zip(counts, bins):
        if d >= 1 and c > 0:
            sys.stdout.write("hops %d %d\n" % (d, c))
    report(spent)


def clust_k(name):
    import numpy as np
    import graph_tool.all as gt
    g = load_pairs(name, False)
    t = time.perf_counter()
    c = gt.local_clustering(g).a
    spent = time.perf_counter() - t
    k = g.get_total_degrees(g.get_vertices()).astype(np.int64)
    keep = k >= 2
    n = np.bincount(k[keep])
    s = np.bincount(k[keep], weights=c[keep])
    sys.stdout.write("".join("%d %.14g %d\n" % (d, s[d] / n[d], n[d])
                             for d in range(len(n)) if n[d]))
    report(spent)


def clust_mean(name):
    import graph_tool.all as gt
    g = load_pairs(name, False)
    t = time.perf_counter()
    c = gt.local_clustering(g)
    spent = time.perf_counter() - t
    sys.stdout.write("%.8f\n" % c.a.mean())
    report(spent)


def rewire(name, q, out):
    import numpy as np
    import pandas as pd
    import graph_tool.all as gt
    g = load_pairs(name, False)
    gt.seed_rng(1)
    t = time.perf_counter()
    gt.random_rewire(g, model="configuration", n_iter=q, edge_sweep=True,
                     parallel_edges=False, self_loops=False)
    spent = time.perf_counter() - t
    pd.DataFrame(g.get_edges().astype(np.int64)).to_csv(out, sep=" ", header=False,
                                                        index=False)
    report(spent)


def csv(name):
    import graph_tool.all as gt
    t = time.perf_counter()
    g = gt.load_graph_from_csv(name, directed=True, hashed=True, skip_first=True,
                               csv_options={"delimiter": ","})
    spent = time.perf_counter() - t
    sys.stdout.write("%d %d\n" % (g.num_vertices(), g.num_edges()))
    report(spent)


if __name__ == "__main__":
    job = sys.argv[1]
    if job == "betweenness":
        betweenness(sys.argv[2])
    elif job == "outcomp":
        outcomp(sys.argv[2], int(sys.argv[3]))
    elif job == "reachall":
        reachall(sys.argv[2], int(sys.argv[3]))
    elif job == "scc":
        scc(sys.argv[2])
    elif job == "distances":
        distances(sys.argv[2], int(sys.argv[3]))
    elif job == "local_clustering_w":
        local_clustering_w(sys.argv[2])
    elif job == "knn_w":
        knn_w(sys.argv[2])
    elif job == "degree":
        degree(sys.argv[2])
    elif job == "strength":
        strength(sys.argv[2])
    elif job == "inout":
        inout(sys.argv[2])
    elif job == "assort":
        assort(sys.argv[2], len(sys.argv) > 3 and sys.argv[3] == "DIR")
    elif job == "coreness":
        coreness(sys.argv[2])
    elif job == "hopall":
        hopall(sys.argv[2])
    elif job == "clust_k":
        clust_k(sys.argv[2])
    elif job == "clust_mean":
        clust_mean(sys.argv[2])
    elif job == "rewire":
        rewire(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    elif job == "csv":
        csv(sys.argv[2])
    else:
        sys.exit("graphtool_peer.py: unknown job " + job)
