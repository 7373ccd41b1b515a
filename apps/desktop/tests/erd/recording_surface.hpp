/*
 * Turns each drawing call into an Op appended to `ops` in call order, so a test can run the
 * painter without a window and then inspect what was drawn. Text is measured by a fixed formula,
 * which keeps results independent of installed fonts. `of` and `text_op` search the list
 * afterwards and return pointers into it, so finish painting before using them: a later append may
 * move the elements.
 */
#pragma once
// A surface that records what the painter draws.

#include <string>
#include <vector>

#include "erd/model/canvas/surface.hpp"

namespace erd_test {

using namespace tavix::erd::canvas;

// One record serves all kinds, so some fields are reused: `text` also holds an icon's name, and
// `width` is a border width for quads and a line width for strokes.
struct Op {
  enum Kind { QuadOp, ShadowOp, StrokeOp, TextOp, IconOp, ClipOp, BlockOp, HairOp } kind;
  RectF r;
  Hsla color;
  float width = 0;
  bool dashed = false;
  std::string text;
  Font font;
  Path path;
  Op(Kind k, RectF rect, Hsla c) : kind(k), r(rect), color(c) {}
};

class RecordingSurface : public Surface {
 public:
  std::vector<Op> ops;
  /// 7 pixels per byte at 12 px, scaled with the size.
  float text_width(const std::string& text, Font font) override {
    // Bytes are counted, not characters: "id" at 24 px gives 7 * 2 * 2 = 28, and a two-byte UTF-8
    // letter is as wide as two ASCII ones.
    return 7.0f * font.px / 12 * static_cast<float>(text.size());
  }
  void quad(const Quad& q) override {
    Op op(Op::QuadOp, q.r, q.fill);
    op.width = q.border_w;
    op.dashed = q.dashed;
    // A quad has no font, so `font.px` carries its `tl` value.
    op.font.px = q.tl;
    ops.push_back(op);
  }
  void block(RectF r, Hsla c) override { ops.push_back(Op(Op::BlockOp, r, c)); }
  void hairlines(const Path& p, Hsla c) override {
    Op op(Op::HairOp, {}, c);
    op.path = p;
    ops.push_back(op);
  }
  // The numeric parameters and the flag are dropped; a test can see just the rectangle and the
  // colour.
  void shadow(RectF r, float, Hsla c, float, float, bool) override { ops.push_back(Op(Op::ShadowOp, r, c)); }
  void stroke(const Path& p, Hsla c, float w, bool dashed) override {
    Op op(Op::StrokeOp, {}, c);
    op.width = w;
    op.dashed = dashed;
    op.path = p;
    ops.push_back(op);
  }
  void text(const std::string& t, Font f, Hsla c, float x, float y, float h) override {
    // The rectangle's third value is 0 because the call supplies no width.
    Op op(Op::TextOp, {x, y, 0, h}, c);
    op.text = t;
    op.font = f;
    ops.push_back(op);
  }
  void icon(std::string_view name, RectF r, Hsla c) override {
    Op op(Op::IconOp, r, c);
    op.text = std::string(name);
    ops.push_back(op);
  }
  void push_clip(RectF r) override { ops.push_back(Op(Op::ClipOp, r, {})); }
  // Leaves no record, so `ops` shows where a clip begins but not where it ends.
  void pop_clip() override {}

  std::vector<const Op*> of(Op::Kind k) const {
    std::vector<const Op*> out;
    for (const auto& o : ops)
      if (o.kind == k) out.push_back(&o);
    return out;
  }
  // Needs the whole string to match and returns the first such op, or nullptr.
  const Op* text_op(const std::string& t) const {
    for (const auto& o : ops)
      if (o.kind == Op::TextOp && o.text == t) return &o;
    return nullptr;
  }
};

}  // namespace erd_test
