#pragma once
// The geometry of the join kinds' pictures: two circles and their regions,
// the CROSS lines and dots, and the label boxes. Pure functions of the
// picture's size; any thread.

#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tavix/join/query.hpp"
#include "theme/palette.hpp"

namespace tavix::join_builder {

using tavix_core::join::JoinKind;

/// The sizes derived from a picture of w × h px.
struct VennSizes {
  double r = 0;      ///< radius of both circles: 0.44 h
  double d = 0;      ///< distance of the centres: 1.05 r
  double font = 0;   ///< 12 px with names, 10 px without
  double cy = 0;     ///< centre line: h / 2
  double lx = 0;     ///< left centre: w / 2 - d / 2
  double rx = 0;     ///< right centre: w / 2 + d / 2
  double alpha = 0;  ///< angle of the crossing points seen from the left centre
};
VennSizes venn_sizes(double w, double h, bool names);

/// atan2(sqrt(max(r² - (d/2)², 0)), d/2).
double crossing_angle(double r, double d);

/// The points of an arc from `from` to `to` (radians, y downwards): 48 steps
/// per half turn, at least 4, both ends included.
std::vector<QPointF> arc(QPointF centre, double r, double from, double to);

/// A closed circle of `points` points at angles k · 2π / 96 (97 closes it).
std::vector<QPointF> circle(QPointF centre, double r, int points);

/// The three regions of two circles.
enum class Region : std::uint8_t { AOnly, Middle, BOnly };

/// Which regions a kind fills (A only, middle, B only); none for CROSS.
std::array<bool, 3> filled(JoinKind kind);

/// The closed polygon of a region in a picture whose origin is `origin`.
std::vector<QPointF> region(const VennSizes& sizes, Region which, QPointF origin);

/// The CROSS picture: nine lines from every A point to every B point, then
/// six dots.
struct CrossPicture {
  std::vector<std::pair<QPointF, QPointF>> lines;
  std::vector<std::vector<QPointF>> dots;
  double line_width = 0;
  double dot_radius = 0;
};
CrossPicture cross_picture(const QRectF& bounds, bool names);

/// One label box: centred on x, its top at y - 0.75 font, `width` wide.
struct VennLabel {
  std::string text;
  double x = 0;
  double y = 0;
  double width = 0;
  int weight = 400;
  theme::PaletteEntry color = theme::PaletteEntry::Text;
  friend bool operator==(const VennLabel&, const VennLabel&) = default;
};

/// Rows of A without a match, matched pairs, rows of B without a match.
using RegionCounts = std::array<std::uint64_t, 3>;

/// The labels of a picture: the names (or "A" and "B") and, except for
/// CROSS, the counts written with `fmt::compact`.
std::vector<VennLabel> venn_labels(JoinKind kind, const std::optional<std::pair<std::string, std::string>>& names,
                                   const std::optional<RegionCounts>& counts, double w, double h);

}  // namespace tavix::join_builder
