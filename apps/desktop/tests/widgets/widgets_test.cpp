// The shared widgets: their looks, states, ids and the icon set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include "gallery.hpp"
#include "theme/ui.hpp"
#include "widgets/checkbox.hpp"
#include "widgets/icons.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"

namespace tavix::widgets {
namespace {

using E = PaletteEntry;

// Resolves against the palette in use at the time of the call, so the same entry gives another
// colour after use_theme().
QColor of(E e) { return Paint(e).resolve(palette_now()); }

// Paints the widget at its preferred size without showing it. Polishing comes first, because the
// style can change the font and with it the size hint.
QImage shot(QWidget* w) {
  w->ensurePolished();
  w->resize(w->sizeHint());
  return w->grab().toImage();
}

// Sends the enter or leave event straight to the widget, so the hover state does not depend on
// where the real pointer is.
void hover(QWidget* w, bool on) {
  if (on) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(w, &e);
  } else {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
  }
}

// The theme is state shared by the whole process and some tests switch it, so each test of this
// fixture begins by setting Tavix Dark again.
class WidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override { use_theme(theme::kTavixDark); }
};

// A look names palette entries instead of finished colours, so these checks need no theme
// installed.
TEST(Looks, SizesAndColoursAsSpecified) {
  Look k = kbd_look();
  EXPECT_EQ(k.height, 18);
  EXPECT_EQ(k.pad_x, 5);
  EXPECT_EQ(k.radius, 4);
  EXPECT_EQ(k.border, Paint(E::BorderStrong));
  EXPECT_EQ(k.background, Paint(E::BgInput));
  EXPECT_EQ(k.text, Paint(E::TextMuted));
  EXPECT_EQ(k.font_px, 10.5f);

  Look i = ibtn_look();
  EXPECT_EQ(i.height, 30);
  EXPECT_EQ(i.width, 30);
  EXPECT_EQ(i.radius, 6);
  EXPECT_TRUE(i.background.is_none());
  EXPECT_EQ(i.hover_background, Paint(E::BgHover));
  EXPECT_EQ(i.pressed_background, Paint(E::BgActive));
  EXPECT_EQ(i.icon_px, 15);
  EXPECT_EQ(i.icon, Paint(E::TextMuted));

  Look o = obtn_look();
  EXPECT_EQ(o.height, 30);
  EXPECT_EQ(o.pad_x, 12);
  EXPECT_EQ(o.border, Paint(E::BorderStrong));
  EXPECT_EQ(o.background, Paint(E::BgElevated));
  EXPECT_EQ(o.hover_background, Paint(E::BgHover));
  EXPECT_TRUE(o.pressed_background.is_none());
  EXPECT_EQ(o.font_px, 12.5f);

  // A Paint can also hold a fixed colour. The caller's two colours must come through unchanged,
  // without being matched to palette entries.
  Hsla red = theme::hsla(0xFF0000), white = theme::hsla(0xFFFFFF);
  Look s = sbtn_look(red, white);
  EXPECT_EQ(s.background, Paint(red));
  EXPECT_EQ(s.text, Paint(white));
  EXPECT_EQ(s.weight, 500);
  EXPECT_EQ(s.hover_opacity, 0.9f);
  EXPECT_EQ(s.pressed_opacity, 0.8f);
  // A solid button shows hover and press through its opacity alone; a hover background would
  // replace the caller's colour.
  EXPECT_TRUE(s.hover_background.is_none());

  Look t = tbtn_look(E::Accent);
  EXPECT_EQ(t.pad_x, 8);
  EXPECT_EQ(t.gap, 6);
  EXPECT_EQ(t.icon_px, 14);
  EXPECT_EQ(t.icon, Paint(E::Accent));
  EXPECT_EQ(t.text, Paint(E::Text));

  Look b = badge_look(red);
  EXPECT_EQ(b.height, 16);
  EXPECT_EQ(b.background_alpha, 0.16f);
  EXPECT_EQ(b.text, Paint(red));
  EXPECT_EQ(b.font_px, 10);
  EXPECT_EQ(b.weight, 600);

  Look g = segs_look();
  EXPECT_EQ(g.pad_x, 2);
  EXPECT_EQ(g.pad_y, 2);
  EXPECT_EQ(g.radius, 7);
  EXPECT_EQ(g.border, Paint(E::Border));
  EXPECT_EQ(g.background, Paint(E::BgInput));

  Look h = section_look();
  EXPECT_EQ(h.text, Paint(E::TextDim));
  EXPECT_EQ(h.font_px, 10.5f);
  EXPECT_EQ(h.weight, 600);
}

TEST(Looks, SegmentsScaleWithTheControlHeight) {
  struct Case {
    int h;
    bool selected;
    int height, pad, font, weight;
  };
  // A segment is 6 lower than its control: 30 gives 24, 31 gives 25 and 36 gives 30. Up to 30 it
  // uses padding 10 and font 12, above that 12 and 13; the case of 31 pins that boundary.
  // Selection changes the weight from 400 to 500 but not the size.
  const Case cases[] = {
      {30, false, 24, 10, 12, 400}, {30, true, 24, 10, 12, 500},  {36, false, 30, 12, 13, 400},
      {36, true, 30, 12, 13, 500},  {31, false, 25, 12, 13, 400},
  };
  for (const Case& c : cases) {
    Look l = seg_look(c.selected, c.h);
    EXPECT_EQ(l.height, c.height) << c.h;
    EXPECT_EQ(l.pad_x, c.pad) << c.h;
    EXPECT_EQ(l.font_px, c.font) << c.h;
    EXPECT_EQ(l.weight, c.weight) << c.h;
    EXPECT_EQ(l.radius, 5);
    // A default Paint means none, so a selected segment has no hover colour and an unselected one
    // no background of its own.
    EXPECT_EQ(l.background, c.selected ? Paint(E::BgActive) : Paint());
    EXPECT_EQ(l.text, c.selected ? Paint(E::Text) : Paint(E::TextMuted));
    EXPECT_EQ(l.hover_background, c.selected ? Paint() : Paint(E::BgHover));
  }
}

TEST(Looks, EngineTablesAndTiles) {
  EXPECT_EQ(engine_icon(Driver::Mysql), "cylinder");
  EXPECT_EQ(engine_icon(Driver::Mssql), "server");
  EXPECT_EQ(engine_icon(Driver::Postgres), "hexagon");
  EXPECT_EQ(engine_color(Driver::Mysql), theme::hsla(0x0EA5E9));
  EXPECT_EQ(engine_color(Driver::Mssql), theme::hsla(0xE11D48));
  EXPECT_EQ(engine_color(Driver::Postgres), theme::hsla(0x6366F1));
  struct Case {
    int size;
    float radius;
    int icon;
  };
  // The radius is 0.3 of the size but at least 3: size 8 would give 2.4 and gets 3, size 25 gives
  // 7.5. The icon is 0.65 of the size as a whole number, so 25 gives 16.25 and then 16.
  const Case cases[] = {{8, 3.0f, 5}, {40, 12.0f, 26}, {5, 3.0f, 3}, {25, 7.5f, 16}, {28, 8.4f, 18}};
  for (const Case& c : cases) {
    TileLook t = db_tile_look(Driver::Postgres, c.size);
    // 28 × 0.3 has no exact float value, hence the comparison with a tolerance.
    EXPECT_FLOAT_EQ(t.radius, c.radius) << c.size;
    EXPECT_EQ(t.icon_px, c.icon) << c.size;
    EXPECT_EQ(t.icon, (Hsla{0.0f, 0.0f, 0.96f, 1.0f}));
    EXPECT_EQ(t.background, theme::hsla(0x6366F1));
  }
}

TEST_F(WidgetsTest, BuildersSetIdsSizesAndCursor) {
  // The builders return widgets without a parent here, so each test holds them in a unique_ptr to
  // have them freed.
  std::unique_ptr<Button> i(ibtn(element_id("rtab-close", 3), "x"));
  EXPECT_EQ(i->objectName(), "rtab-close-3");
  EXPECT_EQ(i->sizeHint(), QSize(30, 30));
  EXPECT_EQ(i->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(i->icon_name(), "x");

  std::unique_ptr<Button> o(obtn("b-cancel", "Cancel"));
  EXPECT_EQ(o->objectName(), "b-cancel");
  EXPECT_EQ(o->text(), "Cancel");
  EXPECT_EQ(o->height(), 30);
  // The text is measured in the font the look asks for, on the same widget, so the expected width
  // holds whichever fonts are installed.
  QFont font = look_font(obtn_look(), o.get());
  // Text width rounded up, 12 of padding on both sides and 2 for the border. Rounding down could
  // cut the last letter.
  EXPECT_EQ(o->sizeHint().width(),
            static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance("Cancel"))) + 2 * 12 + 2);

  std::unique_ptr<Button> t(tbtn("q-run", "play", "Run", E::Success));
  font = look_font(tbtn_look(E::Success), t.get());
  // No border here: 2 × 8 of padding, the 14 pixel icon and the gap of 6 add 36 to the text's
  // width.
  EXPECT_EQ(t->sizeHint().width(),
            static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance("Run"))) + 2 * 8 + 14 + 6);

  std::unique_ptr<Chip> k(kbd("⌘K"));
  EXPECT_EQ(k->sizeHint().height(), 18);
  std::unique_ptr<Chip> b(badge("PRI", E::Accent));
  EXPECT_EQ(b->sizeHint().height(), 16);
  std::unique_ptr<Separator> v(vsep());
  EXPECT_EQ(v->size(), QSize(9, 16));
  // The line is one pixel wide with four free on either side: 4 + 1 + 4 = 9.
  EXPECT_EQ(v->contentsRect(), QRect(4, 0, 1, 16));
  std::unique_ptr<Dot> d(dot(E::Success, 8));
  EXPECT_EQ(d->size(), QSize(8, 8));
  std::unique_ptr<EngineTile> tile(db_tile(Driver::Mssql, 40));
  EXPECT_EQ(tile->size(), QSize(40, 40));
  std::unique_ptr<IconView> di(db_icon(Driver::Postgres, 16));
  EXPECT_EQ(di->icon_name(), "hexagon");
  EXPECT_EQ(di->size(), QSize(16, 16));

  std::unique_ptr<Segments> frame(segs());
  // The frame takes the segments over as its children, so they are freed with it and findChild()
  // can reach them.
  frame->add(seg_sized("s-0", "A", true, 30));
  frame->add(seg_sized("s-1", "B", false, 30));
  frame->adjustSize();
  // The frame adds 6 around segments of 24: a padding of 2 and a border of 1, at the top and at
  // the bottom.
  EXPECT_EQ(frame->height(), 30);
  EXPECT_EQ(frame->findChild<Button*>("s-1")->height(), 24);
}

// An eliding chip shrinks below its text, draws it cut and tells the whole
// text in its tooltip; wide enough, it shows all and tells nothing.
TEST_F(WidgetsTest, ElidingChipsShrinkAndTellTheirTextInTheTooltip) {
  Look look;
  look.font_px = 12;
  look.pad_x = 4;
  Chip chip(look, "shop · InnoDB · ~29.7K rows · 2.5 MB");
  EXPECT_EQ(chip.minimumSizeHint(), chip.sizeHint()) << "a plain chip never shrinks";
  chip.set_elides(true);
  EXPECT_LT(chip.minimumSizeHint().width(), 60);
  chip.resize(80, chip.sizeHint().height());
  // grab() paints the chip without showing it, so the elided state and the tooltip are read after
  // a paint at the new size.
  chip.grab();
  EXPECT_TRUE(chip.elided());
  EXPECT_EQ(chip.toolTip(), chip.text());
  // Back at its full size the chip must also drop the tooltip it was given while cut.
  chip.resize(chip.sizeHint());
  chip.grab();
  EXPECT_FALSE(chip.elided());
  EXPECT_TRUE(chip.toolTip().isEmpty());
}

TEST_F(WidgetsTest, SectionHeadingsAreUpperCasedFully) {
  EXPECT_EQ(std::unique_ptr<Chip>(section("Indexes"))->text(), "INDEXES");
  // The capital form of ß is SS, so the text grows from "Straße" to "STRASSE". Changing letters
  // one for one in place would miss this.
  EXPECT_EQ(std::unique_ptr<Chip>(section(QString::fromUtf8("Straße é")))->text(), QString::fromUtf8("STRASSE É"));
}

TEST_F(WidgetsTest, HoverAndPressChangeOnlyWhatTheLookNames) {
  std::unique_ptr<Button> i(ibtn("i", "x"));
  // An alpha of 0 means that no background is drawn and the window shows through.
  EXPECT_EQ(i->current_background().alpha(), 0);
  hover(i.get(), true);
  EXPECT_TRUE(i->hovered());
  EXPECT_EQ(i->current_background(), of(E::BgHover));
  // The pointer is still over the button here, so this also checks that the pressed colour wins
  // over the hover colour.
  i->setDown(true);
  EXPECT_EQ(i->current_background(), of(E::BgActive));
  i->setDown(false);
  hover(i.get(), false);
  EXPECT_EQ(i->current_background().alpha(), 0);

  // A selected segment keeps its background under the pointer.
  std::unique_ptr<Button> on(seg_sized("on", "A", true, 30));
  std::unique_ptr<Button> off(seg_sized("off", "B", false, 30));
  hover(on.get(), true);
  hover(off.get(), true);
  EXPECT_EQ(on->current_background(), of(E::BgActive));
  EXPECT_EQ(off->current_background(), of(E::BgHover));
  hover(off.get(), false);
  EXPECT_EQ(off->current_background().alpha(), 0);
  // A new look takes effect at once on an existing button, so selecting a segment does not need a
  // new widget.
  off->set_look(seg_look(true, 30));
  EXPECT_EQ(off->current_background(), of(E::BgActive));

  // A solid button keeps the caller's colours and changes opacity only.
  Hsla green = theme::hsla(0x22C55E);
  std::unique_ptr<Button> s(sbtn("s", "Go", green, theme::hsla(0xFFFFFF)));
  QColor before = s->current_background();
  EXPECT_EQ(s->current_opacity(), 1.0f);
  hover(s.get(), true);
  EXPECT_EQ(s->current_opacity(), 0.9f);
  EXPECT_EQ(s->current_background(), before);
  s->setDown(true);
  // Pressed while hovered gives 0.8, not 0.9 × 0.8 = 0.72: the pressed opacity replaces the hover
  // one.
  EXPECT_EQ(s->current_opacity(), 0.8f);
  EXPECT_EQ(s->current_background(), before);
}

TEST_F(WidgetsTest, PaintedPixelsComeFromThePalette) {
  std::unique_ptr<Button> i(ibtn("i", "x"));
  hover(i.get(), true);
  QImage img = shot(i.get());
  // The 15 pixel icon is centred in the 30 pixel button and starts about 7 pixels down, so the
  // point (15, 2) shows background only. It also lies clear of the rounded corners.
  EXPECT_EQ(img.pixelColor(15, 2), of(E::BgHover));

  // Badge: the colour at 16 % over the window behind it.
  std::unique_ptr<Chip> b(badge("PRI", theme::hsla(0xFF0000)));
  img = shot(b.get());
  // One pixel in from the left at half height is inside the badge, but before its text and away
  // from the corners.
  QColor behind = img.pixelColor(1, b->height() / 2);
  QColor bg = of(E::BgApp);
  double a = 40 / 255.0;  // 0.16 × 255 truncated
  // Red comes to 255 × 40/255 = 40 plus 215/255 of the window's red. The pure red badge adds
  // nothing to green and blue. The tolerance of 1.5 allows for rounding while blending.
  EXPECT_NEAR(behind.red(), 255 * a + bg.red() * (1 - a), 1.5);
  EXPECT_NEAR(behind.green(), bg.green() * (1 - a), 1.5);
  EXPECT_NEAR(behind.blue(), bg.blue() * (1 - a), 1.5);

  // An unchecked box is framed in the strong border, visible on the dark input.
  Checkbox box(false);
  box.resize(13, 13);
  img = shot(&box);
  EXPECT_EQ(img.pixelColor(6, 0), of(E::BorderStrong));
  EXPECT_EQ(img.pixelColor(6, 6), of(E::BgInput));

  // Palette entries are read when painting, so a theme change shows on repaint.
  std::unique_ptr<Dot> d(dot(E::Accent, 10));
  // The same Dot is drawn before and after the theme change; a colour stored when it was built
  // would fail the second check.
  EXPECT_EQ(shot(d.get()).pixelColor(5, 5), of(E::Accent));
  use_theme(10);
  EXPECT_EQ(shot(d.get()).pixelColor(5, 5), of(E::Accent));
  // Compares with a fixed colour, because the check above would also pass if the palette had not
  // changed at all.
  EXPECT_EQ(of(E::Accent), Paint(theme::hsla(0xC2410C)).resolve(palette_now()));  // Paper's accent
}

TEST_F(WidgetsTest, IconsComeFromTheSetAndAreTinted) {
  EXPECT_EQ(icon_path("x"), ":/icons/x.svg");
  // A name that already has the folder and the ending leads to the same path as the bare name.
  EXPECT_EQ(icon_path("icons/x.svg"), ":/icons/x.svg");
  for (const char* name :
       {"cylinder",    "server",        "hexagon",        "x",        "plus",         "search",      "database",
        "table",       "settings",      "chevron-down",   "check",    "copy",         "trash",       "play",
        "square-stop", "wand-sparkles", "triangle-alert", "circle-x", "circle-check", "panel-right", "sun",
        "moon",        "minus",         "key-round",      "link",     "hash",         "circle-dot"})
    EXPECT_TRUE(has_icon(name)) << name;
  EXPECT_FALSE(has_icon("no-such-icon"));

  QImage mask = icon_mask("square", 24);
  // The limit is 200 and not 255, since smoothing can leave the edge of the line slightly
  // transparent.
  EXPECT_GT(qAlpha(mask.pixel(4, 12)), 200);  // the outline
  EXPECT_EQ(qAlpha(mask.pixel(12, 12)), 0);   // the hollow middle

  QImage target(24, 24, QImage::Format_ARGB32_Premultiplied);
  // Starting from transparent pixels, what is read back comes from the icon alone and is not mixed
  // with a background.
  target.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is read.
    QPainter p(&target);
    paint_icon(p, QRectF(0, 0, 24, 24), "square", QColor(0x11, 0x88, 0x22));
  }
  QColor edge = target.pixelColor(4, 12);
  // The mask drops the alpha byte, so only the tint itself is compared.
  EXPECT_EQ(edge.rgb() & 0xFFFFFF, 0x118822u);

  QIcon qi = tinted_icon("square", E::Danger);
  QImage from_icon = qi.pixmap(24, 24).toImage();
  EXPECT_EQ(from_icon.pixelColor(4, 12).rgb() & 0xFFFFFF, of(E::Danger).rgb() & 0xFFFFFF);
}

// A mask made ahead on a worker thread is the one drawn in place, asked for
// once or twice, and a missing icon stays transparent.
TEST_F(WidgetsTest, APrefetchedIconMaskIsTheOneDrawnInPlace) {
  struct Case {
    const char* name;
    int pixels;
  };
  for (const Case& c : {Case{"search", 19}, Case{"database", 33}, Case{"no-such-icon", 21}}) {
    SCOPED_TRACE(c.name);
    // Asking twice in a row covers a second request made while the first may still be running.
    prefetch_icon_mask(c.name, c.pixels);
    prefetch_icon_mask(c.name, c.pixels);
    QImage drawn(c.pixels, c.pixels, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    // The reference is drawn directly from the SVG with smoothing on, as the mask has to match it
    // pixel for pixel. For "no-such-icon" the renderer is not valid, so the reference stays a
    // transparent 21 × 21 image.
    if (QSvgRenderer svg(icon_path(c.name)); svg.isValid()) {
      QPainter p(&drawn);
      p.setRenderHint(QPainter::Antialiasing);
      svg.render(&p, QRectF(0, 0, c.pixels, c.pixels));
    }
    EXPECT_EQ(icon_mask(c.name, c.pixels), drawn);
    // Read a second time, to check that taking a prefetched mask neither uses it up nor alters it.
    EXPECT_EQ(icon_mask(c.name, c.pixels), drawn);
  }
}

// Every built-in theme renders the whole gallery, re-applied to one open
// window: the background is the palette's, and the segments and the input
// (styled by the application style sheet) follow each change.
TEST(Gallery, EveryThemeRendersAndReappliesToOpenWindows) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  QString dir = QDir::temp().filePath(QStringLiteral("tavix-gallery-%1").arg(QCoreApplication::applicationPid()));
  ASSERT_TRUE(QDir().mkpath(dir));
  // This test does not use the fixture, so it installs a theme itself before build_gallery() reads
  // the current one.
  use_theme(theme::kTavixDark);
  std::unique_ptr<QWidget> window(build_gallery());
  window->show();
  for (std::size_t index = 0; index < theme::kThemeCount; ++index) {
    SCOPED_TRACE(std::string(theme::THEMES[index].name));
    use_theme(index);
    // Lets the style and layout changes queued by the new theme reach the open window before it is
    // painted.
    QApplication::processEvents();
    QPixmap pixmap = window->grab();
    ASSERT_FALSE(pixmap.isNull());
    QString file = QDir(dir).filePath(QStringLiteral("theme-%1.png").arg(index));
    ASSERT_TRUE(pixmap.save(file));
    // The picture is read back from the saved file, so the checks below cover the written PNG as
    // well.
    QImage image(file);
    ASSERT_FALSE(image.isNull());
    // Both points lie in the window's outer margins, where no widget covers the background.
    EXPECT_EQ(image.pixelColor(3, 3), of(E::BgApp));
    EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() - 3), of(E::BgApp));
    // Reads the colour at a point given in the element's own coordinates. A missing element is
    // reported and gives an invalid colour, so the comparison fails too, without a null pointer
    // being used.
    auto at = [&](const char* id, QPoint p) {
      QWidget* w = window->findChild<QWidget*>(id);
      EXPECT_TRUE(w) << id;
      return w ? image.pixelColor(w->mapTo(window.get(), p)) : QColor();
    };
    // The icon button shows the window through; the selected segment is
    // bg.active inside the bg.input frame.
    EXPECT_EQ(at("g-ibtn", QPoint(15, 2)), of(E::BgApp));
    EXPECT_EQ(at("g-seg-0", QPoint(20, 2)), of(E::BgActive));
    // Two pixels above the segment is the frame's own padding, which is 2 wide, so the frame's
    // background shows there.
    EXPECT_EQ(at("g-seg-0", QPoint(20, -2)), of(E::BgInput));
    // Close to the left edge at mid-height, inside the border and before the placeholder text.
    EXPECT_EQ(at("g-input", QPoint(4, 14)), of(E::BgInput));
  }
  QDir(dir).removeRecursively();
}

}  // namespace
}  // namespace tavix::widgets
