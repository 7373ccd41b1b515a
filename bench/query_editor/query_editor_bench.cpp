// Keystrokes in the middle of 1 MB and 2 MB SQL scripts: each types one
// character (or erases one) at the caret, then styles the visible rows as a
// paint would and, for the SQL editor, places the statement box. The peer is
// a QsciScintilla with QScintilla's own QsciLexerSQL restyling the same edits.
// The SQL editor parses large scripts in the background: the keystroke's UI
// time is measured, then, typing again, the time until the visible rows'
// styles follow the text (the style query), until all styles do, and the
// longest the UI thread spends taking a parse's result (the event-loop pass,
// also without the painting in it, wall and the UI thread's CPU time, and
// the paints themselves).
// Offscreen; painting itself is left out (it is the same widget for both).
// Also: a whole repaint of the view at rest by script size, for the SQL
// editor and the peer; the text result mode scrolling a million rows beside
// the same lines shaped by QPainter::drawText, and the completion provider
// per keystroke.

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "query/model/sql_completion.hpp"
#include "query/model/text_view.hpp"
#include "query/statement_box.hpp"
#include "query/text_result.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "tavix/session/session.hpp"
#include "widgets/code_editor.hpp"

#include "../support/catalog.hpp"
#include "../support/latency.hpp"
#include "../support/short.hpp"

namespace {

using bench_latency::Clock;
using S = QsciScintillaBase;

using bench_latency::ms_since;
using bench_latency::Stats;
using bench_latency::stats;

Stats report(const std::string& name, const std::vector<double>& ms, const char* unit = "keystrokes") {
  const Stats s = stats(ms);
  std::printf("%-30s p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms  (%zu %s)\n", name.c_str(), s.p50, s.p99, s.max,
              ms.size(), unit);
  std::printf("figure %s_p50 %.4g ms\n", name.c_str(), s.p50);
  std::printf("figure %s_p99 %.4g ms\n", name.c_str(), s.p99);
  return s;
}

// A script of `bytes` bytes: statements with strings, comments, numbers,
// quoted names, joins, a dollar quote and DML.
std::string script(std::size_t bytes) {
  const char* statements[] = {
      "SELECT o.id, o.total * 1.2 AS gross, c.name FROM orders o JOIN customers c ON c.id = o.customer_id\n",
      "  WHERE o.created_at > '2024-01-01' AND o.note <> 'it''s -- not a comment' ORDER BY 2 DESC LIMIT 50;\n",
      "-- monthly totals\nSELECT date_trunc('month', created_at) AS m, count(*), sum(total) FROM orders GROUP BY 1;\n",
      "INSERT INTO audit (\"user\", action, at) VALUES ('ann', 'login', now()), ('bob', 'logout', now());\n",
      "UPDATE `inventory` SET qty = qty - 3 WHERE sku IN ('A-1', 'B-2', 'C-3') /* restock later */;\n",
      "SELECT $$ a dollar-quoted body; with 'quotes' $$ AS body, CASE WHEN 1 = 1 THEN 'y' ELSE 'n' END;\n",
      "DELETE FROM sessions WHERE expires_at < now() - interval '7 days';\n",
  };
  std::string out;
  out.reserve(bytes + 256);
  for (std::size_t i = 0; out.size() < bytes; ++i) out += statements[i % std::size(statements)];
  // Cut after the last whole statement, then pad with a comment line to the size.
  out.resize(out.rfind(";\n", bytes - 40) + 2);
  out += "--";
  out.append(bytes - out.size() - 1, '-');
  out += '\n';
  return out;
}

// What each keystroke types: words, a quote opened and closed, a comment.
const char kTyped[] = "SELECT 'x', 42 FROM t WHERE a = 1; -- done\n";

// Per keystroke: the edit with the styling it needs, and what `after` adds
// (the statement box), timed apart.
struct Times {
  std::vector<double> highlight, total;
};

// The peer's accessible interface is a plain one, as the SQL editor's is
// while no assistive tool listens: QScintilla's own counts the characters
// up to the caret on every edit and update, which is no lexing.
QAccessibleInterface* plain_peer_accessible(const QString&, QObject* object) {
  auto* peer = qobject_cast<QsciScintilla*>(object);
  if (!peer || qobject_cast<tavix::widgets::CodeEditor*>(object)) return nullptr;
  return new QAccessibleWidget(peer, QAccessible::EditableText);
}

void load(QsciScintilla& e, const std::string& text) {
  // After QScintilla's factory, which its first editor installed: asked first.
  static const bool installed = (QAccessible::installFactory(&plain_peer_accessible), true);
  (void)installed;
  e.resize(1000, 700);
  e.show();
  e.SendScintilla(S::SCI_SETTEXT, 0UL, text.c_str());
  // The caret in the middle of the script, at a line start.
  const long mid =
      e.SendScintilla(S::SCI_POSITIONFROMLINE, static_cast<unsigned long>(e.SendScintilla(S::SCI_GETLINECOUNT) / 2));
  e.SendScintilla(S::SCI_GOTOPOS, static_cast<unsigned long>(mid));
  QApplication::processEvents();
}

void style_visible(QsciScintilla& e) {
  const long first = e.SendScintilla(S::SCI_DOCLINEFROMVISIBLE,
                                     static_cast<unsigned long>(e.SendScintilla(S::SCI_GETFIRSTVISIBLELINE)));
  const long rows = e.SendScintilla(S::SCI_LINESONSCREEN);
  const long end = e.SendScintilla(S::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(first + rows + 1));
  const long styled = e.SendScintilla(S::SCI_GETENDSTYLED);
  if (styled < end) e.SendScintilla(S::SCI_COLOURISE, static_cast<unsigned long>(styled), end);
}

// Types kTyped, then erases it again, one keystroke each.
Times keystrokes(QsciScintilla& e, const std::function<void()>& after) {
  style_visible(e);
  Times t;
  auto stroke = [&](bool erase, char c) {
    const auto start = Clock::now();
    if (erase)
      e.SendScintilla(S::SCI_DELETEBACK);
    else
      e.SendScintilla(S::SCI_ADDTEXT, 1UL, &c);
    style_visible(e);
    t.highlight.push_back(ms_since(start));
    if (after) after();
    t.total.push_back(ms_since(start));
    QApplication::processEvents();
  };
  const std::size_t n = sizeof(kTyped) - 1;
  for (std::size_t i = 0; i < n; ++i) stroke(false, kTyped[i]);
  for (std::size_t i = 0; i < n; ++i) stroke(true, 0);
  return t;
}

// Paint events timed as they are delivered: the part of an event-loop
// pass that is the frame's painting rather than the editor's own work.
class BenchApp final : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (event->type() != QEvent::Paint) return QApplication::notify(receiver, event);
    const auto start = Clock::now();
    const double cpu = bench_latency::thread_cpu_ms();
    const bool handled = QApplication::notify(receiver, event);
    paint_ms += ms_since(start);
    paint_cpu_ms += bench_latency::thread_cpu_ms() - cpu;
    return handled;
  }
  double paint_ms = 0, paint_cpu_ms = 0;
};

// Per keystroke: the time until the visible rows' styles are current again,
// until all are, and each event-loop pass meanwhile (a parse's result is
// taken in one): whole, and without the painting in it, also as the UI
// thread's CPU time (what the pass did, not what other processes took).
struct Settling {
  std::vector<double> current, whole, passes, work, work_cpu, paints;
};

Settling settle(tavix::widgets::CodeEditor& e) {
  Settling s;
  auto until = [&](const std::function<bool()>& done) {
    while (!done()) {
      auto* app = static_cast<BenchApp*>(QCoreApplication::instance());
      app->paint_ms = 0;
      app->paint_cpu_ms = 0;
      const auto pass = Clock::now();
      const double cpu = bench_latency::thread_cpu_ms();
      QApplication::processEvents();
      s.passes.push_back(ms_since(pass));
      s.work.push_back(s.passes.back() - app->paint_ms);
      s.work_cpu.push_back(bench_latency::thread_cpu_ms() - cpu - app->paint_cpu_ms);
      if (app->paint_ms > 0) s.paints.push_back(app->paint_ms);
      if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  auto wait = [&](const Clock::time_point start) {
    until([&] { return e.shown_styles_current(); });
    s.current.push_back(ms_since(start));
    until([&] { return e.styles_current(); });
    s.whole.push_back(ms_since(start));
  };
  const std::size_t n = 12;
  for (std::size_t i = 0; i < n; ++i) {
    const auto start = Clock::now();
    e.SendScintilla(S::SCI_ADDTEXT, 1UL, &kTyped[i]);
    style_visible(e);
    wait(start);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto start = Clock::now();
    e.SendScintilla(S::SCI_DELETEBACK);
    style_visible(e);
    wait(start);
  }
  return s;
}

// A whole repaint of the viewport, the text styled and at rest, with the
// caret in the middle: the same rows at any script size, so a paint that
// grows with the size would be doing whole-script work.
Stats rest_paints(QsciScintilla& e, const std::string& name) {
  e.viewport()->repaint();
  std::vector<double> ms;
  for (int i = 0; i < bench_short::pick(60, 10); ++i) {
    const auto start = Clock::now();
    e.viewport()->repaint();
    ms.push_back(ms_since(start));
  }
  return report(name, ms, "paints");
}

void paint_by_size() {
  for (std::size_t kb : {16, 1000, 2000}) {
    const std::string text = script(kb * 1000);
    const std::string size = kb < 1000 ? std::to_string(kb) + "kb" : std::to_string(kb / 1000) + "mb";
    tavix::widgets::CodeEditor editor("sql");
    load(editor, text);
    while (!editor.styles_current()) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rest_paints(editor, "paint_at_rest_" + size);
    QsciScintilla peer;
    peer.setLexer(new QsciLexerSQL(&peer));
    load(peer, text);
    rest_paints(peer, "qscilexer_paint_at_rest_" + size);
  }
}

// The completion provider per keystroke: a 1 MB script, a word typed in its
// middle, a catalog of 1,000 tables × 30 columns cached on the session. Each
// request copies the text, as the editor's does.
Stats provider_keystrokes() {
  auto cat = std::make_shared<const tavix_core::Catalog>(bench_catalog::make_catalog(1000, "shop"));
  tavix_core::config::ConnectionConfig config;
  config.driver = tavix_core::Driver::Mysql;
  auto session =
      tavix_core::Session::create(config, "bench", std::shared_ptr<tavix_core::driver::postgres::Pools>(), nullptr);
  session->cache_catalog("shop", cat);
  tavix::query::model::SqlCompletion provider(session, std::make_shared<const std::string>("shop"),
                                              std::make_shared<const std::vector<std::string>>());
  std::string text = script(1'000'000);
  std::size_t at = text.find('\n', text.size() / 2) + 1;
  const std::string head = "SELECT c.id FROM customers_0 c JOIN orders_1 o ON o.customer_id = c.";
  text.insert(at, head + "\n");
  at += head.size();
  std::vector<double> ms;
  std::size_t items = 0;
  for (int round = 0; round < bench_short::pick(20, 4); ++round) {
    for (char ch : std::string("col_4_ac")) {
      text.insert(at++, 1, ch);
      const auto t0 = Clock::now();
      items += provider.completions(text, at).size();
      ms.push_back(ms_since(t0));
    }
    text.erase(at - 8, 8);
    at -= 8;
  }
  std::printf("completion items per request %.1f\n", static_cast<double>(items) / static_cast<double>(ms.size()));
  return report("provider_keystroke_1mb", ms);
}

// The peer of the text mode's frame: the same visible lines and columns,
// each slice shaped and drawn by QPainter::drawText.
void shaped_frame(QImage& image, const tavix_core::ResultSet& rs, const tavix::query::model::TextView& view,
                  float line_h, float char_w) {
  QPainter p(&image);
  p.fillRect(image.rect(), Qt::black);
  QFont font(QStringLiteral("monospace"));
  font.setPixelSize(12);
  p.setFont(font);
  p.setPen(Qt::white);
  const QFontMetricsF fm(font);
  const std::uint64_t n = rs.row_count();
  const auto [sx, sy] = view.scroll;
  const auto first = static_cast<std::uint64_t>(std::max(0.0F, sy - 8) / line_h);
  const std::uint64_t end = std::min<std::uint64_t>(
      static_cast<std::uint64_t>((static_cast<float>(image.height()) + sy) / line_h) + 2, n + 5);
  const auto first_col = static_cast<qsizetype>(sx / char_w);
  const auto cols = static_cast<qsizetype>(static_cast<float>(image.width()) / char_w) + 3;
  auto rows = rs.rows();
  for (std::uint64_t l = first; l < end; ++l) {
    const std::string line = tavix::query::model::text_line(*view.table, rs, *rows, nullptr, n, l);
    const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    const float top = 8 - sy + static_cast<float>(l) * line_h;
    p.drawText(
        QPointF(12 - sx + static_cast<float>(first_col) * char_w, top + (line_h - fm.height()) / 2 + fm.ascent()),
        text.mid(first_col, cols));
  }
}

// The text result mode scrolling a finished 1,000,000 × 10 result: one
// offscreen paint per step of 40 px, the same steps a wheel gives.
Stats text_mode_scroll() {
  std::vector<tavix_core::ColumnMeta> cols;
  for (int c = 0; c < 10; ++c) {
    tavix_core::ColumnMeta m;
    m.name = "column_" + std::to_string(c);
    m.kind = c % 3 == 0 ? 0 : 3;
    cols.push_back(std::move(m));
  }
  auto result = tavix_core::ResultSet::create("SELECT", cols);
  tavix_core::RowBatch batch(10, 2048);
  const std::uint64_t rows = bench_short::pick<std::uint64_t>(1'000'000, 100'000);
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (int c = 0; c < 10; ++c) {
      if (c % 3 == 0)
        batch.add(std::to_string(r * 10 + static_cast<std::uint64_t>(c)));
      else
        batch.add("text value " + std::to_string(r) + " of column " + std::to_string(c));
    }
    if ((r + 1) % 2048 == 0) result->append(batch);
  }
  result->append(batch);
  result->complete(tavix_core::kStatusDone);

  tavix::query::TextResult text;
  text.resize(1200, 800);
  auto view = std::make_shared<tavix::query::model::TextView>();
  text.bind(result, nullptr, view);
  QImage image(text.size(), QImage::Format_ARGB32_Premultiplied);
  text.render(&image);  // measures the columns
  std::vector<double> ms, peer_ms;
  const int steps = bench_short::pick(600, 100);
  for (int i = 0; i < steps; ++i) {
    view->scroll.second = static_cast<float>(i) * 40.0F + (i >= steps / 2 ? 17'000'000.0F : 0.0F);
    const auto t0 = Clock::now();
    text.render(&image);
    ms.push_back(ms_since(t0));
    const auto t1 = Clock::now();
    shaped_frame(image, *result, *view, text.line_height(), text.char_width());
    peer_ms.push_back(ms_since(t1));
  }
  const Stats peer = report("text_mode_shaped_peer_1m", peer_ms, "frames");
  const Stats s = report("text_mode_scroll_1m", ms, "frames");
  std::printf("ratio text_mode_scroll_vs_shaped %.4g\n", peer.p99 / std::max(s.p99, 1e-6));
  return s;
}
}  // namespace

// Scenes: "editor", "paint", "text", "provider"; all when none is named.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  BenchApp app(argc, argv);
  const std::string only = argc > 1 ? argv[1] : "";
  auto runs = [&only](const char* scene) { return only.empty() || only == scene; };
  double worst = 0, worst_highlight = 0, worst_pass = 0, worst_work = 0;
  for (std::size_t mb : {1, 2}) {
    if (!runs("editor") || (mb == 2 && bench_short::on())) break;
    const std::string text = script(mb * 1'000'000);
    const std::string size = std::to_string(mb) + "mb";

    tavix::widgets::CodeEditor tavix_editor("sql");
    std::uint64_t revision = 1;
    auto* box = new tavix::query::StatementBoxOverlay(
        &tavix_editor, [&revision] { return revision; }, tavix_core::Driver::Postgres);
    const auto loaded = Clock::now();
    load(tavix_editor, text);
    style_visible(tavix_editor);
    std::printf("%-30s %7.1f ms\n", ("open_and_first_style_" + size).c_str(), ms_since(loaded));
    std::fflush(stdout);

    const Times tavix_times = keystrokes(tavix_editor, [&] {
      ++revision;
      box->compute();
    });
    const Settling settled = settle(tavix_editor);
    QsciScintilla peer_editor;
    auto* lexer = new QsciLexerSQL(&peer_editor);
    peer_editor.setLexer(lexer);
    load(peer_editor, text);
    const Times peer_times = keystrokes(peer_editor, nullptr);

    const Stats h = report("highlight_" + size, tavix_times.highlight);
    const Stats t = report("highlight_and_box_" + size, tavix_times.total);
    const Stats p = report("qscilexer_sql_" + size, peer_times.total);
    const Stats c = report("styles_current_" + size, settled.current);
    report("all_styles_current_" + size, settled.whole);
    const Stats pass = stats(settled.passes);
    const Stats work = stats(settled.work);
    const Stats painted = stats(settled.paints);
    std::printf("figure ui_pass_with_result_%s_max %.4g ms\n", size.c_str(), pass.max);
    // The pass less its painting (the same widget's paint for either highlighter).
    std::printf("figure ui_pass_with_result_%s_unpainted_max %.4g ms\n", size.c_str(), work.max);
    std::printf("figure ui_pass_with_result_%s_unpainted_cpu_max %.4g ms\n", size.c_str(), stats(settled.work_cpu).max);
    std::printf("figure ui_pass_paint_%s_max %.4g ms\n", size.c_str(), painted.max);
    std::printf("figure ui_pass_paint_%s_p50 %.4g ms\n", size.c_str(), painted.p50);
    std::printf("ratio query_editor_vs_qscilexer_%s %.4g\n", size.c_str(), p.p99 / std::max(t.p99, 1e-6));
    std::printf("ratio styles_current_vs_qscilexer_%s %.4g\n", size.c_str(), p.p99 / std::max(c.p99, 1e-6));
    std::printf("ratio highlight_vs_qscilexer_%s %.4g\n", size.c_str(), p.p99 / std::max(h.p99, 1e-6));
    worst = std::max(worst, t.p99);
    worst_highlight = std::max(worst_highlight, h.p99);
    worst_pass = std::max(worst_pass, pass.max);
    worst_work = std::max(worst_work, work.max);
  }
  if (runs("editor")) {
    std::printf("ratio query_editor_vs_8ms %.4g\n", 8.0 / std::max(worst, 1e-6));
    std::printf("ratio highlight_vs_8ms %.4g\n", 8.0 / std::max(worst_highlight, 1e-6));
    // The aim is the editor's own work in a pass that takes a result: a
    // pass that also paints holds QScintilla's paint of the whole view,
    // the same at any script size (the "paint" scene's paint_at_rest_*).
    std::printf("figure context_ui_pass_with_result_vs_8ms %.4g\n", 8.0 / std::max(worst_pass, 1e-6));
    std::printf("ratio ui_pass_with_result_unpainted_vs_8ms %.4g\n", 8.0 / std::max(worst_work, 1e-6));
  }
  if (runs("paint")) paint_by_size();
  if (runs("text")) {
    const Stats paint = text_mode_scroll();
    std::printf("ratio text_mode_scroll_vs_8ms %.4g\n", 8.0 / std::max(paint.p99, 1e-6));
  }
  if (runs("provider")) {
    const Stats provider = provider_keystrokes();
    std::printf("ratio provider_keystroke_vs_4ms %.4g\n", 4.0 / std::max(provider.p99, 1e-6));
  }
  return 0;
}
