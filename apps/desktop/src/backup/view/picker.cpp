/*
 * Builds the connection picker and the password row, and refreshes both from the view through
 * their sync() methods. User actions go the other way: a menu choice passes through pick() to the
 * view, and typed text goes to set_password(). pick() changes no widget itself; the new choice
 * appears with the next sync().
 */
#include "backup/view/picker.hpp"

#include <QBoxLayout>
#include <QLineEdit>

#include <fmt/format.h>

#include "backup/view/dropdown.hpp"
#include "backup/view/inputs.hpp"
#include "widgets/widgets.hpp"

namespace tavix::backup {

using E = theme::PaletteEntry;
using tavix_core::config::ConnectionConfig;
using tavix_core::config::Environment;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string address_of(const ConnectionConfig& c) { return fmt::format("{}@{}:{}", c.user, c.host, c.port); }

}  // namespace

QString conn_menu_label(const ConnectionConfig& profile) {
  // A read-only profile `shop` gives "shop  ·  root@db:3306  · read-only"; others end after the
  // port.
  return q(fmt::format("{}  \u00b7  {}{}", profile.name, address_of(profile),
                       profile.read_only ? "  \u00b7 read-only" : ""));
}

EnvBadge env_badge(Environment environment) {
  switch (environment) {
    case Environment::Local:
      return {"Local", E::EnvLocal};
    case Environment::Development:
      return {"Dev", E::EnvDevelopment};
    case Environment::Staging:
      return {"Staging", E::EnvStaging};
    case Environment::Production:
      return {"Production", E::EnvProduction};
  }
  // Reached by a value that none of the cases names; it is shown as Local.
  return {"Local", E::EnvLocal};
}

bool password_needed(const BackupView& view, const std::optional<std::string>& id) {
  // A known profile without credentials needs the row; an id that resolves to no profile does not
  // by itself.
  if (!view.credentials(id) && view.config(id)) return true;
  if (view.password_input.empty()) return false;
  // Credentials may rest on the typed text alone, so the row stays open until the store is known
  // to hold a password; a missing answer counts as none.
  const auto stored = view.stored_password(id);
  return !(stored && *stored);
}

ConnPicker::ConnPicker(BackupView& view, const QString& id, bool restore_side, QWidget* parent)
    : QWidget(parent), view_(view), restore_side_(restore_side) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  button_ = new Dropdown(
      id, 220, 420, [this](const std::string& picked) { pick(picked); }, this);
  row->addWidget(button_);
  read_only_ = widgets::badge("READ-ONLY", E::Warning, this);
  address_ = render::line(QString(), 12, E::TextDim, this);
  row->addWidget(read_only_);
  row->addWidget(address_, 1);
}

void ConnPicker::pick(const std::string& id) {
  if (restore_side_)
    view_.set_restore_conn(id);
  else
    view_.choose_connection(id);
}

void ConnPicker::sync(const std::optional<std::string>& chosen) {
  const auto listed = view_.connections();
  const auto profile = view_.config(chosen);
  button_->set_label(profile ? q(profile->name) : QStringLiteral("Choose a connection"));
  std::vector<DropdownItem> items;
  items.reserve(listed.size());
  // An empty `chosen` equals no id, so no item is marked then.
  for (const auto& c : listed) items.push_back({c.id, conn_menu_label(c), chosen == c.id});
  button_->set_items(std::move(items));

  std::optional<EnvBadge> env;
  if (profile) env = env_badge(profile->environment);
  // A different badge means a new chip. Deleting the old one also takes it out of the layout, and
  // index 1 puts the new one between the button and the read-only chip.
  if (env != env_shown_) {
    delete env_;
    env_ = nullptr;
    if (env) {
      env_ = widgets::badge(env->text, env->colour, this);
      static_cast<QHBoxLayout*>(layout())->insertWidget(1, env_);
    }
    env_shown_ = env;
  }
  read_only_->setVisible(profile && profile->read_only);
  address_->setVisible(profile.has_value());
  address_->set_text(profile ? q(address_of(*profile)) : QString());
}

ConnPicker* conn_picker(BackupView& view, const QString& id, bool restore_side, QWidget* parent) {
  return new ConnPicker(view, id, restore_side, parent);
}

PasswordRow::PasswordRow(BackupView& view, const QString& id, QWidget* parent) : QWidget(parent), view_(view) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  input_ = text_input(id, this);
  input_->setEchoMode(QLineEdit::Password);
  input_->setPlaceholderText("password (not saved)");
  input_->setFixedWidth(260);
  // textEdited fires for typing but not for setText(), so sync() does not write back into the
  // view.
  connect(input_, &QLineEdit::textEdited, this, [this](const QString& t) { view_.set_password(t.toStdString()); });
  row->addWidget(input_);
  row->addWidget(render::hint("Password, kept in memory only", this), 1);
}

void PasswordRow::sync(const std::optional<std::string>& chosen) {
  const QString text = q(view_.password_input);
  // setText() moves the cursor to the end, so it is skipped when the input already holds this
  // text.
  if (input_->text() != text) input_->setText(text);
  setVisible(password_needed(view_, chosen));
}

PasswordRow* password_row(BackupView& view, const QString& id, QWidget* parent) {
  return new PasswordRow(view, id, parent);
}

}  // namespace tavix::backup
