/*
 * Builds one window that shows the shared widgets in rows, for the theme in use. use_theme()
 * installs the global appearance state and applies it; build_gallery() then reads that state for
 * its title, so the theme has to be set first. The helpers above it each make one block: a titled
 * row, the palette grid and a small SQL editor. Widgets are made without a parent and get one when
 * their layout is installed on the window, so deleting the window frees them. The object names
 * starting with "g-" let tests find single elements.
 */
#include "gallery.hpp"

#include <Qsci/qsciscintilla.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <iterator>
#include <string>

#include "theme/registry.hpp"
#include "theme/ui.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/icons.hpp"
#include "widgets/widgets.hpp"

namespace tavix::widgets {

namespace {

using E = PaletteEntry;

// Adds a heading and, under it, an empty left-aligned row to the column. The column owns the
// returned layout, so callers just add widgets to it.
QHBoxLayout* row(QVBoxLayout* column, const char* title) {
  column->addWidget(section(QString::fromUtf8(title)));
  auto* r = new QHBoxLayout;
  r->setSpacing(8);
  r->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  column->addLayout(r);
  return r;
}

QWidget* swatches() {
  auto* box = new QWidget;
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(4);
  // The grid fills column by column with 12 entries in each: entry 13 lands in row 13 % 12 = 1,
  // column 13 / 12 = 1.
  for (std::size_t i = 0; i < theme::kPaletteSize; ++i) {
    auto* cell = new QHBoxLayout;
    cell->setSpacing(6);
    // The loop index is cast straight to a palette entry, so the names in kPaletteNames must stand
    // in the same order as the enum.
    cell->addWidget(dot(static_cast<E>(i), 12));
    // Pointer and length are passed together, so the name does not have to end in a null byte.
    auto* name = new QLabel(
        QString::fromUtf8(theme::kPaletteNames[i].data(), static_cast<qsizetype>(theme::kPaletteNames[i].size())));
    name->setStyleSheet(QStringLiteral("font-size: 8pt;"));
    cell->addWidget(name);
    cell->addStretch();
    grid->addLayout(cell, static_cast<int>(i % 12), static_cast<int>(i / 12));
  }
  return box;
}

// A short statement as the SQL highlighter styles it.
QsciScintilla* editor() {
  auto* e = new CodeEditor("sql");
  e->setObjectName(QStringLiteral("g-editor"));
  e->setFixedSize(520, 84);
  e->setMarginWidth(0, 28);
  e->setMarginLineNumbers(0, true);
  // Hides the horizontal scroll bar. The suffix in 0ul picks the integer overload of
  // SendScintilla; a plain 0 would also convert to a null pointer and make the call ambiguous.
  e->SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, 0ul);
  e->set_text_utf8(
      "-- active customers\n"
      "SELECT c.id, count(*) AS orders\n"
      "FROM customers c JOIN orders o ON o.customer_id = c.id\n"
      "WHERE c.created_at > '2024-01-01' AND o.total >= 42.5;");
  return e;
}

}  // namespace

// The index goes straight into THEMES, so it must be a valid one. The state holds one dark and one
// light theme: the given one fills the slot of its own kind and the Tavix theme fills the other. A
// light theme thus gives light = index, dark = kTavixDark and Mode::Light.
void use_theme(std::size_t index, const char* mono) {
  theme::Ui state;
  bool dark = theme::THEMES[index].dark;
  state.dark = dark ? index : theme::kTavixDark;
  state.light = dark ? theme::kTavixLight : index;
  state.mode = dark ? theme::Mode::Dark : theme::Mode::Light;
  state.is_dark = dark;
  state.mono = mono;
  state.palette = theme::THEMES[index].palette();
  // apply() takes no arguments and works from the installed state, so the two calls must stay in
  // this order.
  theme::install_ui(state);
  theme::apply();
}

QWidget* build_gallery() {
  auto* window = new QWidget;
  window->setObjectName(QStringLiteral("g-window"));
  // A plain QWidget fills its background from its palette when this is set, which gives the
  // margins the theme's window colour.
  window->setAutoFillBackground(true);
  window->setWindowTitle(QStringLiteral("Tavix"));
  auto* column = new QVBoxLayout(window);
  column->setContentsMargins(24, 20, 24, 24);
  column->setSpacing(10);

  // Both slots hold a theme, so is_dark decides which of the two names is the one on display.
  auto* title = new QLabel(
      QString::fromUtf8(theme::THEMES[theme::ui().is_dark ? theme::ui().dark : theme::ui().light].name.data()));
  title->setObjectName(QStringLiteral("g-title"));
  title->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: 600;"));
  column->addWidget(title);

  auto* buttons = row(column, "Buttons");
  // The first widget of a kind has the bare id and later ones a number, as in "g-ibtn",
  // "g-ibtn-1", "g-ibtn-2". Tests look elements up by these names, so keep them stable and unique.
  buttons->addWidget(ibtn(QStringLiteral("g-ibtn"), "settings"));
  buttons->addWidget(ibtn(element_id("g-ibtn", 1), "refresh-cw"));
  buttons->addWidget(ibtn(element_id("g-ibtn", 2), "x"));
  buttons->addWidget(vsep());
  buttons->addWidget(obtn(QStringLiteral("g-obtn"), QStringLiteral("Cancel")));
  buttons->addWidget(sbtn(QStringLiteral("g-sbtn"), QStringLiteral("Connect"), E::Accent, theme::hsla(0xFFFFFF)));
  buttons->addWidget(sbtn(element_id("g-sbtn", 1), QStringLiteral("Drop"), E::Danger, theme::hsla(0xFFFFFF)));
  buttons->addWidget(vsep());
  buttons->addWidget(tbtn(QStringLiteral("g-tbtn"), "play", QStringLiteral("Run"), E::Success));
  buttons->addWidget(tbtn(element_id("g-tbtn", 1), "wand-sparkles", QStringLiteral("Format"), E::Accent));
  buttons->addWidget(tbtn(element_id("g-tbtn", 2), "square-stop", QStringLiteral("Stop"), E::Danger));

  auto* segments = row(column, "Segmented controls");
  Segments* small = segs();
  const char* labels[] = {"Grid", "Text", "Messages"};
  // The height passed is that of the whole control; the segment itself comes out lower, 24 for 30.
  // The first label, "Grid", is the selected one.
  for (int i = 0; i < 3; ++i)
    small->add(seg_sized(element_id("g-seg", static_cast<std::size_t>(i)), QString::fromUtf8(labels[i]), i == 0, 30));
  segments->addWidget(small);
  Segments* large = segs();
  const char* modes[] = {"Dark", "Light", "System"};
  // The same control at height 36, here with the last label, "System", selected.
  for (int i = 0; i < 3; ++i)
    large->add(seg_sized(element_id("g-mode", static_cast<std::size_t>(i)), QString::fromUtf8(modes[i]), i == 2, 36));
  segments->addWidget(large);

  auto* chips = row(column, "Key caps and badges");
  for (const char* k : {"⌘K", "⇧⌘D", "⌃⌥⇧⌘P", "Esc"}) chips->addWidget(kbd(QString::fromUtf8(k)));
  chips->addWidget(vsep());
  chips->addWidget(badge(QStringLiteral("PRI"), E::Accent));
  chips->addWidget(badge(QStringLiteral("PRODUCTION"), E::EnvProduction));
  chips->addWidget(badge(QStringLiteral("staging"), E::EnvStaging));
  chips->addWidget(badge(QStringLiteral("ok"), E::Success));
  chips->addWidget(vsep());
  for (E e : {E::EnvLocal, E::EnvDevelopment, E::EnvStaging, E::EnvProduction}) chips->addWidget(dot(e, 8));

  auto* engines = row(column, "Engines");
  for (Driver d : {Driver::Mysql, Driver::Mssql, Driver::Postgres}) engines->addWidget(db_icon(d, 16));
  engines->addWidget(vsep());
  for (Driver d : {Driver::Mysql, Driver::Mssql, Driver::Postgres}) engines->addWidget(db_tile(d, 28));
  for (Driver d : {Driver::Mysql, Driver::Mssql, Driver::Postgres}) engines->addWidget(db_tile(d, 40));

  column->addWidget(section(QStringLiteral("Icons")));
  auto* icons = new QGridLayout;
  icons->setSpacing(8);
  const char* names[] = {"database", "table",     "search", "plus",     "copy",    "trash",        "pencil",
                         "folder",   "file-text", "clock",  "bookmark", "eye",     "key-round",    "filter",
                         "download", "upload",    "sun",    "moon",     "palette", "circle-check", "triangle-alert",
                         "info",     "lock",      "link",   "sparkles", "code",    "network",      "gauge"};
  // Fourteen icons to a line: the 28 names fill two lines, and "download" at index 14 starts the
  // second.
  for (std::size_t i = 0; i < std::size(names); ++i)
    icons->addWidget(icon(names[i], E::TextMuted, 16), static_cast<int>(i / 14), static_cast<int>(i % 14));
  // The grid sits in a row with a stretch behind it, which keeps the icons packed at the left
  // instead of spread over the window's width.
  auto* icon_row = new QHBoxLayout;
  icon_row->addLayout(icons);
  icon_row->addStretch();
  column->addLayout(icon_row);

  column->addWidget(section(QStringLiteral("Input and editor")));
  auto* input = new QLineEdit;
  input->setObjectName(QStringLiteral("g-input"));
  input->setPlaceholderText(QStringLiteral("Filter connections…"));
  input->setFixedWidth(320);
  column->addWidget(input);
  column->addWidget(editor());

  column->addWidget(section(QStringLiteral("Palette")));
  column->addWidget(swatches());
  column->addStretch();
  // The width is fixed and the height follows from the content, so this has to come after the last
  // widget is added.
  window->resize(760, window->sizeHint().height());
  return window;
}

}  // namespace tavix::widgets
