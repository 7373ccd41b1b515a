/*
 * Builds the assistant's settings dialog and keeps its widgets in step with a SettingsForm that
 * holds the working values. from_fields copies the text inputs into the form, the form does the
 * work, and refresh writes its state back to the widgets. As refresh overwrites the key, model and
 * base URL inputs, a handler that needs the typed text has to call from_fields first. The shared
 * cache is read once for the form and replaced only through the callback given to the form's save.
 */
#include "ai_panel/settings_dialog.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include "ai_panel/panel_widget.hpp"
#include "ai_panel/settings_cache.hpp"
#include "app/desktop.hpp"
#include "app/spawn.hpp"
#include "widgets/checkbox.hpp"
#include "widgets/elements.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/popup_list.hpp"
#include "widgets/spinner.hpp"
#include "widgets/widgets.hpp"

namespace tavix::ai_panel {

namespace {

using theme::PaletteEntry;
using widgets::Paint;

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The colour is resolved at the time of the call and stored in the label's palette, so a different
// palette shows only after another call.
void color(QLabel* l, PaletteEntry e, int px) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, Paint(e).resolve(widgets::palette_now()));
  l->setPalette(p);
  QFont f = l->font();
  f.setPixelSize(px);
  l->setFont(f);
}

QLineEdit* input(const QString& id, const QString& placeholder, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(id);
  e->setPlaceholderText(placeholder);
  return e;
}

// Users read this as a promise about what leaves their machine, so a change to what the requests
// carry has to be matched here.
constexpr std::string_view kNotice =
    "What is sent: your request and the current database's schema (table and column names, types, keys, foreign "
    "keys, row estimates). Row data is never sent unless you tick \u201cSample rows\u201d for a single request, and "
    "never on Production connections. Optimize also sends the EXPLAIN plan. The assistant never runs SQL: replies go "
    "into the editor and you press Run.";

}  // namespace

// The name column is fixed at 96, also when the label is empty, so that controls with and without
// a name start at the same x.
QWidget* SettingsDialog::form_row(const QString& label, QWidget* control) {
  auto* row = new QWidget(this);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  auto* name = new QLabel(label, row);
  name->setFixedWidth(96);
  color(name, PaletteEntry::TextMuted, 12);
  l->addWidget(name);
  // Buttons and check rows keep their width; inputs and rows of them fill the line.
  const bool keeps = qobject_cast<QAbstractButton*>(control) || qobject_cast<widgets::CheckRow*>(control);
  l->addWidget(control, 1, keeps ? Qt::AlignLeft : Qt::Alignment());
  return row;
}

// The form reads `cache_` and not the parameter, which has been moved from by then; this relies on
// `cache_` being declared before `form_`. `services` receives the dialog while it is still being
// built, so it should only keep the pointer as an owner.
SettingsDialog::SettingsDialog(std::shared_ptr<SettingsCache> cache,
                               const std::function<FormServices(QObject*)>& services, QWidget* parent)
    : QDialog(parent),
      cache_(std::move(cache)),
      form_(std::make_unique<SettingsForm>(cache_->settings(), services(this))) {
  setObjectName("ai-settings-dialog");
  setWindowTitle("AI Assistant");
  setWindowModality(Qt::WindowModal);
  setFixedWidth(620);
  setAutoFillBackground(true);
  QPalette bg = palette();
  bg.setColor(QPalette::Window, Paint(PaletteEntry::BgElevated).resolve(widgets::palette_now()));
  setPalette(bg);
  auto* col = new QVBoxLayout(this);
  col->setSpacing(10);

  enabled_ =
      new widgets::CheckRow("ai-enabled", "Enable the AI assistant", QString(), form_->working().enabled, true, this);
  col->addWidget(form_row(QString(), enabled_));

  provider_ = widgets::obtn("ai-prov", qs(form_->provider().label()), this);
  col->addWidget(form_row("Provider", provider_));
  hint_ = new QLabel(this);
  hint_->setWordWrap(true);
  color(hint_, PaletteEntry::Accent, 11);
  // The whole row is kept, not just the label, so that refresh can hide it without leaving an
  // empty line in the column.
  hint_row_ = form_row(QString(), hint_);
  col->addWidget(hint_row_);

  auto* key_box = new QWidget(this);
  auto* kl = new QHBoxLayout(key_box);
  kl->setContentsMargins(0, 0, 0, 0);
  kl->setSpacing(6);
  key_ = input("ai-key", QString(), key_box);
  key_->setEchoMode(QLineEdit::Password);
  auto* save_key = widgets::obtn("ai-savekey", "Save Key", key_box);
  remove_ = widgets::obtn("ai-delkey", "Remove", key_box);
  kl->addWidget(key_, 1);
  kl->addWidget(save_key);
  kl->addWidget(remove_);
  key_row_ = form_row("API key", key_box);
  col->addWidget(key_row_);
  auto* note_box = new QWidget(this);
  auto* nl = new QHBoxLayout(note_box);
  nl->setContentsMargins(0, 0, 0, 0);
  nl->setSpacing(6);
  nl->addWidget(widgets::icon("lock", PaletteEntry::TextDim, 12, note_box));
  note_ = new QLabel(note_box);
  color(note_, PaletteEntry::TextDim, 11);
  key_url_ = new QLabel(QString::fromUtf8("Get a key \u2197"), note_box);
  key_url_->setObjectName("ai-keyurl");
  key_url_->setCursor(Qt::PointingHandCursor);
  color(key_url_, PaletteEntry::Accent, 11);
  nl->addWidget(note_);
  nl->addStretch(1);
  nl->addWidget(key_url_);
  note_row_ = form_row(QString(), note_box);
  col->addWidget(note_row_);

  auto* model_box = new QWidget(this);
  auto* ml = new QHBoxLayout(model_box);
  ml->setContentsMargins(0, 0, 0, 0);
  ml->setSpacing(6);
  model_ = input("ai-model", "model id", model_box);
  models_ = widgets::obtn("ai-models", "Fetch", model_box);
  ml->addWidget(model_, 1);
  ml->addWidget(models_);
  col->addWidget(form_row("Model", model_box));
  base_ = input("ai-base", QString::fromUtf8("https://\u2026"), this);
  col->addWidget(form_row("Base URL", base_));
  auto* time_box = new QWidget(this);
  auto* tl = new QHBoxLayout(time_box);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(8);
  timeout_ = input("ai-timeout", "90", time_box);
  timeout_->setFixedWidth(90);
  auto* seconds = new QLabel("seconds to wait for the first token and between chunks", time_box);
  color(seconds, PaletteEntry::TextDim, 11);
  tl->addWidget(timeout_);
  tl->addWidget(seconds, 1);
  col->addWidget(form_row("Timeout", time_box));

  auto* status_box = new QWidget(this);
  auto* sl = new QHBoxLayout(status_box);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->setSpacing(6);
  spinner_ = new widgets::Spinner(PaletteEntry::Accent, 12, status_box);
  status_ = new QLabel(status_box);
  status_->setObjectName("ai-status");
  status_->setWordWrap(true);
  sl->addWidget(spinner_);
  sl->addWidget(status_, 1);
  status_row_ = form_row(QString(), status_box);
  col->addWidget(status_row_);

  auto* notice = new QLabel(qs(kNotice), this);
  notice->setObjectName("ai-notice-box");
  notice->setWordWrap(true);
  notice->setStyleSheet("#ai-notice-box { padding: 8px; border-radius: 6px; background: " +
                        Paint(PaletteEntry::BgInput).resolve(widgets::palette_now()).name() + "; }");
  color(notice, PaletteEntry::TextMuted, 11);
  col->addWidget(notice);

  auto* buttons = new QWidget(this);
  auto* bl = new QHBoxLayout(buttons);
  bl->setContentsMargins(0, 0, 0, 0);
  auto* test = widgets::obtn("ai-test", "Test Connection", buttons);
  auto* cancel = widgets::obtn("ai-cancel", "Cancel", buttons);
  auto* done = widgets::sbtn("ai-done", "Save", PaletteEntry::Accent, PaletteEntry::BgApp, buttons);
  bl->addWidget(test);
  bl->addStretch(1);
  bl->addWidget(cancel);
  bl->addWidget(done);
  col->addWidget(buttons);

  // The handlers capture a copy of this lambda, as the local is gone by the time they run.
  auto fields = [this] { from_fields(); };
  connect(enabled_, &widgets::CheckRow::clicked, this, [this] {
    form_->toggle_enabled();
    refresh();
  });
  // The menu can live on the stack because exec blocks until it closes, and a chosen provider is
  // applied inside that call. The actions capture `p` by value, since the parameter of `item` ends
  // with each call.
  connect(provider_, &QAbstractButton::clicked, this, [this] {
    QMenu menu(this);
    menu.setObjectName("ai-prov-menu");
    auto item = [&](ai::Provider p) {
      QAction* a = menu.addAction(qs(p.label()));
      a->setCheckable(true);
      a->setChecked(p == form_->provider());
      connect(a, &QAction::triggered, this, [this, p] { choose_provider(p); });
    };
    menu.addSection("Free & private (runs on this machine)");
    item(ai::Provider::Ollama);
    item(ai::Provider::LmStudio);
    menu.addSection("Your API key");
    for (auto p : {ai::Provider::Anthropic, ai::Provider::OpenAi, ai::Provider::Gemini, ai::Provider::OpenRouter,
                   ai::Provider::Groq, ai::Provider::Mistral, ai::Provider::DeepSeek})
      item(p);
    menu.addSeparator();
    item(ai::Provider::Custom);
    menu.exec(provider_->mapToGlobal(QPoint(0, provider_->height())));
  });
  connect(save_key, &QAbstractButton::clicked, this, [this, fields] {
    fields();
    form_->save_key();
    refresh();
  });
  connect(remove_, &QAbstractButton::clicked, this, [this] {
    form_->remove_key();
    refresh();
  });
  key_url_->installEventFilter(this);
  // The button has two uses: while the form has no models it fetches them, and afterwards it opens
  // them as a list. The fields are copied before the fetch so that the form holds what is typed at
  // that moment.
  connect(models_, &QAbstractButton::clicked, this, [this, fields] {
    if (form_->models().empty()) {
      fields();
      form_->fetch();
      refresh();
      return;
    }
    auto* popup = new widgets::PopupList({false, QString(), 280, 360}, this);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    std::vector<widgets::PopupRow> rows;
    for (const auto& id : form_->models()) {
      widgets::PopupRow row;
      row.label = qs(id);
      rows.push_back(std::move(row));
    }
    popup->set_rows(std::move(rows));
    connect(popup, &widgets::PopupList::chosen, this, [this](int i) {
      // The index comes from rows built when the popup opened, while the model list is read now;
      // the check rejects a negative index and one past the end of a list that has since become
      // shorter.
      if (i >= 0 && static_cast<std::size_t>(i) < form_->models().size()) form_->pick_model(form_->models()[i]);
      refresh();
    });
    popup->open_below(models_);
  });
  connect(test, &QAbstractButton::clicked, this, [this, fields] {
    fields();
    form_->test();
    // If the form is not busy after test(), there is nothing to wait for and refresh shows the
    // outcome at once.
    if (form_->busy()) test_poll_.start();
    refresh();
  });
  test_poll_.setInterval(100);
  // Polls every 100 ms until poll_test returns false. Refreshing only at the end matters: a
  // refresh on each tick would overwrite the inputs ten times a second while the user types.
  connect(&test_poll_, &QTimer::timeout, this, [this] {
    if (!form_->poll_test()) {
      test_poll_.stop();
      refresh();
    }
  });
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  connect(done, &QAbstractButton::clicked, this, [this, fields] {
    fields();
    // The result tells whether the dialog may close; on false it stays open and refresh shows the
    // form's status. The cache has to be replaced before the panels are refreshed below, or they
    // would still read the old settings.
    const bool closed = form_->save([this](const ai::AiSettings& s) { cache_->set(s); });
    if (!closed) return refresh();
    // The search starts at the top-level window and goes through all its descendants, so panels in
    // hidden tabs are refreshed too. Without a parent the dialog just closes.
    if (auto* w = parentWidget()) {
      // The open panels name the provider they send to.
      for (auto* panel : w->window()->findChildren<PanelWidget*>()) panel->refresh();
      w->window()->update();
    }
    accept();
  });
  // Filled in once here because refresh leaves the timeout input alone.
  timeout_->setText(qs(form_->timeout));
  refresh();
}

// A QLabel has no clicked signal, so the key link is handled by filtering its mouse release. The
// event is consumed even when the provider has no key page and nothing opens.
bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == key_url_ && event->type() == QEvent::MouseButtonRelease) {
    if (auto url = key_page(form_->provider()); !url.empty()) app::desktop().open_url(std::string(url));
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Takes the text as typed; even the timeout is handed on as a string, so parsing and checking it
// is left to the form.
void SettingsDialog::from_fields() {
  form_->key = key_->text().toStdString();
  form_->model = model_->text().toStdString();
  form_->base = base_->text().toStdString();
  form_->timeout = timeout_->text().toStdString();
}

// The inputs are copied before the switch, while they still belong to the old provider; after it,
// refresh replaces them with the form's values.
void SettingsDialog::choose_provider(ai::Provider p) {
  from_fields();
  form_->select_provider(p);
  refresh();
}

void SettingsDialog::refresh() {
  const SettingsForm& f = *form_;
  const ai::Provider p = f.provider();
  // The check box follows the form's flag, which the click handler flips, so the form stays the
  // single source of the state.
  enabled_->box()->set_checked(f.working().enabled);
  provider_->setText(qs(p.label()));
  const std::string_view hint = provider_hint(p);
  hint_row_->setVisible(!hint.empty());
  hint_->setText(qs(hint));
  // Providers on this machine show no key rows. A custom provider does not count as local and
  // keeps them, even if its base URL points to this machine.
  const bool local = p == ai::Provider::Ollama || p == ai::Provider::LmStudio;
  const bool stored = f.key_stored();
  key_row_->setVisible(!local);
  note_row_->setVisible(!local);
  key_->setText(qs(f.key));
  key_->setPlaceholderText(qs(f.key_placeholder));
  remove_->setVisible(stored);
  note_->setText(stored ? "Stored in the system keychain, never in files or logs."
                        : "Keys are stored in the system keychain, never in files or logs.");
  key_url_->setVisible(p.hosted());
  model_->setText(qs(f.model));
  base_->setText(qs(f.base));
  // With 12 models the button reads "12 models", the same state in which a click opens the list
  // instead of fetching.
  models_->setText(f.models().empty() ? QString("Fetch") : QString("%1 models").arg(f.models().size()));
  status_row_->setVisible(f.status().has_value());
  spinner_->setVisible(f.busy());
  if (f.status()) {
    status_->setText(qs(f.status()->second));
    // The first part of the status tells success from failure and picks the colour; the second is
    // the text.
    color(status_, f.status()->first ? PaletteEntry::Success : PaletteEntry::Danger, 12);
  }
  // Rows may have been shown or hidden above; the width is fixed at 620, so only the height
  // adapts.
  adjustSize();
}

FormServices live_form_services(QObject* owner) {
  FormServices s;
  s.stream = [](ai::AiConfig c, std::string system, std::vector<ai::Message> m) {
    return ai::stream(std::move(c), std::move(system), std::move(m));
  };
  // The request is spawned under `owner`, here the dialog, because the form that waits for the
  // answer is destroyed with it.
  s.list = [owner](ai::AiConfig c, std::function<void(tavix_core::Result<std::vector<std::string>>)> done) {
    ui::spawn(owner, ai::list_models(std::move(c)), done);
  };
  s.save = [](const ai::AiSettings& settings) { return settings.save(); };
  // A steady clock does not jump when the system time is changed, so differences between two
  // readings stay valid.
  s.now = [] { return std::chrono::steady_clock::now(); };
  return s;
}

// Opening waits for the event loop, so the event that asked for the dialog is finished first. The
// window may be destroyed in between: it is the timer's context, and the QPointer turns null with
// it.
void open_settings(QWidget* window, std::shared_ptr<SettingsCache> cache) {
  QPointer<QWidget> w(window);
  QTimer::singleShot(0, window, [w, cache = std::move(cache)] {
    if (!w) return;
    auto* dialog = new SettingsDialog(cache, live_form_services, w);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Unlike exec, open returns at once, so the dialog lives on the heap and deletes itself when
    // closed.
    dialog->open();
  });
}

}  // namespace tavix::ai_panel
