// The builder's work on the server: the catalog load and the region counts.
// Both run on the runtime and report back through a weak handle.

#include <QCoreApplication>
#include <QTimer>

#include "app/spawn.hpp"
#include "join_builder/model/join_builder.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/session.hpp"

namespace tavix::join_builder {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(40);

void report(const std::weak_ptr<JoinBuilder>& weak, const std::string& key, Count count) {
  if (auto builder = weak.lock()) builder->counted(key, std::move(count));
}

// Polls one count's execution until it ends or outlives the limit; holds the
// console (and with it the connection) until then.
void watch(std::weak_ptr<JoinBuilder> weak, std::string key, std::chrono::milliseconds limit,
           std::shared_ptr<tavix_core::Console> console) {
  tavix_core::RunOptions options;
  options.max_rows = 10;
  options.stop_on_error = true;
  auto execution = console->run({key}, options);
  const auto start = std::chrono::steady_clock::now();
  // Done is checked before the limit, so a finished run is always taken.
  auto check = [=]() -> bool {
    if (execution->done()) {
      report(weak, key, count_of(*execution));
      return true;
    }
    if (std::chrono::steady_clock::now() - start > limit) {
      console->cancel();
      report(weak, key, {Count::Message{timed_out_text(std::chrono::duration<double>(limit).count())}});
      return true;
    }
    return false;
  };
  if (check()) return;
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(kPoll);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, check] {
    if (!check()) return;
    timer->stop();
    timer->deleteLater();  // releases the console and the execution
  });
  timer->start();
}

}  // namespace

std::shared_ptr<JoinBuilder> JoinBuilder::open(Options options, QObject* view) {
  if (options.session) options.dialect = options.session->driver();
  auto builder = std::make_shared<JoinBuilder>(std::move(options));
  builder->load(view);
  return builder;
}

void JoinBuilder::load(QObject* view) {
  std::weak_ptr<JoinBuilder> weak = weak_from_this();
  ui::spawn(view, tavix_core::catalog::load(session, database, false),
            [weak](tavix_core::Result<std::shared_ptr<const Catalog>> result) {
              if (auto builder = weak.lock()) builder->loaded(std::move(result));
            });
}

void JoinBuilder::count_regions() {
  auto key = count_key();
  if (!key || !session) return;
  if (auto it = counts.find(*key); it != counts.end() && !it->second.message()) return;
  counts[*key] = {Count::Counting{}};
  std::weak_ptr<JoinBuilder> weak = weak_from_this();
  // Not bound to the view: a count runs to its end after the builder closes.
  ui::spawn(QCoreApplication::instance(), session->console(database),
            [weak, key = *key, limit = count_limit](tavix_core::Result<std::shared_ptr<tavix_core::Console>> console) {
              if (!console.ok()) return report(weak, key, {Count::Message{console.error().text()}});
              watch(weak, key, limit, std::move(console).value());
            });
}

}  // namespace tavix::join_builder
