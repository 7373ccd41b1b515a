/*
 * Shows one connection profile as a form and lets the user edit, test, save or connect it. The
 * widgets and the FormModel hold the same data: write() copies model to widgets, read() copies
 * widgets to model, and each action reads first so that it works on what is typed. Changing the
 * engine or applying a URL goes read, change the model, write. Saving and testing both stop at the
 * model's problem() and report through the status line, whose text also decides whether Save
 * closes the form. A test runs as a coroutine and reports back through a callback.
 */
#include "welcome/editor.hpp"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "app/spawn.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/session/session.hpp"
#include "theme/restyle.hpp"
#include "welcome/model/list_model.hpp"
#include "widgets/widgets.hpp"

namespace tavix::welcome {

using tavix_core::Driver;
using tavix_core::Result;
using tavix_core::config::ConnectionConfig;
using tavix_core::config::ConnectionStore;
using tavix_core::config::Environment;
using tavix_core::config::SslMode;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string str(const QString& s) { return s.toStdString(); }

// The URL field's example for the engine picked.
QString url_example(Driver d) {
  const char* scheme = d == Driver::Mssql ? "sqlserver" : d == Driver::Postgres ? "postgres" : "mysql";
  return QString::fromStdString(
      fmt::format("{}://user:password@host:{}/database", scheme, tavix_core::default_port(d)));
}

// The order of the engine buttons in the form.
constexpr Driver kEngines[] = {Driver::Mysql, Driver::Postgres, Driver::Mssql};
const char* engine_label(Driver d) {
  switch (d) {
    case Driver::Mysql:
      return "MySQL";
    case Driver::Postgres:
      return "PostgreSQL";
    case Driver::Mssql:
      return "SQL Server";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

// Connects, reads the version and disconnects; the outcome's sentence.
asio::awaitable<std::string> try_connect(ConnectionConfig profile, std::optional<std::string> typed,
                                         std::shared_ptr<ConnectionStore> store) {
  // A typed password wins over the stored one, so a new password can be tested before it is saved.
  // With neither, the connection is tried with an empty password.
  std::string password;
  if (typed) {
    password = std::move(*typed);
  } else {
    // A locked keyring may prompt: read it off the workers.
    auto read = [store, id = profile.id] { return store->password(id).value_or(std::string()); };
    password = co_await tavix_core::run_blocking(std::move(read));
  }
  auto session = co_await tavix_core::Session::connect(std::move(profile), std::move(password));
  // A failed connect is returned as an ordinary sentence, so the caller sees a successful result
  // in this case too and has to tell them apart by the text.
  if (!session.ok()) co_return session.error().text();
  // Copied out before the session is disconnected.
  std::string version = session.value()->version();
  co_await session.value()->disconnect();
  // test() recognises success by the leading word "Connected"; change both together.
  co_return fmt::format("Connected · {}", version);
}

}  // namespace

// The sentence under the form: always two lines high, so the buttons below
// never move; a longer text ends its second line with an ellipsis and is
// whole in the tooltip.
class StatusLine : public QLabel {
 public:
  explicit StatusLine(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Fixes the height while the label is still empty, so the first message does not push the
    // buttons down.
    reserve();
  }
  // The whole text, which can differ from text() once the label is shortened. Code that asks what
  // the status says must use this one.
  const QString& full() const { return full_; }
  void set_full(const QString& text) {
    full_ = text;
    fit();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // The width decides where the lines break, so the cut is worked out again from full_, not from
    // the text already shortened.
    fit();
  }
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    // A new font changes both the line height and the line breaks: reserve the height first, then
    // fit the text.
    if (event->type() == QEvent::FontChange) {
      reserve();
      fit();
    }
  }

 private:
  static constexpr int kLines = 2;
  // With a line spacing of 17 and no margins the height is 2 * 17 = 34 pixels, whether the text is
  // empty or long.
  void reserve() {
    const QMargins m = contentsMargins();
    setFixedHeight(kLines * fontMetrics().lineSpacing() + m.top() + m.bottom());
  }
  // Lays the text out off screen to count its lines. Up to two lines are shown as they are; with
  // more, the first line is kept and everything after it is joined into one elided line.
  void fit() {
    const int width = contentsRect().width();
    QString shown = full_;
    // Before the label has a width there is nothing to measure against; the full text is set and
    // the next resize fits it.
    if (width > 0 && !full_.isEmpty()) {
      QTextLayout layout(full_, font());
      layout.beginLayout();
      int starts[kLines + 1] = {};
      int lines = 0;
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // One slot more than the visible lines. The bound keeps a long text from writing past the
        // array, while the count goes on.
        if (lines <= kLines) starts[lines] = line.textStart();
        ++lines;
      }
      layout.endLayout();
      // More than two lines means the second start was recorded, so starts[1] is valid here. If
      // the second line starts at character 40, the first 40 characters stay and the rest is
      // elided.
      if (lines > kLines) {
        const QString first = full_.left(starts[1]).trimmed();
        // A little short of the width, so the label does not wrap it again.
        const QString rest = fontMetrics().elidedText(full_.mid(starts[1]).simplified(), Qt::ElideRight, width - 2);
        shown = first + QChar('\n') + rest;
      }
    }
    // fit() runs on every resize, so an unchanged text is not set again.
    if (text() != shown) setText(shown);
    // The tooltip appears only when something was cut; otherwise an earlier one is cleared.
    const QString tip = shown == full_ ? QString() : full_;
    if (toolTip() != tip) setToolTip(tip);
  }
  QString full_;
};

// form_ must exist before build(), which reads is_new for the title and the password hint. write()
// comes last because it fills the widgets that build() creates.
ConnectionEditor::ConnectionEditor(std::shared_ptr<ConnectionStore> store, std::optional<ConnectionConfig> profile,
                                   QWidget* parent)
    : QWidget(parent), store_(std::move(store)), form_(std::move(profile)) {
  setObjectName("conn-form");
  build();
  write();
}

void ConnectionEditor::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  // The page follows the width of the scroll area, up to the maximum set below.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* page = new QWidget(scroll);
  page->setMaximumWidth(760);
  scroll->setWidget(page);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(32, 24, 32, 24);
  column->setSpacing(10);
  auto* title = new QLabel(form_.is_new ? "New Connection" : "Edit Connection", page);
  title->setObjectName("form-title");
  QFont big = title->font();
  big.setPixelSize(18);
  big.setBold(true);
  title->setFont(big);
  column->addWidget(title);

  auto* segs = widgets::segs(page);
  for (Driver d : kEngines) {
    // Created unselected; write() sets the look of all engine buttons from the profile's driver.
    auto* b = widgets::seg_sized(widgets::element_id("form-engine", static_cast<std::size_t>(d)), engine_label(d),
                                 false, 32, segs);
    segs->add(b);
    engines_[d] = b;
    QObject::connect(b, &QAbstractButton::clicked, this, [this, d] {
      // read() first, or edits made since the last write() would be lost when write() redraws the
      // fields. set_driver then works on the port and user as typed.
      read();
      form_.set_driver(d);
      write();
    });
  }
  column->addWidget(segs, 0, Qt::AlignLeft);

  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight);
  form->setHorizontalSpacing(14);
  form->setVerticalSpacing(8);
  column->addLayout(form);
  auto line = [&](const char* id, const QString& placeholder = {}) {
    auto* e = new QLineEdit(page);
    e->setObjectName(id);
    e->setPlaceholderText(placeholder);
    return e;
  };
  auto check = [&](const char* id, const char* text) {
    auto* c = new QCheckBox(text, page);
    c->setObjectName(id);
    return c;
  };
  url_ = line("form-url");
  url_error_ = new QLabel(page);
  url_error_->setObjectName("form-url-error");
  url_error_->setProperty("bad", true);
  url_error_->setWordWrap(true);
  auto* url_box = new QVBoxLayout;
  url_box->setSpacing(2);
  url_box->addWidget(url_);
  url_box->addWidget(url_error_);
  form->addRow("URL", url_box);
  // Qt sends editingFinished on Return and again when the focus leaves, so the same text can
  // arrive twice. Setting fields from write() does not send it, so this handler cannot trigger
  // itself.
  QObject::connect(url_, &QLineEdit::editingFinished, this, [this] {
    // Leaving the field again keeps what was typed since.
    QString url = url_->text().trimmed();
    if (url.isEmpty() || url == applied_url_) return;
    // Remembered even when the URL is refused. Leaving the field a second time with the same bad
    // URL then does not parse it again.
    applied_url_ = url;
    // A refused URL leaves the profile alone, so write() must find the current edits in the model
    // and not older values.
    read();
    form_.apply_url(str(url));
    write();
    // The URL may carry the password: once the form holds it, only the
    // masked field shows it.
    if (!form_.url_error) url_->clear();
  });
  name_ = line("form-name");
  form->addRow("Name", name_);
  host_ = line("form-host");
  port_ = line("form-port");
  port_->setMaximumWidth(90);
  auto* host_row = new QHBoxLayout;
  host_row->setSpacing(8);
  host_row->addWidget(host_, 1);
  host_row->addSpacing(8);  // "Port" belongs to its field, not to Host's
  host_row->addWidget(new QLabel("Port", page));
  host_row->addWidget(port_);
  form->addRow("Host", host_row);
  user_ = line("form-user");
  form->addRow("User", user_);
  password_ = line("form-password");
  password_->setEchoMode(QLineEdit::Password);
  // A stored password is not loaded into the form. An empty field on an existing profile therefore
  // means "keep it", which the placeholder tells the user.
  password_->setPlaceholderText(form_.is_new ? QString() : QString::fromUtf8("Unchanged — type to replace"));
  save_password_ = check("form-save-password", "Save password in the keyring");
  auto* pw_box = new QVBoxLayout;
  pw_box->setSpacing(4);
  pw_box->addWidget(password_);
  pw_box->addWidget(save_password_);
  form->addRow("Password", pw_box);
  database_ = line("form-database", "none");
  form->addRow("Database", database_);

  tls_ = check("form-tls", "Require TLS");
  ssl_mode_ = new QComboBox(page);
  ssl_mode_->setObjectName("form-ssl-mode");
  // write() and read() cast between the combo index and SslMode, so the items must stand in the
  // order of the enumerator values, starting at 0.
  for (SslMode m : {SslMode::Disable, SslMode::Prefer, SslMode::Require, SslMode::VerifyFull})
    ssl_mode_->addItem(qs(std::string(tavix_core::config::text(m))));
  trust_cert_ = check("form-trust-cert", "Trust server certificate");
  instance_ = line("form-instance", "default instance");
  auto* tls_label = new QLabel("TLS", page);
  auto* tls_row = new QWidget(page);
  auto* tls_box = new QVBoxLayout(tls_row);
  tls_box->setContentsMargins(0, 0, 0, 0);
  tls_box->setSpacing(4);
  tls_box->addWidget(tls_);
  auto* ssl_row = new QWidget(page);
  auto* ssl_box = new QHBoxLayout(ssl_row);
  ssl_box->setContentsMargins(0, 0, 0, 0);
  ssl_box->addWidget(new QLabel("SSL mode", ssl_row));
  ssl_box->addWidget(ssl_mode_, 1);
  tls_box->addWidget(ssl_row);
  tls_box->addWidget(trust_cert_);
  auto* instance_row = new QWidget(page);
  auto* instance_box = new QHBoxLayout(instance_row);
  instance_box->setContentsMargins(0, 0, 0, 0);
  instance_box->addWidget(new QLabel("Instance", instance_row));
  instance_box->addWidget(instance_, 1);
  tls_box->addWidget(instance_row);
  form->addRow(tls_label, tls_row);
  // RequireTls and Encrypt share one checkbox, since both edit the profile's tls flag; write()
  // changes its label with the engine. Each field that fields_for can return needs an entry here,
  // as sync_engine() looks the widget up and shows it.
  engine_rows_ = {{FormField::RequireTls, tls_},
                  {FormField::Encrypt, tls_},
                  {FormField::SslMode, ssl_row},
                  {FormField::TrustCert, trust_cert_},
                  {FormField::Instance, instance_row}};

  group_ = new QComboBox(page);
  group_->setObjectName("form-group");
  // Editable, so a group can be typed that does not exist yet; save() creates it. The blank first
  // item stands for no group.
  group_->setEditable(true);
  group_->addItem(QString());
  for (const auto& g : store_->groups()) group_->addItem(qs(g.name));
  form->addRow("Group", group_);
  color_ = line("form-color", "#3B82F6");
  form->addRow("Colour", color_);
  environment_ = new QComboBox(page);
  environment_->setObjectName("form-environment");
  // Same rule as for the SSL modes: the item order must match the enumerator values, because the
  // index is cast to Environment.
  for (Environment e : {Environment::Local, Environment::Development, Environment::Staging, Environment::Production})
    environment_->addItem(qs(std::string(environment_label(e))));
  form->addRow("Environment", environment_);
  limit_ = line("form-limit");
  limit_->setToolTip("Rows a query tab fetches at most; 0 turns the limit off");
  form->addRow("Row limit", limit_);
  read_only_ = check("form-read-only", "Read-only");
  safe_mode_ = check("form-safe-mode", "Ask before risky statements");
  active_ = check("form-active", "Active");
  favorite_ = check("form-favorite", "Favourite");
  auto* flags = new QHBoxLayout;
  for (QCheckBox* c : {read_only_, safe_mode_, active_, favorite_}) flags->addWidget(c);
  flags->addStretch(1);
  form->addRow("Options", flags);
  notes_ = new QPlainTextEdit(page);
  notes_->setObjectName("form-notes");
  notes_->setMaximumHeight(70);
  form->addRow("Notes", notes_);
  last_used_ = new QLabel(page);
  last_used_->setObjectName("form-last-used");
  form->addRow("Last used", last_used_);

  status_ = new StatusLine(page);
  status_->setObjectName("form-status");
  // The "bad" property marks the status as a problem; set_status() compares with it and changes
  // it.
  status_->setProperty("bad", false);
  status_->setObjectName("form-status");
  column->addWidget(status_);
  auto* buttons = new QHBoxLayout;
  auto* test_btn = widgets::obtn("form-test", "Test", page);
  auto* cancel = widgets::obtn("form-cancel", "Cancel", page);
  auto* save_btn = widgets::obtn("form-save", "Save", page);
  auto* go =
      widgets::sbtn("form-connect", "Connect", widgets::PaletteEntry::Accent, widgets::PaletteEntry::BgApp, page);
  buttons->addWidget(test_btn);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(save_btn);
  buttons->addWidget(go);
  column->addLayout(buttons);
  column->addStretch(1);
  QObject::connect(test_btn, &QAbstractButton::clicked, this, [this] { test(); });
  QObject::connect(cancel, &QAbstractButton::clicked, this, [this] { Q_EMIT closed(); });
  QObject::connect(save_btn, &QAbstractButton::clicked, this, [this] {
    // save() returns true even when the password was refused, but then leaves a message. The form
    // stays open in that case so the user can read it.
    if (save() && status_text().isEmpty()) Q_EMIT closed();
  });
  QObject::connect(go, &QAbstractButton::clicked, this, [this] {
    // A refused password does not stop the connect: the profile itself has been saved.
    if (save()) Q_EMIT connect_requested(form_.result());
  });
}

// The counterpart of read(). A new editable field needs a line in both, or its edits are dropped
// at the next redraw.
void ConnectionEditor::write() {
  const ConnectionConfig& p = form_.profile;
  for (auto [d, b] : engines_) b->set_look(widgets::seg_look(d == p.driver, 32));
  url_->setPlaceholderText(url_example(p.driver));
  url_error_->setText(form_.url_error ? qs(*form_.url_error) : QString());
  url_error_->setVisible(form_.url_error.has_value());
  name_->setText(qs(p.name));
  host_->setText(qs(p.host));
  port_->setText(qs(form_.port_text));
  user_->setText(qs(p.user));
  password_->setText(qs(form_.password));
  save_password_->setChecked(p.save_password);
  database_->setText(qs(p.database));
  tls_->setChecked(p.tls);
  tls_->setText(p.driver == Driver::Mssql ? "Encrypt the connection" : "Require TLS");
  ssl_mode_->setCurrentIndex(static_cast<int>(p.ssl_mode));
  trust_cert_->setChecked(p.trust_cert);
  instance_->setText(qs(p.instance));
  // For an editable combo box this sets the text even if the group is not among the items.
  group_->setCurrentText(qs(p.group));
  color_->setText(qs(p.color));
  environment_->setCurrentIndex(static_cast<int>(p.environment));
  limit_->setText(qs(form_.limit_text));
  read_only_->setChecked(p.read_only);
  safe_mode_->setChecked(p.safe_mode);
  active_->setChecked(p.active);
  favorite_->setChecked(p.favorite);
  notes_->setPlainText(qs(p.notes));
  // Display only; read() has no line for it.
  last_used_->setText(p.last_used ? qs(*p.last_used) : QString::fromUtf8("never"));
  // The driver may have changed since the last write, so the engine's own rows are chosen again.
  sync_engine();
}

void ConnectionEditor::sync_engine() {
  // Hide everything first, then show what is needed. Deciding row by row would go wrong for the
  // checkbox that two fields share: for MySQL the Encrypt entry would hide what RequireTls had
  // just shown.
  for (auto& [field, row] : engine_rows_) row->hide();
  for (FormField f : fields_for(form_.profile.driver)) engine_rows_[f]->show();
}

// Copies without checking anything. Port and row limit stay text, so a half-typed number survives
// a redraw; FormModel parses them in problem() and result().
void ConnectionEditor::read() {
  ConnectionConfig& p = form_.profile;
  p.name = str(name_->text());
  p.host = str(host_->text().trimmed());
  form_.port_text = str(port_->text());
  p.user = str(user_->text());
  form_.password = str(password_->text());
  p.save_password = save_password_->isChecked();
  p.database = str(database_->text().trimmed());
  p.tls = tls_->isChecked();
  // Qt gives index -1 when nothing is selected; that becomes the first item instead of an invalid
  // enumerator.
  p.ssl_mode = static_cast<SslMode>(std::max(0, ssl_mode_->currentIndex()));
  p.trust_cert = trust_cert_->isChecked();
  p.instance = str(instance_->text().trimmed());
  p.group = str(group_->currentText().trimmed());
  p.color = str(color_->text().trimmed());
  p.environment = static_cast<Environment>(std::max(0, environment_->currentIndex()));
  form_.limit_text = str(limit_->text());
  p.read_only = read_only_->isChecked();
  p.safe_mode = safe_mode_->isChecked();
  p.active = active_->isChecked();
  p.favorite = favorite_->isChecked();
  p.notes = str(notes_->toPlainText());
}

void ConnectionEditor::set_status(const QString& text, bool bad) {
  status_->set_full(text);
  // Only a change of the flag needs restyling. Qt does not re-evaluate style rules on a property
  // by itself, hence the repolish.
  if (status_->property("bad").toBool() == bad) return;
  status_->setProperty("bad", bad);
  theme::repolish(*status_);
}

QString ConnectionEditor::status_text() const { return status_->full(); }

// Writes in the order group, profile, password. A failure in the first two returns false at once;
// a failure in the last only leaves a message.
bool ConnectionEditor::save() {
  read();
  if (auto problem = form_.problem()) {
    set_status(qs(*problem), true);
    return false;
  }
  // result() carries the parsed port and row limit, which form_.profile does not.
  ConnectionConfig profile = form_.result();
  // A group name not yet in the store is created first, so the saved profile does not name a group
  // the store lacks.
  if (!profile.group.empty()) {
    bool known = false;
    for (const auto& g : store_->groups()) known = known || g.name == profile.group;
    if (!known) {
      tavix_core::config::Group group;
      group.name = profile.group;
      if (auto s = store_->save_group(std::move(group)); !s.ok()) {
        set_status(qs(fmt::format("Couldn't save the group: {}", s.error().text())), true);
        return false;
      }
    }
  }
  if (auto s = store_->save(profile); !s.ok()) {
    set_status(qs(fmt::format("Couldn't save the connection: {}", s.error().text())), true);
    return false;
  }
  form_.is_new = false;
  // Cleared before the password step, so that a message from that step remains and an old one does
  // not keep the form open.
  set_status(QString(), false);
  // Absent when the field was empty; the stored password is then left untouched.
  if (auto password = form_.password_to_save()) {
    // Known to this process either way; the keyring may refuse it.
    if (auto s = store_->set_password(profile, *password); !s.ok())
      set_status(qs(fmt::format("Couldn't save the password: {}", s.error().text())), true);
  }
  // Model and field are emptied together: read() would otherwise copy the typed password back, and
  // the next save would store it again.
  form_.password.clear();
  password_->clear();
  password_->setPlaceholderText(QString::fromUtf8("Unchanged — type to replace"));
  return true;
}

void ConnectionEditor::test() {
  // One test at a time; further clicks are ignored until the callback resets the flag.
  if (testing_) return;
  read();
  if (auto problem = form_.problem()) {
    set_status(qs(*problem), true);
    return;
  }
  testing_ = true;
  set_status("Testing…", false);
  // The profile and the password are handed over as they are now, so edits made while the test
  // runs do not affect it.
  ui::spawn<std::string>(this, try_connect(form_.result(), form_.password_to_save(), store_),
                         [this](Result<std::string> outcome) {
                           testing_ = false;
                           std::string text = outcome.ok() ? *outcome : outcome.error().text();
                           // Both outcomes can arrive as an ok result, so the first word decides:
                           // "Connected · 8.0" is shown as good, any other sentence as bad.
                           set_status(qs(text), !text.starts_with("Connected"));
                           Q_EMIT tested();
                         });
}

}  // namespace tavix::welcome
