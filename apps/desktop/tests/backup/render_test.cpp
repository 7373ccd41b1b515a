// The backup tab's drawing helpers offscreen: shortened times, the looks of
// their states, and one-line text against wrapping text.
#include "backup/render.hpp"
#include "backup/dump_card.hpp"
#include "backup/problems.hpp"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include "widgets/palette_now.hpp"

namespace {

namespace r = tavix::backup::render;
using E = tavix::theme::PaletteEntry;

// Resolves an entry against the current palette, so the expectations hold in whichever theme is
// active. Alpha is set only when below 1, which leaves an entry's own alpha alone by default.
QColor entry(E e, float alpha = 1) {
  QColor c = tavix::widgets::Paint(e).resolve(tavix::widgets::palette_now());
  if (alpha < 1) c.setAlphaF(alpha);
  return c;
}

// The text is cut to its first 16 bytes and the T becomes a space, but only if there are 16 bytes
// and the cut does not split a UTF-8 character. Otherwise it comes back unchanged, T included.
TEST(BackupRender, TimeShort) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"15 bytes stay whole, T included", "2025-03-01T02:0", "2025-03-01T02:0"},
      {"16 bytes lose their T", "2025-03-01T02:00", "2025-03-01 02:00"},
      {"17 bytes are cut to minutes", "2025-03-01T02:00:", "2025-03-01 02:00"},
      {"a full stamp", "2025-03-01T02:00:59.5+01:00", "2025-03-01 02:00"},
      {"byte 16 continuing a character keeps the text", "2025-03-01T02:0\u00e9 later", "2025-03-01T02:0\u00e9 later"},
      {"a character starting at byte 16 is cut off", "2025-03-01T02:00\u00e9", "2025-03-01 02:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(r::time_short(c.text), c.shown) << c.what;
}

// Each button starts disabled, where both colours must give the same grey, and is then enabled in
// place. Background and cursor have to follow set_enabled() without the button being built again.
TEST(BackupRender, PrimaryDisabledIgnoresItsColour) {
  for (E colour : {E::Accent, E::Danger}) {
    std::unique_ptr<r::Primary> b(r::primary("b-start", "Back Up", "download", false, colour));
    EXPECT_EQ(b->objectName(), "b-start");
    EXPECT_EQ(b->current_background(), entry(E::BorderStrong, 0.55f));
    EXPECT_EQ(b->cursor().shape(), Qt::ArrowCursor);
    b->set_enabled(true);
    EXPECT_EQ(b->current_background(), entry(colour));
    EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(b->look().height, 36);
  }
}

TEST(BackupRender, PrimaryPressedAndHovered) {
  std::unique_ptr<r::Primary> b(r::primary("r-start", "Restore", "archive-restore", true, E::Danger));
  b->resize(120, 36);
  b->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(b.get()));
  // A press without its release holds the button down, so the 0.8 pressed background can be read
  // in mid-click.
  QTest::mousePress(b.get(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(b->pressed());
  EXPECT_EQ(b->current_background(), entry(E::Danger, 0.8f));
  QTest::mouseRelease(b.get(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(b->pressed());
  const QColor hover = b->look().hover_background.resolve(tavix::widgets::palette_now());
  // rgb() leaves the alpha out, so the hue is compared exactly here and the alpha separately with
  // a tolerance, since QColor rounds it when storing it.
  EXPECT_EQ(hover.rgb(), entry(E::Danger).rgb());
  EXPECT_NEAR(hover.alphaF(), 0.9, 0.01) << "hovered at 0.9";
  b->set_enabled(false);
  // The disabled background has to win over the pressed one, so this press must not bring back the
  // 0.8 danger colour.
  QTest::mousePress(b.get(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(b->current_background(), entry(E::BorderStrong, 0.55f)) << "a disabled button does not react";
}

// Disabling dims the label and removes the hover, but a checked box keeps its accent fill, so the
// user can still see that the option is on.
TEST(BackupRender, CheckBoxDisabledAndCheckedKeepsItsFilledBox) {
  std::unique_ptr<r::CheckBox> c(r::check_box("ro-users", "Users", true, false));
  EXPECT_EQ(c->objectName(), "ro-users");
  EXPECT_EQ(c->box()->current_background(), entry(E::Accent));
  EXPECT_EQ(c->label()->color(), tavix::widgets::Paint(E::TextDim));
  EXPECT_TRUE(c->look().hover_background.is_none());
  EXPECT_EQ(c->cursor().shape(), Qt::ArrowCursor);
  c->set_enabled(true);
  c->set_checked(false);
  EXPECT_EQ(c->box()->current_background(), entry(E::BgInput));
  EXPECT_EQ(c->label()->color(), tavix::widgets::Paint(E::Text));
  EXPECT_EQ(c->look().hover_background, tavix::widgets::Paint(E::BgHover));
}

// While checking, the line shows its own text and only remembers the one it was given. "Other",
// set during the check, therefore appears once set_checking(false) is called, in place of the
// original text.
TEST(BackupRender, ReadyLineAndStepStates) {
  std::unique_ptr<r::ReadyLine> ready(r::ready_line("All checks passed", true));
  EXPECT_EQ(ready->label()->text(), "Checking\u2026");
  ready->set_text("Other");
  EXPECT_EQ(ready->label()->text(), "Checking\u2026");
  ready->set_checking(false);
  EXPECT_EQ(ready->label()->text(), "Other");
  EXPECT_EQ(ready->label()->color(), tavix::widgets::Paint(E::Success));

  std::unique_ptr<r::Step> s(r::step(3, "Target", false));
  EXPECT_EQ(s->digit(), "3");
  EXPECT_EQ(s->badge()->current_background(), entry(E::Accent, 0.14f));
  // Finishing a step clears its digit and raises the badge from a 0.14 tint to the full accent
  // colour.
  s->set_done(true);
  EXPECT_EQ(s->digit(), "");
  EXPECT_EQ(s->badge()->current_background(), entry(E::Accent));
}

// The same sentence is put into both helpers at 80 pixels: the line must stay on one row and end
// in an ellipsis, while the hint must grow to more than two line heights.
TEST(BackupRender, LineElidesWhereHintWraps) {
  const QString text = "A rather long sentence that cannot fit into eighty pixels of width at all";
  std::unique_ptr<r::Line> l(r::line(text, 12, E::Text));
  l->resize(80, l->sizeHint().height());
  EXPECT_TRUE(l->shown().endsWith(QChar(0x2026))) << l->shown().toStdString();
  EXPECT_LT(l->shown().size(), text.size());
  // A minimum width of 0 lets a layout squeeze the line below its text width. With a larger
  // minimum the text would widen the form instead of being shortened.
  EXPECT_EQ(l->minimumSizeHint().width(), 0);
  std::unique_ptr<QLabel> h(r::hint(text));
  EXPECT_TRUE(h->wordWrap());
  EXPECT_GT(h->heightForWidth(80), 2 * l->sizeHint().height());
}

TEST(BackupProblems, WarningsAndBlockersWithFixesOnTheRestoreSide) {
  namespace pf = tavix_core::backup::preflight;
  // Only levels 2 and 3 are listed, which leaves positions 1, 3 and 4. Position 4 is a blocker
  // with no fix set below, so it gets a row but no button.
  std::vector<pf::Check> checks = {{0, "Fine", ""},
                                   {3, "local_infile is OFF", "needed"},
                                   {1, "Note", ""},
                                   {2, "Dump is from a newer server: 8.4 \u2192 8.0", "risky"},
                                   {3, "No space", "free some"}};
  checks[1].fix = pf::CheckFix::EnableLocalInfile;
  checks[3].fix = pf::CheckFix::IgnoreVersion;
  struct Case {
    bool restore;
    bool fixing;
    std::vector<QString> buttons;
    bool spinner;
  };
  // Fix buttons appear on the restore side only. While a fix runs, the spinner replaces just the
  // local_infile button, and "Ignore version" stays clickable.
  const Case cases[] = {
      {false, false, {}, false},
      {true, false, {"fix-1", "fix-3"}, false},
      {true, true, {"fix-3"}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> clicked;
    // A new holder for each case means that the searches below find only this case's widgets.
    QWidget holder;
    auto rows = tavix::backup::problems(
        c.fixing, checks, c.restore, [&](std::size_t i) { clicked.push_back(i); }, &holder);
    ASSERT_EQ(rows.size(), 3u) << "levels 2 and 3 only";
    EXPECT_EQ(rows[0]->objectName(), "problem-1");
    EXPECT_EQ(rows[2]->objectName(), "problem-4") << "positions count the unlisted checks";
    std::vector<QString> buttons;
    for (auto* b : holder.findChildren<QPushButton*>()) buttons.push_back(b->objectName());
    // The names are sorted so that the comparison does not depend on the order of the child
    // widgets.
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(holder.findChild<QWidget*>("fixing-1") != nullptr, c.spinner);
    if (auto* b = holder.findChild<QPushButton*>("fix-3")) {
      b->click();
      // The callback gets the position in the full list of checks, 3, not the row's index among
      // the listed ones, which is 1. The caller can index its checks with it directly.
      EXPECT_EQ(clicked, std::vector<std::size_t>{3});
      EXPECT_EQ(b->text(), "Ignore version");
    }
  }
}

TEST(BackupDumpCards, CardsAndDatabaseRows) {
  namespace di = tavix_core::backup::dump_info;
  std::vector<std::filesystem::path> opened;
  // No path marks the card of the dump already open. It is named dump-card-0 whatever position is
  // passed, here 4, while a recent dump at position 2 becomes dump-card-3, so the names cannot
  // clash.
  std::unique_ptr<r::Box> own(tavix::backup::dump_card(4, std::nullopt, "shop", "today", 1536, true, true,
                                                       [&](std::filesystem::path p) { opened.push_back(p); }));
  EXPECT_EQ(own->objectName(), "dump-card-0");
  EXPECT_EQ(own->cursor().shape(), Qt::ArrowCursor);
  Q_EMIT own->clicked();
  EXPECT_TRUE(opened.empty()) << "the opened dump's own card does nothing";
  EXPECT_EQ(own->current_background(), entry(E::Accent, 0.08f));
  std::unique_ptr<r::Box> recent(tavix::backup::dump_card(2, std::filesystem::path("/d/x"), "x", "y", std::nullopt,
                                                          false, false,
                                                          [&](std::filesystem::path p) { opened.push_back(p); }));
  EXPECT_EQ(recent->objectName(), "dump-card-3");
  EXPECT_EQ(recent->cursor().shape(), Qt::PointingHandCursor);
  Q_EMIT recent->clicked();
  EXPECT_EQ(opened, std::vector<std::filesystem::path>{"/d/x"});

  // The label adds up the table sizes: 1024 + 512 = 1536 bytes, or 1.5 KB. One table of unknown
  // size leaves the brackets empty rather than showing a partial sum, and a schema without tables
  // counts as 0 B.
  di::DumpSchema sized{"shop", {{std::nullopt, 1024, "a"}, {std::nullopt, 512, "b"}}, 0, 0, 0, 0};
  di::DumpSchema unknown{"crm", {{std::nullopt, 1024, "a"}, {std::nullopt, std::nullopt, "b"}}, 0, 0, 0, 0};
  di::DumpSchema empty{"logs", {}, 0, 0, 0, 0};
  EXPECT_EQ(tavix::backup::dump_schema_label(sized), "shop (1.5 KB)");
  EXPECT_EQ(tavix::backup::dump_schema_label(unknown), "crm ()");
  EXPECT_EQ(tavix::backup::dump_schema_label(empty), "logs (0 B)");
  di::DumpInfo dump;
  dump.schemas = {sized, unknown};
  std::vector<std::string> toggled;
  QWidget holder;
  // Rows follow the order of the dump's schemas, and the names passed in decide which are checked.
  // A click reports the schema's name, so the caller need not map a row index back.
  auto rows = tavix::backup::dump_details(
      dump, {"crm"}, [&](std::string n) { toggled.push_back(n); }, &holder);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->objectName(), "inc-0");
  EXPECT_FALSE(rows[0]->checked());
  EXPECT_TRUE(rows[1]->checked());
  Q_EMIT rows[0]->clicked();
  EXPECT_EQ(toggled, std::vector<std::string>{"shop"});
}

}  // namespace
