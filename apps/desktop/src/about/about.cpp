/*
 * Builds the About view as one centred column and gathers the text that goes to the clipboard for
 * bug reports. The constructor lays out the labels first and then starts the MySQL Shell probe,
 * whose callback fills in mysqlsh_ later. Clickable texts share ClickText: link() makes the ones
 * that open an address, and the constructor makes the copy button. A click on that button runs
 * copy_info(), which assembles the text, sets copied_ and lets show_copied() redraw the label from
 * that flag.
 */
#include "about/about.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "about/model/info.hpp"
#include "app/build_info.hpp"
#include "app/desktop.hpp"
#include "app/spawn.hpp"
#include "keys/dispatch.hpp"

namespace tavix::about {
namespace {

namespace shell = tavix_core::backup::shell;

// A text element that runs `on_click`; underlined while hovered.
class ClickText : public QLabel {
 public:
  // on_click is called without a test for empty, so it must hold a callable.
  ClickText(const QString& text, std::function<void()> on_click, QWidget* parent)
      : QLabel(text, parent), on_click_(std::move(on_click)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void enterEvent(QEnterEvent* event) override {
    set_underline(true);
    QLabel::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    set_underline(false);
    QLabel::leaveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The click counts on release, and only inside the label, so a user who pressed by mistake can
    // drag off and let go. The callback must not delete this label, because the base handler still
    // runs after it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) on_click_();
    QLabel::mouseReleaseEvent(event);
  }

 private:
  void set_underline(bool on) {
    // font() gives a const reference, so the underline is set on a copy that is then put back.
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
  }
  std::function<void()> on_click_;
};

// HexRgb leaves out the alpha channel: a translucent colour comes out opaque.
QString hex(const QColor& color) { return color.name(QColor::HexRgb); }

void style_text(QWidget* w, const QColor& color, double size_px, int weight = 400) {
  // A new style sheet replaces the widget's previous one, so colour, size and weight are written
  // together each time. Sizes are rounded to whole pixels: 12.5 gives 13px and 11.5 gives 12px.
  w->setStyleSheet(
      QString("color: %1; font-size: %2px; font-weight: %3;").arg(hex(color)).arg(qRound(size_px)).arg(weight));
}

// The length is passed on because a string_view need not end in a NUL.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QLabel* link(const QString& id, const QString& label, const QString& address, const QColor& color, QWidget* parent) {
  // The address is captured by value, since the click comes long after the caller's string may be
  // gone. The parent widget owns the label.
  auto* text = new ClickText(
      label, [address] { app::desktop().open_url(address.toStdString()); }, parent);
  text->setObjectName(id);
  style_text(text, color, 12.5);
  return text;
}

About::About(QWidget* parent, AboutOptions options, app::AppServices services)
    : QWidget(parent), options_(options), services_(std::move(services)) {
  setObjectName("about");
  keys::declare_context(this, "About");
  setFocusPolicy(Qt::StrongFocus);
  // Refers to the member, not to the services parameter, which has been moved from by now.
  const auto& color = services_.color;
  const app::BuildInfo build = app::build_info();

  auto* column = new QVBoxLayout(this);
  column->setSpacing(4);
  column->setContentsMargins(36, 30, 36, 20);
  column->setAlignment(Qt::AlignHCenter);
  auto add = [&](QWidget* w, int margin_above = 0) {
    if (margin_above) column->addSpacing(margin_above);
    column->addWidget(w, 0, Qt::AlignHCenter);
  };

  auto* icon = new QLabel(this);
  icon->setObjectName("about-icon");
  icon->setFixedSize(88, 88);
  QIcon app_icon = QApplication::windowIcon();
  // Without an application icon the label stays empty but keeps its 88 by 88 space, so the column
  // below does not shift.
  if (!app_icon.isNull()) icon->setPixmap(app_icon.pixmap(88, 88));
  add(icon);
  column->addSpacing(8);

  auto* name = new QLabel("Tavix", this);
  name->setObjectName("about-name");
  style_text(name, color("text"), 22, 600);
  add(name);

  auto* version = new QLabel(QString("Version %1 (%2)").arg(qs(build.version), qs(build.build)), this);
  version->setObjectName("about-version");
  style_text(version, color("text.muted"), 12.5);
  add(version);

  auto* description = new QLabel("A fast database client for MySQL, SQL Server and PostgreSQL.", this);
  description->setObjectName("about-description");
  style_text(description, color("text.muted"), 12.5);
  description->setWordWrap(true);
  description->setAlignment(Qt::AlignHCenter);
  column->addSpacing(8);
  // Added without the alignment that add() sets, so the label gets the full column width to wrap
  // in; its own alignment centres the lines.
  column->addWidget(description);

  add(link("about-site", qs(app::kWebDomain), qs(app::kWebsite), color("accent"), this));

  auto* developer = new QLabel(QString("Developed by %1").arg(qs(app::kAuthor)), this);
  developer->setObjectName("about-developer");
  style_text(developer, color("text"), 12.5);
  add(developer, 10);

  add(link("about-x", QString("%1 on X").arg(qs(app::kAuthorHandle)), qs(app::kAuthorProfile), color("accent"), this));

  auto* notice = new QLabel(
      QString("\u00A9 %1 %2. All rights reserved.").arg(QDate::currentDate().year()).arg(qs(app::kAuthor)), this);
  notice->setObjectName("about-notice");
  style_text(notice, color("text.dim"), 11);
  add(notice, 10);

  copy_ = new ClickText(
      "Copy System Info", [this] { copy_info(); }, this);
  copy_->setObjectName("about-copy");
  copy_->setToolTip("Version, OS, architecture, MySQL Shell and AI details for bug reports");
  style_text(copy_, color("accent"), 11.5);
  add(copy_, 8);

  column->addSpacing(14);
  auto* row = new QHBoxLayout();
  auto* close = new QPushButton("Close", this);
  close->setObjectName("about-close");
  close->setCursor(Qt::PointingHandCursor);
  connect(close, &QPushButton::clicked, this, [this] { keys::dispatcher().dispatch(keys::Action::MenuCancel, this); });
  row->addStretch();
  row->addWidget(close);
  row->addStretch();
  column->addLayout(row);

  ui::spawn(this, shell::info(options_.probe_timeout), [this](tavix_core::Result<shell::ShellInfo> outcome) {
    if (outcome.ok()) {
      const shell::ShellInfo& found = outcome.value();
      // An empty version falls back to the probe's text, so that the copied line still says what
      // was found.
      mysqlsh_ = found.version.empty() ? found.text : found.version;
    } else {
      mysqlsh_ = "Not installed";
    }
    update();
  });
}

std::string About::system_info() const {
  // mysqlsh_ is taken as it is now: a copy made before the probe ends contains the "Checking"
  // text.
  app::BuildInfo build = app::build_info();
  return system_info_text(build, current_os_line(build.arch), mysqlsh_, services_.ai_text());
}

void About::copy_info() {
  // The text is built at each click, so it carries the current probe result and AI line. The timer
  // below has this view as its context, so Qt drops it when the view is destroyed.
  QGuiApplication::clipboard()->setText(QString::fromStdString(system_info()));
  copied_ = true;
  show_copied();
  // Each click starts its own timer: the label returns after the first one.
  QTimer::singleShot(options_.copied_for, this, [this] {
    copied_ = false;
    show_copied();
  });
}

// Derives both text and colour from copied_ alone, so it serves for switching to "Copied" and
// back; change the flag before calling it.
void About::show_copied() {
  const auto& color = services_.color;
  copy_->setText(copied_ ? "Copied" : "Copy System Info");
  style_text(copy_, copied_ ? color("success") : color("accent"), 11.5);
}

}  // namespace tavix::about
