#include "welcome/welcome.hpp"

#include <QVBoxLayout>

namespace tavix::welcome {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

Welcome::Welcome(std::shared_ptr<tavix_core::config::ConnectionStore> store, QWidget* parent)
    : QWidget(parent),
      store_(std::move(store)),
      search_(new QLineEdit(this)),
      list_(new QListWidget(this)),
      error_(new QLabel(this)),
      empty_(new QLabel("No saved connections", this)) {
  setObjectName("welcome");
  search_->setObjectName("welcome-search");
  search_->setPlaceholderText(QString::fromUtf8("Search name, host, user, group…"));
  list_->setObjectName("welcome-list");
  error_->setObjectName("welcome-error");
  error_->setWordWrap(true);
  empty_->setObjectName("welcome-empty");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(32, 24, 32, 24);
  layout->setSpacing(10);
  layout->addWidget(search_);
  layout->addWidget(error_);
  layout->addWidget(empty_);
  layout->addWidget(list_, 1);
  connect(search_, &QLineEdit::textChanged, this, &Welcome::sync);
  connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { request(list_->row(item)); });
  sync();
}

void Welcome::sync() {
  QString filter = search_->text();
  list_->clear();
  for (const auto& profile : store_->list()) {
    QString line = qs(profile.name) + QString::fromUtf8("  ·  ") + qs(profile.user) + "@" + qs(profile.host);
    if (!filter.isEmpty() && !line.contains(filter, Qt::CaseInsensitive) &&
        !qs(profile.group).contains(filter, Qt::CaseInsensitive))
      continue;
    if (connecting_id == profile.id) line += QString::fromUtf8("  — connecting…");
    else if (open_ids.count(profile.id)) line += QString::fromUtf8("  — open");
    auto* item = new QListWidgetItem(line, list_);
    item->setData(Qt::UserRole, qs(profile.id));
  }
  empty_->setVisible(list_->count() == 0);
  error_->setVisible(error.has_value());
  error_->setText(error ? qs(*error) : QString());
}

void Welcome::request(int row) {
  QListWidgetItem* item = list_->item(row);
  if (!item) return;
  auto profile = store_->get(item->data(Qt::UserRole).toString().toStdString());
  if (!profile) return;
  WelcomeEvent event{*profile, store_->password(profile->id).value_or(std::string())};
  Q_EMIT connect_requested(event);
}

void Welcome::open_form(std::optional<tavix_core::config::ConnectionConfig>) { form_open_ = true; }

}  // namespace tavix::welcome
