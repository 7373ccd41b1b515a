#pragma once
// The Venn picture of a join kind: a painted element with its label boxes.

#include <QWidget>

#include <optional>
#include <string>
#include <utility>

#include "join_builder/model/venn_geometry.hpp"
#include "theme/palette.hpp"

namespace tavix::join_builder {

/// The picture of one join kind, fixed at w × h px: 280 × 150 with names
/// (and counts once known) in the builder, 64 × 38 without in the gallery.
class Venn : public QWidget {
 public:
  Venn(JoinKind kind, std::optional<std::pair<std::string, std::string>> names, std::optional<RegionCounts> counts,
       const theme::Palette& palette, int w, int h, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  JoinKind kind_;
  std::optional<std::pair<std::string, std::string>> names_;
  std::optional<RegionCounts> counts_;
  theme::Palette palette_;
};

/// `venn`: the picture as a new widget.
Venn* venn(JoinKind kind, std::optional<std::pair<std::string, std::string>> names, std::optional<RegionCounts> counts,
           const theme::Palette& palette, int w, int h);

/// Paints the circles and regions, or the CROSS picture, into `bounds`.
void paint_venn(QPainter& painter, const QRectF& bounds, JoinKind kind, bool names, const theme::Palette& palette);

/// A palette colour with its alpha multiplied, through QColor::fromHslF.
QColor hsla_color(const theme::Hsla& color, float alpha = 1);

/// A round 20 × 20 badge with the text ("bg.active", 11 px, 600, "text.muted").
QWidget* letter(const QString& text, const theme::Palette& palette, QWidget* parent = nullptr);

/// An empty row, items centred vertically, with `gap` px between children.
QWidget* h_flex_gap(int gap, QWidget* parent = nullptr);

/// An empty column with `gap` px between children.
QWidget* v_flex_gap(int gap, QWidget* parent = nullptr);

}  // namespace tavix::join_builder
