// A 64 KB reply with 20 SQL blocks arrives in 1 KB pieces; after each piece
// one poll copies the text into the panel's model and redraws the panel.
// The p99 of that update, beside the 16 ms frame.

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ai_panel/panel_widget.hpp"
#include "ai_panel/settings_cache.hpp"

namespace {

namespace ai = tavix_core::ai;
using namespace tavix::ai_panel;
using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 16.0;

std::string reply() {
  std::string out;
  for (int block = 0; block < 20; ++block) {
    for (int line = 0; line < 12; ++line)
      out += "- Step " + std::to_string(block) + "." + std::to_string(line) +
             ": **join** `orders` with `customers` on the key, then keep the rows of this month only.\n";
    out += "```sql\n";
    for (int line = 0; line < 18; ++line)
      out += "SELECT o.id, c.name, SUM(o.total) AS revenue FROM orders o JOIN customers c ON c.id = o.customer_id -- " +
             std::to_string(line) + "\n";
    out += "```\n";
  }
  out.resize(std::min<std::size_t>(out.size(), std::size_t{64} * 1024));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ai::AiSettings s;
  s.provider = ai::Provider::Ollama;
  auto cache = std::make_shared<SettingsCache>();
  cache->set(s);

  std::shared_ptr<ai::AiRun> run;
  PanelServices services;
  services.settings = [cache] { return cache->settings(); };
  services.prepare = [](ai::context::PrepareInput in, std::function<void(ai::context::PrepareResult)> done) {
    ai::context::Prepared p;
    p.task = std::move(in.task);
    done(std::move(p));
  };
  services.stream = [&run](ai::AiConfig c, std::string, std::vector<ai::Message>) {
    run = std::make_shared<ai::AiRun>(c.model);
    return run;
  };
  services.check = [](std::string, std::string, std::function<void(tavix_core::Result<std::string>)> done) {
    done(std::string("plan"));
  };
  services.summary = [](std::string, std::function<void(ai::SchemaSummary)>) {};
  services.now = [] { return Clock::now(); };
  PanelWidget panel(
      services, TabLink{}, [] {}, [] {});
  panel.resize(1000, 400);
  panel.show();

  const std::string text = reply();
  std::vector<double> samples;
  for (int round = 0; round < 5; ++round) {
    panel.model().start(ai::Task{ai::Task::Ask{"bench"}});
    for (std::size_t at = 0; at < text.size(); at += 1024) {
      run->push(std::string_view(text).substr(at, 1024));
      const auto start = Clock::now();
      panel.poll_once();
      QApplication::processEvents();
      samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    run->finish(std::nullopt);
    panel.poll_once();
  }
  std::sort(samples.begin(), samples.end());
  const double p50 = samples[samples.size() / 2];
  const double p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
  std::printf("64 KB reply, 20 code blocks, 1 KB per poll, %zu polls: p50 %.3f ms  p99 %.3f ms\n", samples.size(), p50,
              p99);
  std::printf("frame budget %.1f ms\n", kFrameMs);
  std::printf("figure ai_panel_poll_p50 %.3f ms\n", p50);
  std::printf("figure ai_panel_poll_p99 %.3f ms\n", p99);
  std::printf("ratio ai_panel_poll %.2f\n", kFrameMs / p99);
  return 0;
}
