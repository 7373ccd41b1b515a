/*
 * Turns each segment of a reply into a text document and paints the documents stacked in one
 * widget. show_segments rebuilds the blocks from a given index on and marks the layout stale by
 * setting width_ to -1. lay_out then stacks the blocks for one width, and heightForWidth,
 * code_rect and paintEvent read the tops and heights it leaves behind. A size query may lay out
 * for a width the widget does not have, so code_rect and paintEvent compare width_ with width()
 * first and lay out again when they differ.
 */
#include "ai_panel/reply_canvas.hpp"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

#include "saved/model/highlight.hpp"
#include "theme/ui.hpp"
#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::ai_panel {

namespace {

using theme::PaletteEntry;

constexpr int kGap = 6;
constexpr int kCodePad = 8;

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QColor of(PaletteEntry e) { return widgets::Paint(e).resolve(widgets::palette_now()); }

QTextCharFormat colour(PaletteEntry e) {
  QTextCharFormat f;
  f.setForeground(of(e));
  return f;
}

// Rows of prose, a bullet in the dim colour before each item.
void fill_prose(QTextDocument& doc, const std::vector<ProseLine>& lines) {
  QTextCursor c(&doc);
  QTextBlockFormat row;
  row.setBottomMargin(kGap);
  const QTextCharFormat text = colour(PaletteEntry::Text), dim = colour(PaletteEntry::TextDim);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A new document already holds one empty block; inserting a block for the first line too would
    // leave a blank row on top.
    if (i == 0)
      c.setBlockFormat(row);
    else
      c.insertBlock(row);
    if (lines[i].bullet) c.insertText(QString::fromUtf8("\u2022  "), dim);
    c.insertText(qs(lines[i].text), text);
  }
}

// The code coloured as SQL.
void fill_code(QTextDocument& doc, const std::string& code) {
  QTextCursor c(&doc);
  const QTextCharFormat plain = colour(PaletteEntry::Text);
  std::size_t at = 0;
  for (const auto& span : saved::library::highlight(code)) {
    // Text between two spans has no colour of its own and goes in as plain. The spans must come in
    // ascending order without overlap, since `at` marks how far the code has been copied: with one
    // span 0 to 6 over "SELECT id", the tail " id" is added after the loop.
    if (span.start > at) c.insertText(qs(std::string_view(code).substr(at, span.start - at)), plain);
    const PaletteEntry e = span.color == saved::library::SqlColor::String    ? PaletteEntry::SqlString
                           : span.color == saved::library::SqlColor::Comment ? PaletteEntry::SqlComment
                           : span.color == saved::library::SqlColor::Number  ? PaletteEntry::SqlNumber
                                                                             : PaletteEntry::SqlKeyword;
    c.insertText(qs(std::string_view(code).substr(span.start, span.end - span.start)), colour(e));
    at = span.end;
  }
  if (at < code.size()) c.insertText(qs(std::string_view(code).substr(at)), plain);
}

}  // namespace

struct ReplyCanvas::Block {
  bool code = false;
  QTextDocument doc;
  int laid_width = -1;
  // Heights by widget width: layouts ask several widths, each is laid out once.
  std::vector<std::pair<int, int>> heights;
  int top = 0;
  int height = 0;

  // A code block in a 400 wide widget leaves 400 - 2 * 8 = 384 for its text. The floor of 1
  // matters for very narrow widgets, as a negative text width would switch wrapping off.
  int inner(int width) const { return std::max(1, code ? width - 2 * kCodePad : width); }
  void lay_at(int width) {
    const int w = inner(width);
    if (laid_width != w) {
      doc.setTextWidth(w);
      laid_width = w;
    }
  }
  int height_at(int width) {
    // A hit returns without touching the document, which may still be laid out for another width;
    // paintEvent therefore calls lay_at itself before it draws.
    for (const auto& [w, h] : heights)
      if (w == width) return h;
    lay_at(width);
    // An empty document gets height 0, without the code padding, and the callers treat 0 as "skip
    // this block". Code whose text is 34 high gives 34 + 16 = 50.
    const int h = doc.isEmpty() ? 0 : static_cast<int>(std::lround(doc.size().height())) + (code ? 2 * kCodePad : 0);
    if (heights.size() >= 4) heights.erase(heights.begin());
    heights.emplace_back(width, h);
    return h;
  }
};

ReplyCanvas::ReplyCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName("ai-reply");
  QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
  p.setHeightForWidth(true);
  setSizePolicy(p);
}

ReplyCanvas::~ReplyCanvas() = default;

void ReplyCanvas::show_segments(const ReplyView& view, std::size_t first) {
  const auto& segments = view.segments();
  // Blocks before `first` stay with their cached heights, so their segments must be unchanged.
  // `first` must not exceed the number of blocks, or blocks and segments no longer match by index.
  if (blocks_.size() > first) blocks_.resize(first);
  for (std::size_t i = first; i < segments.size(); ++i) {
    auto b = std::make_unique<Block>();
    const Segment& s = segments[i];
    b->code = s.code;
    QFont f = font();
    if (s.code) {
      f = QFont(qs(theme::ui_installed() ? theme::ui().mono : std::string("monospace")));
      f.setPixelSize(12);
      b->doc.setDefaultFont(f);
      b->doc.setDocumentMargin(0);
      QTextOption wrap = b->doc.defaultTextOption();
      // Lets a long token without spaces break anywhere, as a block cannot scroll sideways.
      wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      b->doc.setDefaultTextOption(wrap);
      if (s.text) fill_code(b->doc, *s.text);
    } else {
      f.setPixelSize(13);
      b->doc.setDefaultFont(f);
      b->doc.setDocumentMargin(0);
      fill_prose(b->doc, s.lines);
    }
    blocks_.push_back(std::move(b));
  }
  width_ = -1;
  updateGeometry();
  update();
}

void ReplyCanvas::lay_out(int width) const {
  int top = 0;
  for (const auto& b : blocks_) {
    b->top = top;
    b->height = b->height_at(width);
    // Empty blocks take no gap: heights 40, 0 and 30 give tops 0, 46 and 46, and heightForWidth
    // answers 76 because the gap after the last block is left out.
    if (b->height > 0) top += b->height + kGap;
  }
  width_ = width;
}

int ReplyCanvas::heightForWidth(int width) const {
  lay_out(width);
  int h = 0;
  for (const auto& b : blocks_)
    if (b->height > 0) h = b->top + b->height;
  return h;
}

QSize ReplyCanvas::sizeHint() const { return {400, heightForWidth(width() > 0 ? width() : 400)}; }

QString ReplyCanvas::plain_text() const {
  QString out;
  for (const auto& b : blocks_) out += b->doc.toPlainText() + "\n";
  return out;
}

QRect ReplyCanvas::code_rect(std::size_t n) const {
  if (width_ != width()) lay_out(width());
  // `n` counts down only on code blocks with a height, because the earlier conditions stop the
  // expression before the decrement.
  for (const auto& b : blocks_)
    if (b->code && b->height > 0 && n-- == 0) return QRect(0, b->top, width(), b->height);
  return {};
}

void ReplyCanvas::paintEvent(QPaintEvent* event) {
  if (width_ != width()) lay_out(width());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect clip = event->rect();
  for (const auto& b : blocks_) {
    if (b->height == 0 || b->top > clip.bottom() || b->top + b->height < clip.top()) continue;
    b->lay_at(width());
    p.save();
    if (b->code) {
      QPainterPath frame;
      // The half-pixel inset puts the one-pixel border on pixel centres, which keeps it sharp
      // under antialiasing.
      frame.addRoundedRect(QRectF(0.5, b->top + 0.5, width() - 1, b->height - 1), 6, 6);
      p.fillPath(frame, of(PaletteEntry::BgInput));
      p.setPen(of(PaletteEntry::Border));
      p.drawPath(frame);
      p.translate(kCodePad, b->top + kCodePad);
    } else {
      p.translate(0, b->top);
    }
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, of(PaletteEntry::Text));
    ctx.clip = QRectF(clip.translated(0, -b->top));
    b->doc.documentLayout()->draw(&p, ctx);
    p.restore();
  }
}

}  // namespace tavix::ai_panel
