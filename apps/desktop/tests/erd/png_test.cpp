// PNG export: the scale rule, the size refusal, tiles past cairo's limit,
// and a small real diagram read back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "erd/canvas/qt_surface.hpp"
#include "erd/erd_view.hpp"
#include "erd/model/canvas/routes.hpp"
#include "erd/model/svg_export.hpp"
#include "erd/png_export.hpp"
#include "erd_fixture.hpp"
#include "home_environment.hpp"

namespace {

using erd_test::Laid;

const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

TEST(Png, Scale) {
  struct Case {
    double w, h, scale;
    std::uint64_t pw, ph;
  };
  for (const auto& c : {Case{1000, 500, 2, 2000, 1000}, Case{20000, 2000, 0.8, 16000, 1600},
                        Case{400000, 1000, 0.1, 40000, 100}, Case{333.3, 10, 2, 667, 20}}) {
    SCOPED_TRACE(c.w);
    auto s = tavix::erd::png_size(c.w, c.h);
    EXPECT_DOUBLE_EQ(s.scale, c.scale);
    EXPECT_EQ(s.width, c.pw);
    EXPECT_EQ(s.height, c.ph);
  }
}

std::string plain(int w, int h, const char* fill) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
         "\" viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) + "\"><rect x=\"0\" y=\"0\" width=\"" +
         std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" fill=\"" + fill + "\"/></svg>";
}

TEST(Png, RefusalsAndTiles) {
  // Past 160,000 units both sides pass 16,000 pixels: 17,000² × 4 bytes is over 1 GiB.
  auto big = tavix::erd::render_png(plain(170000, 170000, "#000000"));
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().text(), "image too large");
  auto bad = tavix::erd::render_png("<svg");
  EXPECT_FALSE(bad.ok());
  // 40,000 pixels wide: several tiles, the last one drawn too.
  auto wide = tavix::erd::render_png(plain(400000, 1000, "#FF0000"));
  ASSERT_TRUE(wide.ok()) << wide.error().text();
  QImage img =
      QImage::fromData(reinterpret_cast<const uchar*>(wide.value().data()), static_cast<int>(wide.value().size()));
  ASSERT_EQ(img.width(), 40000);
  ASSERT_EQ(img.height(), 100);
  EXPECT_EQ(img.pixelColor(39999, 99), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(16384, 50), QColor(255, 0, 0));
}

TEST(Png, ASmallDiagram) {
  Laid l;
  l->saved.notes = {{"first line\nWWWWWWWWWW", l->cards[0].x, l->cards[0].bottom() + 40, 200, "#F59E0B"}};
  tavix::theme::Ui ui;
  std::string svg = tavix::erd::export_::svg(*l.tab, std::nullopt, ui.palette, ui.mono);
  auto png = tavix::erd::render_png(svg);
  ASSERT_TRUE(png.ok()) << png.error().text();
  QImage img =
      QImage::fromData(reinterpret_cast<const uchar*>(png.value().data()), static_cast<int>(png.value().size()));
  float vx, vy, vw, vh;
  auto at = svg.find("viewBox=\"");
  ASSERT_EQ(std::sscanf(svg.c_str() + at, "viewBox=\"%f %f %f %f\"", &vx, &vy, &vw, &vh), 4);
  auto size = tavix::erd::png_size(vw, vh);
  EXPECT_EQ(img.width(), static_cast<int>(size.width));
  EXPECT_EQ(img.height(), static_cast<int>(size.height));
  QColor bg = QColor::fromString(QString::fromStdString(tavix::erd::export_::color(ui.palette.bg_app())));
  EXPECT_EQ(img.pixelColor(1, 1), bg);
  // The note's second line: some pixel in its band differs from the note body.
  const auto& n = l->saved.notes[0];
  double s = size.scale;
  int y0 = static_cast<int>((n.y + 24 + 18 - 12 - vy) * s), y1 = static_cast<int>((n.y + 24 + 18 + 2 - vy) * s);
  int x0 = static_cast<int>((n.x + 10 - vx) * s), x1 = static_cast<int>((n.x + 110 - vx) * s);
  QColor body = img.pixelColor(static_cast<int>((n.x + 190 - vx) * s), static_cast<int>((n.y + 5 - vy) * s));
  int ink = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (img.pixelColor(x, y) != body) ++ink;
  EXPECT_GT(ink, 50);
}

TEST(Png, ExportWritesPngBytes) {
  tavix::erd::ErdViewInit init;
  init.profile_id = "png-test";
  init.schema = "shop";
  std::vector<std::function<void(tavix_core::Result<tavix::erd::CatalogPtr>)>> pending;
  init.load = [&](bool, std::function<void(tavix_core::Result<tavix::erd::CatalogPtr>)> done) {
    pending.push_back(std::move(done));
  };
  tavix::erd::ErdView view(std::move(init));
  std::vector<std::string> toasts;
  QObject::connect(&view, &tavix::erd::ErdView::tab_event, [&](const tavix::app::TabEvent& e) {
    if (auto* t = std::get_if<tavix::app::tab_event::Toast>(&e)) toasts.push_back(t->text);
  });
  pending.back()(erd_test::shop());
  view.resize(1000, 700);
  view.show();
  QTest::qWait(30);
  // The format follows the command, not the name.
  auto path = std::filesystem::path(std::getenv("HOME")) / "diagram.svg";
  view.tab().export_file(true, path.string());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts.empty(); }, 10000));
  EXPECT_EQ(toasts[0], "Saved " + path.string());
  std::ifstream in(path, std::ios::binary);
  std::string head(8, '\0');
  in.read(head.data(), 8);
  EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
}

}  // namespace

namespace {

/// A 900 × 600 frame of the tab, painted as the canvas paints it.
QImage frame_of(Laid& laid) {
  QImage image(900, 600, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter p(&image);
  tavix::erd::canvas::paint_offscreen(p, {0, 0, 900, 600}, laid->render(tavix::theme::Ui{}), "monospace");
  p.end();
  return image;
}

// Repeated frames draw cards and the relationship lines from kept pictures
// and layers: the third frame (drawn from them) matches the first (drawn
// directly), a row marked by a hover shows although its card was kept, and
// the frame after the hover matches again.
TEST(CanvasPictures, RepeatedFramesMatchTheDirectOne) {
  Laid laid(erd_test::chain(120), {0, 0, 900, 600});
  laid->zoom = 0.5f;
  laid->pan_x = laid->cards[3].x - 40;
  laid->pan_y = laid->cards[3].y - 40;
  auto draw = [&] { return frame_of(laid); };
  auto max_diff = [](const QImage& a, const QImage& b, QRect area = QRect(0, 0, 900, 600)) {
    int worst = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      }
    return worst;
  };
  const QImage direct = draw();
  draw();
  const QImage kept = draw();
  EXPECT_LE(max_diff(direct, kept), 2);
  // Hovering t3.id marks the column of t4 that references it: t4's kept
  // picture must give way to the marked row.
  const auto& card = laid->cards[4];
  const float z = laid->zoom;
  const QRect row(static_cast<int>((card.x - laid->pan_x + 30) * z), static_cast<int>((card.y - laid->pan_y + 58) * z),
                  static_cast<int>((card.w - 45) * z), static_cast<int>(18 * z));
  ASSERT_TRUE(QRect(0, 0, 900, 600).contains(row));
  laid->hover = tavix::erd::Hit{tavix::erd::Hit::Kind::Column, 3, 0};
  const QImage hovered = draw();
  EXPECT_GT(max_diff(kept, hovered, row), 2);
  laid->hover = {};
  EXPECT_LE(max_diff(direct, draw()), 2);
}

// An unchanged far-zoom frame is copied from the last one; any change that
// shows (a selection, a hover, a pan by a pixel) is drawn again, as it
// would be afresh.
TEST(CanvasStill, AFarFrameIsCopiedUntilItChanges) {
  Laid laid(erd_test::chain(120), {0, 0, 900, 600});
  laid->zoom = 0.1f;
  laid->pan_x = laid->cards[0].x - 100;
  laid->pan_y = laid->cards[0].y - 100;
  auto draw = [&] { return frame_of(laid); };
  // The first frames of a process warm its caches.
  for (int k = 0; k < 3; ++k) draw();
  laid->pan_x -= 10;
  draw();
  laid->pan_x += 10;
  const QImage still = draw();
  EXPECT_EQ(draw(), still);
  struct Change {
    const char* name;
    std::function<void()> apply, undo;
  };
  const Change changes[] = {
      {"a selection", [&] { laid->selection = {"t1"}; }, [&] { laid->selection.clear(); }},
      {"a hover",
       [&] {
         laid->hover = tavix::erd::Hit{tavix::erd::Hit::Kind::Table, 1, 0};
       },
       [&] { laid->hover = {}; }},
      {"a pan", [&] { laid->pan_x -= 10; }, [&] { laid->pan_x += 10; }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    c.apply();
    const QImage changed = draw();
    EXPECT_NE(changed, still);
    c.undo();
    EXPECT_EQ(draw(), still);
    c.apply();
    EXPECT_EQ(draw(), changed);
    c.undo();
    draw();
  }
}

// A pan by whole pixels draws the lines from the layer kept at the earlier
// pan (and what the pan uncovers): the frame equals one drawn afresh at the
// new pan, pixel for pixel, within the margin, past it, and with lines lit.
// At zoom 0.3 no pan in floats moves the world by whole pixels exactly: the
// layer kept at the earlier fraction and a frame drawn at the new one (1e-4
// pixels apart) may differ by a colour level where an edge crosses 1/64 px.
TEST(CanvasLayer, APannedFrameEqualsAFreshOne) {
  struct Case {
    const char* name;
    float zoom;
    int dx, dy;  // window pixels
    bool lit;
    int tolerance;  // colour levels
  };
  const Case cases[] = {
      {"a small pan", 1, 7, -3, false, 0},
      {"past the margin", 1, 300, -290, false, 0},
      {"past the margin the other way", 1, -270, 310, false, 0},
      {"lines lit", 1, -40, 26, true, 0},
      {"at zoom 0.3", 0.3f, 11, 5, true, 2},
      {"at zoom 0.5", 0.5f, -40, 26, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Laid laid(erd_test::chain(120), {0, 0, 900, 600});
    laid->zoom = c.zoom;
    laid->pan_x = std::round(laid->cards[20].x) - 200;
    laid->pan_y = std::round(laid->cards[20].y) - 100;
    laid->hover = c.lit ? tavix::erd::Hit{tavix::erd::Hit::Kind::Table, 21, 0} : tavix::erd::Hit{};
    auto draw = [&] { return frame_of(laid); };
    // The layer and its margin drawn over a few frames, then the pan.
    for (int k = 0; k < 8; ++k) draw();
    laid->pan_x -= static_cast<float>(c.dx) / c.zoom;
    laid->pan_y -= static_cast<float>(c.dy) / c.zoom;
    // The third frame at the new pan on each side: the cards are drawn from
    // the pictures recorded at it on both.
    draw();
    draw();
    const QImage kept = draw();
    // Afresh: new routes, so a layer of their own.
    laid->route_cache = std::make_shared<tavix::erd::canvas::RouteCache>();
    draw();
    draw();
    const QImage fresh = draw();
    int differ = 0, worst = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 900; ++x) {
        const QRgb p = kept.pixel(x, y), q = fresh.pixel(x, y);
        differ += p != q;
        worst = std::max(
            {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
      }
    if (c.tolerance == 0) {
      EXPECT_EQ(differ, 0);
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

}  // namespace

namespace {

using tavix::erd::canvas::Hsla;
using tavix::erd::canvas::Path;
using tavix::erd::canvas::QtSurface;

// Blocks and hairlines land on whole pixels, each pixel once (a corner of
// a translucent line is not darker), the later line's colour wins where
// lines cross, and a clipped painter (drawn without the direct pixel path)
// gives the same pixels.
TEST(CanvasPixels, BlocksAndHairlinesAtWholePixels) {
  const Hsla red{0, 1, 0.5f, 1}, blue{0.6667f, 1, 0.5f, 1}, half_red{0, 1, 0.5f, 0.5f};
  struct Case {
    const char* name;
    std::vector<std::pair<Path, Hsla>> lines;
    std::vector<std::pair<tavix::erd::canvas::RectF, Hsla>> blocks;
    // Pixels expected as (left, top, right, bottom) boxes, right and bottom
    // excluded, with their colour; every other pixel stays clear.
    std::vector<std::pair<QRect, Hsla>> painted;
  };
  using Seg = Path::Seg;
  const Path ell{2.3f, 3.7f, {Seg{false, 0, 0, 10.6f, 3.7f}, Seg{false, 0, 0, 10.6f, 12.2f}}};
  const Path back{10.6f, 12.2f, {Seg{false, 0, 0, 10.6f, 3.7f}, Seg{false, 0, 0, 2.3f, 3.7f}}};
  const Path across{1, 6.5f, {Seg{false, 0, 0, 15, 6.5f}}};
  const Path down{8.5f, 1, {Seg{false, 0, 0, 8.5f, 15}}};
  const Case cases[] = {
      {"an L, end pixel left out",
       {{ell, red}},
       {},
       {{QRect(QPoint(2, 3), QPoint(9, 3)), red}, {QRect(QPoint(10, 3), QPoint(10, 11)), red}}},
      {"the L backwards",
       {{back, red}},
       {},
       {{QRect(QPoint(3, 3), QPoint(10, 3)), red}, {QRect(QPoint(10, 4), QPoint(10, 12)), red}}},
      {"translucent, the corner once",
       {{ell, half_red}},
       {},
       {{QRect(QPoint(2, 3), QPoint(9, 3)), half_red}, {QRect(QPoint(10, 3), QPoint(10, 11)), half_red}}},
      {"a crossing takes the later colour",
       {{across, blue}, {down, red}},
       {},
       {{QRect(QPoint(1, 6), QPoint(7, 6)), blue},
        {QRect(QPoint(9, 6), QPoint(14, 6)), blue},
        {QRect(QPoint(8, 1), QPoint(8, 14)), red}}},
      {"a block rounds its edges", {}, {{{1.4f, 1.6f, 5.2f, 3.1f}, red}}, {{QRect(QPoint(1, 2), QPoint(6, 4)), red}}},
  };
  for (const auto& c : cases)
    for (bool clipped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (clipped ? ", clipped" : ""));
      QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      {
        QPainter p(&image);
        p.translate(3, 2);
        if (clipped) p.setClipRect(QRect(-3, -2, 20, 20));
        QtSurface s(p, "monospace");
        for (const auto& [path, color] : c.lines) s.hairlines(path, color);
        for (const auto& [r, color] : c.blocks) s.block(r, color);
      }
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
          QRgb want = 0;
          for (const auto& [box, color] : c.painted)
            if (box.contains(x - 3, y - 2)) want = qPremultiply(tavix::erd::canvas::qcolor(color).rgba());
          // pixel() gives the stored, premultiplied value of this format.
          ASSERT_EQ(image.pixel(x, y), want) << x - 3 << "," << y - 2;
        }
    }
}

}  // namespace

namespace {

// The dot grid is drawn a row at a time from an image of its first row:
// every pixel equals that of the dots filled one by one, for whole steps
// (copied rows), a device ratio of 2, and a step off whole pixels.
TEST(CanvasPixels, DotRowsEqualDotsFilledOneByOne) {
  struct Case {
    const char* name;
    float x0, y0, step;
    int nx, ny;
    float d;
    qreal dpr;
  };
  const Case cases[] = {
      {"zoom 1", 5.37f, 7.81f, 24, 9, 7, 1.6f, 1},
      {"whole-pixel dots", 4.5f, 3.5f, 16, 12, 9, 1, 1},
      {"a ratio of 2", 3.3f, 2.7f, 24, 8, 6, 1.9f, 2},
      {"a step off whole pixels", 1.2f, 1.7f, 28.8f, 7, 5, 1.6f, 1},
  };
  const tavix::erd::canvas::Hsla dot{0, 0, 1, 0.1f};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = [&] {
      QImage im(QSize(220, 180) * c.dpr, QImage::Format_ARGB32_Premultiplied);
      im.setDevicePixelRatio(c.dpr);
      im.fill(QColor(30, 32, 40));
      return im;
    };
    QImage rows = image(), one_by_one = image();
    const QImage blank = image();
    {
      QPainter p(&rows);
      p.translate(3, 2);
      QtSurface s(p, "monospace");
      s.dots(c.x0, c.y0, c.step, c.nx, c.ny, c.d, dot);
    }
    {
      QPainter p(&one_by_one);
      p.translate(3, 2);
      p.setRenderHint(QPainter::Antialiasing);
      for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i)
          p.fillRect(QRectF(c.x0 + static_cast<float>(i) * c.step - c.d / 2,
                            c.y0 + static_cast<float>(j) * c.step - c.d / 2, c.d, c.d),
                     tavix::erd::canvas::qcolor(dot));
    }
    EXPECT_NE(one_by_one, blank);
    EXPECT_EQ(rows, one_by_one);
  }
}

}  // namespace

namespace {

// A shadow covered by the opaque rectangle drawn over it is drawn only
// around the pixels the rectangle fills: they equal those of the whole
// shadow under the same fill, at fractional places, large and small blurs,
// where the middle would come within a pixel of the edge, under a whole or
// fractional translation and at a device ratio of 2.
TEST(CanvasPixels, ACoveredShadowEqualsTheWholeOne) {
  struct Case {
    const char* name;
    tavix::erd::canvas::RectF r;
    float radius, dy, blur;
    QPointF move;
    qreal dpr;
  };
  const Case cases[] = {
      {"a card at zoom 1", {10.37f, 12.61f, 150, 96}, 8, 2, 8, {0, 0}, 1},
      {"a selected card", {20.5f, 18.25f, 120, 80}, 8, 2, 16, {0, 0}, 1},
      {"a card at zoom 0.31", {7.9f, 9.3f, 60, 41.2f}, 2.48f, 0.62f, 2.48f, {0, 0}, 1},
      {"a middle within a pixel", {11.2f, 10.7f, 40, 30}, 0.2f, 0.4f, 1, {0, 0}, 1},
      {"moved by whole pixels", {10.37f, 12.61f, 150, 96}, 8, 2, 8, {-3, 2}, 1},
      {"moved by a fraction", {10.37f, 12.61f, 150, 96}, 8, 2, 8, {0.4, 0.7}, 1},
      {"a ratio of 2", {10.37f, 12.61f, 120, 80}, 8, 2, 8, {0, 0}, 2},
  };
  const Hsla body{0.6f, 0.2f, 0.15f, 1}, black{0, 0, 0, 0.35f};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto draw = [&](bool covered) {
      QImage image(QSize(200, 150) * c.dpr, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(c.dpr);
      image.fill(QColor(30, 32, 40));
      QPainter p(&image);
      p.translate(c.move);
      QtSurface s(p, "monospace");
      s.shadow(c.r, c.radius, black, c.dy, c.blur, covered);
      s.quad(tavix::erd::canvas::rounded(c.r, c.radius, body));
      return image;
    };
    EXPECT_EQ(draw(true), draw(false));
  }
}

}  // namespace
