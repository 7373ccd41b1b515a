/*
 * Turns frame statistics, memory use and a row count into labelled text rows, and draws them in a
 * rounded panel that ignores the mouse. hud_info() formats the numbers into a HudInfo without
 * touching a widget; show_info() stores that value, resizes the panel to fit and moves it into its
 * corner. Size and painting are computed separately from the same constants, so a change to
 * spacing or fonts must be made in both sizeHint() and paintEvent().
 */
#include "workspace/hud.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <fmt/format.h>

#include "tavix/fmt/fmt.hpp"
#include "tavix/result/result_set.hpp"
#include "theme/ui.hpp"
#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::app {

namespace {

constexpr int kPad = 10;
constexpr int kLabelWidth = 64;
constexpr int kGap = 2;

QColor fixed(float h, float s, float l, float a) { return QColor::fromHslF(h, s, l, a); }

// White and grey are fixed because the panel's background is fixed too. The other colours are
// resolved from the current palette on each call, so the next paint after a theme change picks up
// the new ones.
QColor colour_of(HudColour c) {
  using E = theme::PaletteEntry;
  auto entry = [](E e) { return widgets::Paint(e).resolve(widgets::palette_now()); };
  switch (c) {
    case HudColour::Default:
      return fixed(0, 0, 1, 1);
    case HudColour::Label:
      return fixed(0, 0, 0.7f, 1);
    case HudColour::Danger:
      return entry(E::Danger);
    case HudColour::Warning:
      return entry(E::Warning);
    case HudColour::Success:
      return entry(E::Success);
  }
  return fixed(0, 0, 1, 1);
}

}  // namespace

HudInfo hud_info(const tavix_core::perf::FrameSummary& f, std::optional<std::string> bench_phase, std::uint64_t rss,
                 std::uint64_t rows) {
  HudInfo info;
  if (bench_phase) info.bench = "bench " + *bench_phase;
  HudRow fps{"FPS", "idle", HudColour::Label};
  // A median frame above 50 ms is shown as "idle" in grey instead of a rate. Otherwise the
  // unrounded average picks the colour: 54.6 is printed as "55" but is still a warning, because it
  // is below 55.
  if (f.p50_ms <= 50) {
    fps.value = fmt::format("{:.0f}", f.avg_fps);
    fps.colour = f.avg_fps < 30 ? HudColour::Danger : f.avg_fps < 55 ? HudColour::Warning : HudColour::Success;
  }
  info.rows = {
      fps,
      {"p50", fmt::format("{:.2f} ms", f.p50_ms)},
      {"p95", fmt::format("{:.2f} ms", f.p95_ms)},
      {"dropped", fmt::format("{}", f.dropped), f.dropped > 0 ? HudColour::Warning : HudColour::Default},
      {"RSS", tavix_core::fmt::bytes(rss)},
      {"rows", tavix_core::fmt::count(rows)},
  };
  return info;
}

std::uint64_t rows_held(const WorkspaceState& state, const TabReader& reader) {
  std::uint64_t total = 0;
  for_each_result(state, reader, [&](const tavix_core::ResultSet& set) { total += set.row_count(); });
  return total;
}

PerfHud::PerfHud(QWidget* parent) : QWidget(parent) {
  setObjectName("perf-hud");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

QFont PerfHud::font(bool bold) const {
  QFont f(QString::fromStdString(theme::ui_installed() ? theme::ui().mono : "monospace"));
  f.setPixelSize(11);
  if (bold) f.setWeight(QFont::Bold);
  return f;
}

void PerfHud::show_info(const HudInfo& info) {
  // Equal content is skipped only while the panel is visible; a hidden one is sized and placed
  // again in case its parent has changed size.
  if (info == info_ && isVisible()) return;
  info_ = info;
  // The resize must come before place(), which works from the panel's width and height.
  resize(sizeHint());
  place();
  update();
}

void PerfHud::place() {
  if (!parentWidget()) return;
  // In a 1000 by 700 parent, a 180 by 130 panel lands at (806, 534). raise() then keeps it above
  // its siblings.
  move(parentWidget()->width() - 14 - width(), parentWidget()->height() - 36 - height());
  raise();
}

QSize PerfHud::sizeHint() const {
  QFontMetrics plain(font(false)), bold(font(true));
  int line = std::max(plain.height(), bold.height());
  int w = bold.horizontalAdvance("PERF · Qt");
  if (info_.bench) w += 6 + plain.horizontalAdvance(QString::fromStdString(*info_.bench));
  for (const auto& r : info_.rows)
    w = std::max(w, kLabelWidth + 10 + plain.horizontalAdvance(QString::fromStdString(r.value)));
  int rows = 1 + static_cast<int>(info_.rows.size());
  // The extra 2 covers a one-pixel border on each side. With a 14 px line, the title and six rows
  // need 7*14 + 6*2 + 20 + 2 = 132 px.
  return {w + 2 * kPad + 2, rows * line + (rows - 1) * kGap + 2 * kPad + 2};
}

void PerfHud::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath panel;
  // The half-pixel inset centres the one-pixel outline on whole pixels, so antialiasing does not
  // blur it.
  panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  p.fillPath(panel, fixed(0.6111f, 0.2f, 0.06f, 0.82f));
  p.setPen(QPen(fixed(0, 0, 1, 0.1f), 1));
  p.drawPath(panel);
  QFont plain = font(false), bold = font(true);
  int line = std::max(QFontMetrics(plain).height(), QFontMetrics(bold).height());
  int x = kPad + 1, y = kPad + 1;
  // `y` is captured by reference, so advancing it in the loop moves the following rows down. The
  // returned width places the benchmark text right after the title.
  auto text_at = [&](int tx, const QString& t, const QColor& c, const QFont& f) {
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRect(tx, y, width() - tx, line), Qt::AlignLeft | Qt::AlignVCenter, t);
    return QFontMetrics(f).horizontalAdvance(t);
  };
  QColor accent = widgets::Paint(theme::PaletteEntry::Accent).resolve(widgets::palette_now());
  int tw = text_at(x, "PERF · Qt", accent, bold);
  if (info_.bench) text_at(x + tw + 6, QString::fromStdString(*info_.bench), colour_of(HudColour::Warning), plain);
  for (const auto& r : info_.rows) {
    y += line + kGap;
    text_at(x, QString::fromStdString(r.label), colour_of(HudColour::Label), plain);
    text_at(x + kLabelWidth + 10, QString::fromStdString(r.value), colour_of(r.colour), plain);
  }
}

}  // namespace tavix::app
