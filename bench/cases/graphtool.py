"""graph-tool (python3-graph-tool, OpenMP on every core as it starts) doing
the jobs of our programs that it has. Each peer job of
bench/peers/graphtool_peer.py reads the file with pandas into a graph, times
its graph-tool call alone and reports it as "compute-seconds: X": the report
gives the peer's whole run and its computation alone, with our speed-up
against each. Our programs run on every core too.

The other graph-tool cases sit with the other peers of the same program:
brokerload and hopstats in paths.py, reachsets and mutualreach in
connectivity.py, triad_w and assort_w (weighted) in measures_w.py, coreness
and hopall in hopcore.py, swapnull in swapnull.py."""
from benchlib import Case, dataset, same_bytes, same_numbers

# w5m_simple without its weights: a simple graph that triad_w reads with
# every weight 1, where Barrat's coefficient is the unweighted one.
dataset("w5m_pairs", cmd=["cut", "-d", " ", "-f1,2", "{data:w5m_simple}"],
        description="w5m_simple without the weight column")

_GT = ["{python}", "{peers}/graphtool_peer.py"]

CASES = [
    Case("kvec er10m graph-tool",
         ["{bin}/kvec", "{data:er10m}"],
         peer=_GT + ["degree", "{data:er10m}"],
         check=same_bytes, repeat=3, peer_compute_only=True,
         note="peer: get_total_degrees (one thread: graph-tool does not parallelise it)"),
    Case("kvec_w er10m_w graph-tool",
         ["{bin}/kvec_w", "{data:er10m_w}"],
         peer=_GT + ["strength", "{data:er10m_w}"],
         check=same_numbers(rel=1e-12), repeat=3, peer_compute_only=True,
         note="peer: get_total_degrees without and with the weight map (strength); "
              "its sums run in another order, hence the tolerance"),
    Case("kvec_io er10m graph-tool",
         ["{bin}/kvec_io", "{data:er10m}"],
         peer=_GT + ["inout", "{data:er10m}"],
         check=same_bytes, repeat=3, peer_compute_only=True,
         note="peer: get_in_degrees and get_out_degrees of the directed graph"),
    Case("assort_r er10m graph-tool",
         ["{bin}/assort_r", "{data:er10m}"],
         peer=_GT + ["assort", "{data:er10m}"],
         check=same_numbers(rel=1e-9), repeat=3, peer_compute_only=True,
         note="peer: scalar_assortativity(g, \"total\")"),
    Case("assort_r er10m DIR graph-tool",
         ["{bin}/assort_r", "{data:er10m}", "DIR"],
         peer=_GT + ["assort", "{data:er10m}", "DIR"],
         check=same_numbers(rel=1e-9), repeat=3, peer_compute_only=True,
         note="peer: Pearson's r from corr_hist(g, \"out\", \"in\") (scalar_assortativity "
              "takes one degree kind for both ends of an arc)"),
    Case("clust_k w5m_simple graph-tool",
         ["{bin}/clust_k", "{data:w5m_simple}"],
         peer=_GT + ["clust_k", "{data:w5m_simple}"],
         check=same_numbers(rel=1e-9), repeat=3, peer_compute_only=True,
         note="peer: unweighted local_clustering averaged per degree (the weights ignored)"),
    Case("triad_w w5m_pairs graph-tool",
         ["{bin}/triad_w", "{data:w5m_pairs}"],
         peer=_GT + ["clust_mean", "{data:w5m_pairs}"],
         check=same_numbers(rel=0, abs_=1.5e-8), repeat=3, peer_compute_only=True,
         note="every weight 1: Barrat's coefficient is the unweighted one; peer: the mean "
              "of local_clustering over every vertex (last printed digit may round apart)"),
    # The whole run is the comparison here: reading and numbering the names
    # is the job. graph-tool writes no edge list, so nothing is compared.
    # Its run takes about 25 s: one run keeps a plain `make bench` short.
    Case("edgeprep names10m_csv graph-tool",
         ["{bin}/edgeprep", "{data:names10m_csv}", "{tmp}/map.txt"],
         peer=_GT + ["csv", "{data:names10m_csv}"],
         repeat=1, edges=10000000,
         note="peer: load_graph_from_csv(hashed=True) of the names; outputs not compared "
              "(the peer prints only its vertex and edge counts)"),
]
