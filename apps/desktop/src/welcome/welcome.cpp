/*
 * Shows the connection list and the editor as two pages of one stack. `sync` is the hub: it
 * rereads the store, recomputes `rows_` and rebuilds the row widgets, so an action changes the
 * store or a member and then calls it. Because a rebuild discards the old rows, row buttons hold a
 * profile id or group name, not a reference to a row. A connection request looks the profile up
 * again, reads its password in the background and ends in the `connect_requested` signal.
 */
#include "welcome/welcome.hpp"

#include <QHBoxLayout>
#include <QIconEngine>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>

#include "app/services.hpp"
#include "app/spawn.hpp"
#include "welcome/editor.hpp"
#include "widgets/spinner.hpp"
#include "widgets/widgets.hpp"

namespace tavix::welcome {

using tavix_core::config::ConnectionConfig;
using tavix_core::config::Environment;
using widgets::PaletteEntry;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Text that QColor can't parse, such as an empty string, gives the palette entry instead of a
// colour.
widgets::Paint hex_paint(const std::string& hex, PaletteEntry fallback) {
  QColor c(qs(hex));
  if (!c.isValid()) return fallback;
  // Qt reports a hue of -1 for colours without one, so a grey such as #808080 is given hue 0.
  float h = c.hslHueF() < 0 ? 0 : static_cast<float>(c.hslHueF());
  return theme::Hsla{h, static_cast<float>(c.hslSaturationF()), static_cast<float>(c.lightnessF()), 1.0f};
}

// setVisible(true) polishes a widget and lays it out at once, even under a
// parent not yet shown: one never hidden is left to show with its parent.
void show_as(QWidget& w, bool shown) {
  bool pending = !w.testAttribute(Qt::WA_WState_ExplicitShowHide) && w.parentWidget() && !w.parentWidget()->isVisible();
  if (!(shown && pending)) w.setVisible(shown);
}

QLabel* text(const QString& s, const char* id, QWidget* parent) {
  auto* l = new QLabel(s, parent);
  l->setObjectName(id);
  l->setTextInteractionFlags(Qt::NoTextInteraction);
  return l;
}

}  // namespace

namespace {

// The icon's picture on a 256-unit square, scaled to `side` pixels.
void paint_app_icon(QPainter& p, qreal side) {
  p.setRenderHint(QPainter::Antialiasing);
  // From here the drawing code works in 256-unit coordinates: at `side` 64 the factor is 0.25 and
  // the 240-unit tile comes out 60 pixels wide.
  p.scale(side / 256.0, side / 256.0);
  QLinearGradient g(0, 0, 256, 256);
  g.setColorAt(0, QColor("#2563EB"));
  g.setColorAt(1, QColor("#7C3AED"));
  QPainterPath tile;
  tile.addRoundedRect(QRectF(8, 8, 240, 240), 56, 56);
  p.fillPath(tile, g);
  // A database cylinder in three bands.
  p.setPen(QPen(QColor(255, 255, 255, 235), 14, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(64, 52, 128, 44));
  p.drawLine(QPointF(64, 74), QPointF(64, 162));
  p.drawLine(QPointF(192, 74), QPointF(192, 162));
  // Each arc starts at 180 degrees, the left end, and sweeps 180 degrees through the bottom, which
  // draws the lower half of an ellipse. For y = 118 the box spans 96 to 140, so the arc's ends lie
  // at height 118 on the two side lines; the arc for 162 joins their lower ends.
  for (double y : {118.0, 162.0}) {
    QRectF band(64, y - 22, 128, 44);
    QPainterPath arc;
    arc.arcMoveTo(band, 180);
    arc.arcTo(band, 180, 180);
    p.drawPath(arc);
  }
}

// Draws the icon at each size asked for, when first asked.
class AppIconEngine final : public QIconEngine {
 public:
  // The shorter side sets the size, so the picture stays square: a 32 by 24 rectangle gets a
  // 24-pixel icon at its top left. Saving and restoring matters because the drawing changes the
  // caller's transform, pen, brush and render hints.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->save();
    painter->translate(rect.topLeft());
    paint_app_icon(*painter, std::min(rect.width(), rect.height()));
    painter->restore();
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the area outside the rounded tile is not painted.
    img.fill(Qt::transparent);
    {
      // The inner block ends the painter before the image is moved into the pixmap.
      QPainter p(&img);
      paint(&p, QRect(QPoint(0, 0), size), mode, state);
    }
    return QPixmap::fromImage(std::move(img));
  }
  // The engine has no fields, so a new one is equal to a copy.
  QIconEngine* clone() const override { return new AppIconEngine; }
};

}  // namespace

const QImage& app_icon() {
  // Runs once, on the first call; later calls return a reference to the same image.
  static const QImage image = [] {
    QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paint_app_icon(p, 256);
    return img;
  }();
  return image;
}

// QIcon takes ownership of the engine.
QIcon app_window_icon() { return QIcon(new AppIconEngine); }

// Each child widget takes as parent one declared before it in the class. Members are initialised
// in declaration order, so moving `stack_`, `page_` or `empty_` below their children would pass on
// an uninitialised pointer. `list_` stays null here until the closing `sync` finds a row to show.
Welcome::Welcome(std::shared_ptr<tavix_core::config::ConnectionStore> store, QWidget* parent,
                 std::function<QColor(std::string_view)> color)
    : QWidget(parent),
      store_(std::move(store)),
      color_(color ? std::move(color) : app::AppServices::default_color),
      stack_(new QStackedWidget(this)),
      page_(new QWidget(stack_)),
      search_(new QLineEdit(page_)),
      error_(new QLabel(page_)),
      empty_(new QWidget(page_)),
      empty_text_(new QLabel(empty_)) {
  setObjectName("welcome");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(stack_);
  stack_->addWidget(page_);

  auto* layout = new QVBoxLayout(page_);
  layout->setContentsMargins(32, 24, 32, 24);
  layout->setSpacing(10);
  auto* head = new QHBoxLayout;
  auto* title = new QLabel("Connections", page_);
  title->setObjectName("welcome-title");
  QFont big = title->font();
  big.setPixelSize(20);
  big.setBold(true);
  title->setFont(big);
  head->addWidget(title);
  head->addStretch(1);
  auto* add = widgets::sbtn("welcome-new", "New Connection", PaletteEntry::Accent, PaletteEntry::BgApp, page_);
  head->addWidget(add);
  layout->addLayout(head);
  search_->setObjectName("welcome-search");
  search_->setPlaceholderText(QString::fromUtf8("Search name, host, user, group…"));
  // The clear button, and the loading of its icon, wait for the field's
  // first use: until then it is empty and the button hidden.
  search_->installEventFilter(this);
  layout->addWidget(search_);
  error_->setObjectName("welcome-error");
  error_->setWordWrap(true);
  error_->setProperty("bad", true);
  layout->addWidget(error_);
  empty_->setObjectName("welcome-empty");
  auto* empty_box = new QVBoxLayout(empty_);
  empty_box->setAlignment(Qt::AlignCenter);
  empty_text_->setObjectName("welcome-empty-text");
  empty_text_->setAlignment(Qt::AlignCenter);
  empty_box->addWidget(empty_text_);
  auto* empty_new = widgets::obtn("welcome-empty-new", "New Connection", empty_);
  empty_box->addWidget(empty_new, 0, Qt::AlignCenter);
  layout->addWidget(empty_, 1);

  QObject::connect(add, &QAbstractButton::clicked, this, [this] { open_form(); });
  QObject::connect(empty_new, &QAbstractButton::clicked, this, [this] { open_form(); });
  QObject::connect(search_, &QLineEdit::textChanged, this, &Welcome::sync);
  QObject::connect(search_, &QLineEdit::textChanged, this, [this] { search_->setClearButtonEnabled(true); });
  QObject::connect(search_, &QLineEdit::returnPressed, this, [this] {
    // Enter in the search connects the first profile it lets through.
    for (const auto& r : rows_)
      if (r.kind == ListRow::Kind::Profile) return request(r.profile.id);
  });
  sync();
}

bool Welcome::eventFilter(QObject* watched, QEvent* event) {
  // Covers focus reaching the field before any text; the textChanged handler covers text set
  // without focus. The event is passed on afterwards, since returning true would keep it from the
  // field.
  if (watched == search_ && event->type() == QEvent::FocusIn) search_->setClearButtonEnabled(true);
  return QWidget::eventFilter(watched, event);
}

void Welcome::make_list() {
  list_ = new QListWidget(page_);
  list_->setObjectName("welcome-list");
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setUniformItemSizes(false);
  list_->setSpacing(1);
  list_->setFrameShape(QFrame::NoFrame);
  // The cast relies on the constructor having given `page_` a QVBoxLayout.
  auto* layout = static_cast<QBoxLayout*>(page_->layout());
  // Placed by the position of `error_`, because the list comes into being after the layout was
  // filled; this puts it between the error line and the empty panel.
  layout->insertWidget(layout->indexOf(error_) + 1, list_, 1);
  // Tab goes from the search to the list, as when it was made with it.
  QWidget::setTabOrder(search_, list_);
  QObject::connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    // List row i stands for `rows_[i]`, because `sync` adds one item per entry in the same order.
    // Anything that adds, hides or sorts items on its own would break this match.
    std::size_t i = static_cast<std::size_t>(list_->row(item));
    if (i >= rows_.size()) return;
    if (rows_[i].kind == ListRow::Kind::Group)
      toggle_group(rows_[i].group.name);
    else
      request(rows_[i].profile.id);
  });
}

void Welcome::sync() {
  ListMarks marks{connecting_id, open_ids};
  auto profiles = store_->list();
  rows_ = list_rows(profiles, store_->groups(), search_->text().toStdString(), marks);
  // Group headers count as rows, so without a search a store holding only empty groups shows its
  // headers, not the empty panel.
  bool none = rows_.empty();
  // Made with the first row: an empty store never pays for the view.
  if (!none && !list_) make_list();
  if (list_) {
    // The current row is kept by position, not by profile: after a rebuild, row 2 is current again
    // whatever it now shows, and if only two rows are left none is restored.
    int current = list_->currentRow();
    list_->clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      // Passing the list to the constructor appends the item, so it is already in place when
      // `setItemWidget` is called below.
      auto* item = new QListWidgetItem(list_);
      QWidget* w = row_widget(rows_[i], i);
      // An item doesn't take its height from the widget set on it, so the hint is copied over.
      item->setSizeHint(w->sizeHint());
      if (rows_[i].kind == ListRow::Kind::Profile) item->setData(Qt::UserRole, qs(rows_[i].profile.id));
      list_->setItemWidget(item, w);
    }
    if (current >= 0 && current < list_->count()) list_->setCurrentRow(current);
    list_->setVisible(!none);
  }
  // The whole store is tested here, not the filtered rows, to tell an empty store from a search
  // without results; the button for a new connection goes with the former.
  empty_text_->setText(profiles.empty() ? "No saved connections" : "No connections match the search");
  show_as(*empty_->findChild<QWidget*>("welcome-empty-new"), profiles.empty());
  show_as(*empty_, none);
  show_as(*error_, error.has_value());
  error_->setText(error ? qs(*error) : QString());
}

// Builds the widget of one row. It has no parent until `sync` hands it to the list, which then
// owns it. `index` only makes the object names distinct; the handlers work by name or id, as `row`
// refers into `rows_` and is replaced by the next `sync`.
QWidget* Welcome::row_widget(const ListRow& row, std::size_t index) {
  auto* w = new QWidget;
  w->setObjectName(widgets::element_id("welcome-row", index));
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(10, 6, 10, 6);
  h->setSpacing(8);
  if (row.kind == ListRow::Kind::Group) {
    auto* chevron = widgets::ibtn(widgets::element_id("welcome-chevron", index),
                                  row.group.collapsed ? "chevron-right" : "chevron-down", w);
    chevron->setFixedSize(18, 18);
    // Deferred: the toggle rebuilds the list, this button with it.
    QObject::connect(chevron, &QAbstractButton::clicked, this, [this, name = row.group.name] {
      QTimer::singleShot(0, this, [this, name] { toggle_group(name); });
    });
    h->addWidget(chevron);
    h->addWidget(widgets::dot(hex_paint(row.group.color, PaletteEntry::TextMuted), 8, w));
    auto* name = text(qs(row.group.name), "welcome-group", w);
    QFont f = name->font();
    f.setBold(true);
    name->setFont(f);
    h->addWidget(name);
    h->addWidget(text(QString::number(row.count), "welcome-group-count", w));
    h->addStretch(1);
    return w;
  }
  const ConnectionConfig& p = row.profile;
  // Indents the members of a group by the chevron's width. Profiles listed without a known group
  // carry an empty Group and stay at the left edge.
  if (!row.group.name.empty()) h->addSpacing(18);
  h->addWidget(widgets::dot(hex_paint(p.color, PaletteEntry::Accent), 8, w));
  h->addWidget(widgets::db_icon(p.driver, 18, w));
  auto* name = text(qs(p.name), "welcome-name", w);
  QFont f = name->font();
  f.setWeight(QFont::DemiBold);
  name->setFont(f);
  h->addWidget(name);
  h->addWidget(text(qs(row.address), "welcome-address", w));
  if (!p.database.empty()) h->addWidget(text(qs(p.database), "welcome-database", w));
  QColor muted = color_("text.muted");
  // The database label exists only when the profile names a database, hence the null test.
  for (const char* id : {"welcome-address", "welcome-database"})
    if (auto* l = w->findChild<QLabel*>(id)) l->setStyleSheet(QString("color: %1;").arg(muted.name()));
  h->addWidget(widgets::badge(qs(std::string(environment_label(p.environment))), widgets::env_entry(p.environment), w));
  if (p.read_only) {
    auto* lock = widgets::icon("icons/lock.svg", PaletteEntry::Warning, 14, w);
    lock->setToolTip("Read-only");
    h->addWidget(lock);
  }
  if (p.favorite) h->addWidget(widgets::icon("icons/star-fill.svg", PaletteEntry::Warning, 14, w));
  h->addStretch(1);
  // Connecting wins over open, so a profile that is both shows the spinner alone.
  if (row.connecting) {
    h->addWidget(new widgets::Spinner(PaletteEntry::Accent, 14, w));
    h->addWidget(text(QString::fromUtf8("Connecting…"), "welcome-connecting", w));
  } else if (row.open) {
    h->addWidget(widgets::badge("open", PaletteEntry::Success, w));
  }
  std::string id = p.id;
  // An empty optional compares unequal to any string, so no row asks while nothing is pending. The
  // early return lets the question take the place of the row's action buttons.
  if (pending_delete_ == id) {
    h->addWidget(text(qs(fmt::format("Delete {}?", p.name)), "welcome-del-question", w));
    auto* yes = widgets::sbtn(widgets::element_id("welcome-del-yes", index), "Delete", PaletteEntry::Danger,
                              PaletteEntry::BgApp, w);
    auto* no = widgets::obtn(widgets::element_id("welcome-del-no", index), "Keep", w);
    QObject::connect(yes, &QAbstractButton::clicked, this, [this] { confirm_delete(true); });
    QObject::connect(no, &QAbstractButton::clicked, this, [this] { confirm_delete(false); });
    h->addWidget(yes);
    h->addWidget(no);
    return w;
  }
  auto* go = widgets::obtn(widgets::element_id("welcome-connect", index), "Connect", w);
  auto* edit = widgets::ibtn(widgets::element_id("welcome-edit", index), "icons/pencil-ruler.svg", w);
  edit->setToolTip("Edit");
  auto* dup = widgets::ibtn(widgets::element_id("welcome-dup", index), "icons/copy.svg", w);
  dup->setToolTip("Duplicate");
  auto* del = widgets::ibtn(widgets::element_id("welcome-del", index), "icons/trash.svg", w);
  del->setToolTip("Delete");
  QObject::connect(go, &QAbstractButton::clicked, this, [this, id] { request(id); });
  QObject::connect(edit, &QAbstractButton::clicked, this, [this, id] {
    // Read from the store at the click, so the editor starts from the saved values; if the profile
    // is gone, nothing opens.
    if (auto profile = store_->get(id)) open_form(*profile);
  });
  QObject::connect(dup, &QAbstractButton::clicked, this, [this, id] { duplicate(id); });
  QObject::connect(del, &QAbstractButton::clicked, this, [this, id] { ask_delete(id); });
  for (QWidget* b :
       {static_cast<QWidget*>(go), static_cast<QWidget*>(edit), static_cast<QWidget*>(dup), static_cast<QWidget*>(del)})
    h->addWidget(b);
  return w;
}

void Welcome::toggle_group(const std::string& name) {
  for (auto g : store_->groups()) {
    if (g.name != name) continue;
    // `g` is a copy, so the flip counts only once `save_group` has stored it. When saving fails,
    // the error text is kept and the closing `sync` draws the group as the store has it.
    g.collapsed = !g.collapsed;
    if (auto s = store_->save_group(std::move(g)); !s.ok()) error = s.error().text();
  }
  sync();
}

// An id the store doesn't know is ignored. `connecting_id` isn't set here; that mark is left to
// the workspace.
void Welcome::request(const std::string& profile_id) {
  auto profile = store_->get(profile_id);
  if (!profile) return;
  // The background task holds its own shared pointer to the store and a copied id, so it doesn't
  // touch this widget from another thread.
  ui::spawn_blocking(
      this, [store = store_, id = profile->id] { return store->password(id).value_or(std::string()); },
      [this, profile = *profile](tavix_core::Result<std::string> password) {
        // A missing password or a failed read goes out as an empty string, and the request is
        // still made.
        Q_EMIT connect_requested(WelcomeEvent{profile, password.ok() ? *password : std::string()});
      });
}

void Welcome::duplicate(const std::string& profile_id) {
  auto copy = store_->duplicate(profile_id);
  if (!copy.ok()) error = fmt::format("Couldn't duplicate the connection: {}", copy.error().text());
  sync();
}

void Welcome::ask_delete(const std::string& profile_id) {
  // There is one pending id, so asking about a second profile moves the question to that row.
  pending_delete_ = profile_id;
  sync();
}

void Welcome::confirm_delete(bool yes) {
  if (!pending_delete_) return;
  std::string id = std::move(*pending_delete_);
  // A moved-from optional still holds a value, so it has to be reset; otherwise the `sync` below
  // would draw the question again. This also makes a repeated answer return at the top.
  pending_delete_.reset();
  if (yes) {
    if (auto s = store_->delete_many({id}); !s.ok())
      error = fmt::format("Couldn't delete the connection: {}", s.error().text());
  }
  sync();
}

void Welcome::open_form(std::optional<ConnectionConfig> profile) {
  // Any editor already shown is dropped first, so `form_` refers to one editor at a time.
  close_form();
  form_ = new ConnectionEditor(store_, std::move(profile), stack_);
  stack_->addWidget(form_);
  stack_->setCurrentWidget(form_);
  QObject::connect(form_, &ConnectionEditor::closed, this, [this] { close_form(); });
  QObject::connect(form_, &ConnectionEditor::connect_requested, this, [this](const ConnectionConfig& p) {
    // The id is copied before the editor that sent the signal is given up. `request` then loads
    // the profile from the store, so what gets connected is the stored version, not `p`.
    std::string id = p.id;
    close_form();
    request(id);
  });
  if (auto* name = form_->findChild<QLineEdit*>("form-host")) name->setFocus();
}

// Does nothing when no editor is shown. The editor's own signals lead here, so it is hidden now
// and deleted from the event loop later; deleting it at once would destroy the sender during its
// signal. `form_` is cleared straight away, so `form_open` is already false, and `sync` picks up
// what the editor saved.
void Welcome::close_form() {
  if (!form_) return;
  stack_->setCurrentWidget(page_);
  form_->hide();
  form_->deleteLater();
  form_ = nullptr;
  sync();
}

}  // namespace tavix::welcome
