// The text result widget painted offscreen: a frame reused after a scroll
// shows exactly what a fresh paint of the same view shows.

#include <gtest/gtest.h>

#include <QImage>

#include <functional>

#include "query/model/text_view.hpp"
#include "query/text_result.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"

namespace tavix::query {
namespace {

// Paints one long-lived TextResult after a series of view changes and checks every image, pixel
// for pixel, against that of a new widget bound to the same data. The tests change the shared
// TextView directly and then call frame(), so the widget has to notice the change by itself while
// painting. The result is appended to but not completed here, which lets the second test add rows
// to one that is already on screen.
std::shared_ptr<tavix_core::ResultSet> numbered(std::size_t rows) {
  std::vector<tavix_core::ColumnMeta> cols(2);
  cols[0].name = "id";
  cols[0].kind = tavix_core::kKindInteger;
  cols[1].kind = tavix_core::kKindText;
  cols[1].name = "name";
  auto r = tavix_core::ResultSet::create("SELECT", cols);
  tavix_core::RowBatch b(2);
  for (std::size_t i = 0; i < rows; ++i) {
    b.add(std::to_string(i));
    b.add("name " + std::to_string(i) + (i % 7 == 0 ? " caf\xC3\xA9" : ""));
  }
  r->append(b);
  return r;
}

// The image starts uninitialised, so comparing two frames relies on render() filling every pixel.
// The widget needs no show() for this.
QImage frame(TextResult& w) {
  QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
  w.render(&image);
  return image;
}

// A new widget of `size` showing `result` under a copy of `view`: what a
// paint from nothing shows.
QImage fresh_frame(const std::shared_ptr<tavix_core::ResultSet>& result, const model::TextView& view, QSize size) {
  TextResult fresh;
  fresh.resize(size);
  // Binding a copy keeps scroll or selection changes made by the fresh widget away from the view
  // that the long-lived one goes on using.
  fresh.bind(result, nullptr, std::make_shared<model::TextView>(view));
  return frame(fresh);
}

TEST(TextResultFrames, AReusedFrameShowsWhatAFreshPaintShows) {
  auto result = numbered(3000);
  auto view = std::make_shared<model::TextView>();
  TextResult shown;
  shown.resize(420, 300);
  shown.bind(result, nullptr, view);
  // Gives the widget a first frame to reuse; without it the first step would itself be a paint
  // from nothing.
  frame(shown);
  // The steps build on each other, so their order matters: the vertical scroll runs 40, 47, 3,
  // 293, 40000, 40000.5, then 40037 and 53810. That covers short moves both ways, a jump with no
  // overlap, and fractional offsets.
  const struct {
    const char* what;
    std::function<void(model::TextView&)> change;
  } steps[] = {
      {"down a wheel step", [](model::TextView& v) { v.scroll.second += 40; }},
      {"down a few pixels", [](model::TextView& v) { v.scroll.second += 7; }},
      {"up past the start", [](model::TextView& v) { v.scroll.second = 3; }},
      {"down most of a page", [](model::TextView& v) { v.scroll.second += 290; }},
      {"a jump", [](model::TextView& v) { v.scroll.second = 40'000; }},
      {"half a pixel", [](model::TextView& v) { v.scroll.second += 0.5F; }},
      {"a selection",
       [](model::TextView& v) {
         v.selection = {{2230, 3}, {2236, 9}};
       }},
      {"down with the selection", [](model::TextView& v) { v.scroll.second += 36.5F; }},
      {"sideways", [](model::TextView& v) { v.scroll.first += 21; }},
      {"to the end", [](model::TextView& v) { v.scroll.second = 3005 * 18 - 280; }},
      {"no change", [](model::TextView&) {}},
  };
  for (const auto& s : steps) {
    s.change(*view);
    const QImage reused = frame(shown);
    // Stops at the first difference, because later steps would start from a frame already known to
    // be wrong.
    ASSERT_EQ(reused, fresh_frame(result, *view, shown.size())) << s.what;
  }
}

TEST(TextResultFrames, RowsArrivingAndANewResultRepaintTheFrame) {
  auto growing = numbered(10);
  auto view = std::make_shared<model::TextView>();
  TextResult shown;
  shown.resize(420, 300);
  shown.bind(growing, nullptr, view);
  const QImage before = frame(shown);
  tavix_core::RowBatch b(2);
  b.add("10");
  b.add("a much longer name that widens the column");
  growing->append(b);
  view->scroll.second = 0;
  const QImage after = frame(shown);
  // The difference shows that the append was noticed; equality with a fresh frame shows that the
  // older rows were also redrawn at the widened column.
  EXPECT_NE(after, before);
  EXPECT_EQ(after, fresh_frame(growing, *view, shown.size()));
  // Another result of the same shape is painted anew, not shifted.
  auto other = numbered(10);
  // The new view carries over no widths from the grown result, so ten equal rows must give the
  // very first frame again.
  shown.bind(other, nullptr, std::make_shared<model::TextView>());
  EXPECT_EQ(frame(shown), before);
}

}  // namespace
}  // namespace tavix::query
