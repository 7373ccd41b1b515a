// Automatic layout of a generated schema (500 tables, 800 foreign keys, then
// 5,000 and 8,000): the full preset over all tables and the focus preset
// over the biggest hub's depth-2 neighbourhood, against Graphviz dot on the
// same boxes (rankdir=LR, the preset's gaps, run as a process and read from
// -Tplain; its time a context figure) and the plain grid of all tables. Every layout is scored by
// routing each relationship and counting crossings and total length.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "../support/short.hpp"
#include "erd_schema.hpp"

namespace {

using namespace tavix_core::erd;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(std::lround(static_cast<double>(v.size() - 1) * q))];
}

struct Timed {
  std::vector<Point> positions;
  double median_ms = 0;
  double p95_ms = 0;
};

Timed time_layout(const std::vector<Size>& sizes, const std::vector<EdgePair>& edges, const LayoutGaps& gaps,
                  int runs) {
  Timed t;
  std::vector<double> ms;
  t.positions = layout(sizes, edges, gaps);  // warm-up, not timed
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    t.positions = layout(sizes, edges, gaps);
    ms.push_back(ms_since(start));
  }
  t.median_ms = percentile(ms, 0.5);
  t.p95_ms = percentile(ms, 0.95);
  return t;
}

int dot_limit_s() {
  const char* v = std::getenv("TAVIX_BENCH_DOT_LIMIT");
  return v && *v ? std::atoi(v) : 120;
}

struct DotRun {
  std::vector<Point> positions;
  double ms = 0;
  bool timed_out = false;
};

// Graphviz dot on the same boxes, stopped after the time limit; none when
// dot is missing or fails.
std::optional<DotRun> run_dot(const std::vector<Size>& sizes, const std::vector<EdgePair>& edges,
                              const LayoutGaps& gaps) {
  const std::string dir = fmt::format("/tmp/tavix-erd-bench-{}", getpid());
  std::system(fmt::format("mkdir -p {}", dir).c_str());
  const std::string in = dir + "/g.dot", out = dir + "/g.plain";
  {
    std::ofstream f(in);
    f << fmt::format("digraph g {{\n rankdir=LR; splines=false; ranksep={}; nodesep={};\n", gaps.layer_gap / 72.0,
                     gaps.y_gap / 72.0);
    f << " node [shape=box, fixedsize=true, label=\"\"];\n";
    for (std::size_t i = 0; i < sizes.size(); ++i)
      f << fmt::format(" n{} [width={}, height={}];\n", i, sizes[i].first / 72.0, sizes[i].second / 72.0);
    // Parent to child, so parents rank left as in our layout.
    for (const auto& [child, parent] : edges) f << fmt::format(" n{} -> n{};\n", parent, child);
    f << "}\n";
  }
  const auto start = Clock::now();
  const int rc =
      std::system(fmt::format("timeout {} dot -Tplain -o {} {} 2>/dev/null", dot_limit_s(), out, in).c_str());
  const double ms = ms_since(start);
  if (WIFEXITED(rc) && WEXITSTATUS(rc) == 124) {
    std::system(fmt::format("rm -rf {}", dir).c_str());
    return DotRun{{}, ms, true};
  }
  if (rc != 0) return std::nullopt;
  std::ifstream f(out);
  std::string line;
  double height = 0;
  std::vector<Point> pos(sizes.size());
  while (std::getline(f, line)) {
    std::istringstream ls(line);
    std::string kind;
    ls >> kind;
    if (kind == "graph") {
      double scale, w;
      ls >> scale >> w >> height;
    } else if (kind == "node") {
      std::string name;
      double x, y;
      ls >> name >> x >> y;
      const std::size_t i = std::stoul(name.substr(1));
      pos[i] = {static_cast<float>(x * 72 - sizes[i].first / 2),
                static_cast<float>((height - y) * 72 - sizes[i].second / 2)};
    }
  }
  std::system(fmt::format("rm -rf {}", dir).c_str());
  return DotRun{pos, ms, false};
}

void figure(const std::string& name, double value, const char* unit) {
  std::printf("figure %s %.4g %s\n", name.c_str(), value, unit);
}
void ratio(const std::string& name, double value) { std::printf("ratio %s %.4g\n", name.c_str(), value); }

// Crossings can be zero: a ratio over zero uses one instead.
double over(double peer, double ours) { return peer / std::max(ours, 1.0); }

struct Result {
  double median_ms = 0;
};

Result run(std::size_t tables, std::size_t fks, int runs) {
  const auto s = erd_bench::generate(tables, fks, 20261227);
  const std::string tag = fmt::format("erd_layout_{}", tables);
  std::printf("# %zu tables, %zu relationships, seed 20261227\n", s.model.tables.size(), s.model.edges.size());

  const auto full = time_layout(s.sizes, s.edges, LayoutGaps::full(), runs);
  const auto ours = erd_bench::score(erd_bench::routes(s, full.positions));
  figure(tag + "_full_median", full.median_ms, "ms");
  figure(tag + "_full_p95", full.p95_ms, "ms");
  figure(tag + "_full_crossings", static_cast<double>(ours.crossings), "crossings");
  figure(tag + "_full_length", ours.length, "units");

  // The focus view of the table with the most relationships.
  const auto adj = s.model.adjacency();
  std::size_t hub = 0;
  for (std::size_t i = 1; i < adj.size(); ++i)
    if (adj[i].size() > adj[hub].size()) hub = i;
  const auto focus_set = s.model.neighbours(hub, 2);
  std::vector<std::size_t> local(s.sizes.size(), SIZE_MAX);
  std::vector<Size> focus_sizes;
  for (auto t : focus_set) {
    local[t] = focus_sizes.size();
    focus_sizes.push_back(s.sizes[t]);
  }
  std::vector<EdgePair> focus_edges;
  for (const auto& [a, b] : s.edges)
    if (local[a] != SIZE_MAX && local[b] != SIZE_MAX) focus_edges.push_back({local[a], local[b]});
  const auto focus = time_layout(focus_sizes, focus_edges, LayoutGaps::focus(), runs);
  figure(tag + "_focus_tables", static_cast<double>(focus_sizes.size()), "tables");
  figure(tag + "_focus_median", focus.median_ms, "ms");
  figure(tag + "_focus_p95", focus.p95_ms, "ms");

  const auto grid = layout(s.sizes, {}, LayoutGaps::full());
  const auto grid_score = erd_bench::score(erd_bench::routes(s, grid));
  figure(tag + "_grid_crossings", static_cast<double>(grid_score.crossings), "crossings");
  figure(tag + "_grid_length", grid_score.length, "units");
  ratio(tag + "_crossings_vs_grid",
        over(static_cast<double>(grid_score.crossings), static_cast<double>(ours.crossings)));
  ratio(tag + "_length_vs_grid", grid_score.length / ours.length);

  auto dot = run_dot(s.sizes, s.edges, LayoutGaps::full());
  if (dot && dot->timed_out) {
    // Only a bound: dot had not finished when it was stopped.
    figure(tag + "_dot_time_at_least", dot->ms, "ms");
    // dot is another program doing other work (its own parsing, ranking, splines): context.
    figure("context_" + tag + "_time_vs_dot_at_least", dot->ms / full.median_ms, "x");
  } else if (dot) {
    const auto dot_score = erd_bench::score(erd_bench::routes(s, dot->positions));
    figure(tag + "_dot_time", dot->ms, "ms");
    figure(tag + "_dot_crossings", static_cast<double>(dot_score.crossings), "crossings");
    figure(tag + "_dot_length", dot_score.length, "units");
    figure("context_" + tag + "_time_vs_dot", dot->ms / full.median_ms, "x");
    ratio(tag + "_crossings_vs_dot",
          over(static_cast<double>(dot_score.crossings), static_cast<double>(ours.crossings)));
    ratio(tag + "_length_vs_dot", dot_score.length / ours.length);
  } else {
    std::printf("# dot is not installed or failed (scripts/deps installs graphviz)\n");
  }
  return {full.median_ms};
}

}  // namespace

int main(int argc, char** argv) {
  const bool small_only = argc > 1 && std::string(argv[1]) == "--small";
  const auto small = run(500, 800, bench_short::pick(101, 21));
  if (small_only) return 0;
  // The short mode's large schema is 1,000 tables: dot takes half a minute on 5,000.
  const auto large = run(bench_short::pick<std::size_t>(5000, 1000), bench_short::pick<std::size_t>(8000, 1600), 21);
  figure("erd_layout_growth", large.median_ms / small.median_ms, "x");
  // Ten times the schema in at most fifteen times the time.
  ratio("erd_layout_growth_vs_15x", 15.0 / (large.median_ms / small.median_ms));
  return 0;
}
