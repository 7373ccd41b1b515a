// The connection list and editor as a user drives them: saving with the
// secret store, deleting, connecting, and testing against the servers.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <fstream>
#include <sstream>

#include "tavix/secret/secret_store.hpp"
#include "test_support.hpp"
#include "welcome/editor.hpp"
#include "welcome/welcome.hpp"
#include "widgets/widgets.hpp"

namespace tavix::welcome {
namespace {

using tavix_core::Error;
using tavix_core::Result;
using tavix_core::SecretStore;
using tavix_core::Status;
using tavix_core::config::ConnectionConfig;
using tavix_core::config::ConnectionStore;

class RefusingSecrets final : public SecretStore {
 public:
  explicit RefusingSecrets(std::string why = "the keyring is locked") : why_(std::move(why)) {}
  Status set(std::string_view, std::string_view, std::string_view) override { return Error::message(why_); }
  Result<std::optional<std::string>> get(std::string_view, std::string_view) override {
    return std::optional<std::string>();
  }
  Status remove(std::string_view, std::string_view) override { return {}; }

 private:
  std::string why_;
};

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

template <class W>
W* child(QWidget& root, const char* id) {
  auto* w = root.findChild<W*>(id);
  EXPECT_NE(w, nullptr) << id;
  return w;
}

void type(QWidget& root, const char* id, const QString& text) {
  auto* e = child<QLineEdit>(root, id);
  e->setText(text);
  Q_EMIT e->editingFinished();
}

void click(QWidget& root, const QString& id) {
  auto* b = root.findChild<QAbstractButton*>(id);
  ASSERT_NE(b, nullptr) << id.toStdString();
  b->click();
}

class WelcomeTest : public ::testing::Test {
 protected:
  tavix_test::TempDir dir;
  std::filesystem::path file = dir.path() / "connections.json";
  std::shared_ptr<SecretStore> secrets = tavix_core::memory_secret_store();
  std::shared_ptr<ConnectionStore> store = ConnectionStore::open_at(file, secrets);

  std::optional<std::string> keyring(const std::string& id) {
    auto v = secrets->get(tavix_core::kBundleId, id);
    return v.ok() ? *v : std::nullopt;
  }
};

TEST_F(WelcomeTest, SavingPutsThePasswordInTheSecretStoreOnlyAndTurningItOffRemovesIt) {
  Welcome w(store);
  w.open_form();
  ASSERT_TRUE(w.form_open());
  QWidget& form = *w.form();
  type(form, "form-name", "Shop");
  type(form, "form-host", "db.example");
  type(form, "form-password", "hunter2-secret");
  EXPECT_EQ(child<QLineEdit>(form, "form-password")->echoMode(), QLineEdit::Password);
  ASSERT_TRUE(w.form()->save());
  auto listed = store->list();
  ASSERT_EQ(listed.size(), 1u);
  std::string id = listed[0].id;
  EXPECT_EQ(keyring(id), "hunter2-secret");
  EXPECT_EQ(slurp(file).find("hunter2"), std::string::npos);
  EXPECT_TRUE(child<QLineEdit>(form, "form-password")->text().isEmpty()) << "cleared after saving";

  // Editing again with an empty password keeps the stored one.
  w.open_form(listed[0]);
  type(*w.form(), "form-name", "Shop 2");
  ASSERT_TRUE(w.form()->save());
  EXPECT_EQ(keyring(id), "hunter2-secret");
  EXPECT_EQ(store->get(id)->name, "Shop 2");

  // "Save password" off drops the keyring item.
  w.open_form(*store->get(id));
  child<QCheckBox>(*w.form(), "form-save-password")->setChecked(false);
  ASSERT_TRUE(w.form()->save());
  EXPECT_EQ(keyring(id), std::nullopt);
  EXPECT_EQ(slurp(file).find("hunter2"), std::string::npos);
}

TEST_F(WelcomeTest, ARefusingKeyringIsShownAndTheProfileStillSaved) {
  auto refusing = ConnectionStore::open_at(file, std::make_shared<RefusingSecrets>());
  ConnectionEditor editor(refusing, std::nullopt);
  type(editor, "form-host", "db.example");
  type(editor, "form-password", "pw");
  EXPECT_TRUE(editor.save());
  EXPECT_EQ(editor.status_text().toStdString(), "Couldn't save the password: the keyring is locked");
  ASSERT_EQ(refusing->list().size(), 1u);
  EXPECT_EQ(refusing->password(refusing->list()[0].id), "pw") << "known for this run";
}

// The sentence under the form has two lines of its own: the Test, Save and
// Connect buttons stay where they are whatever it says; a longer sentence
// is cut on its second line and whole in the tooltip.
TEST_F(WelcomeTest, TheResultLineKeepsTheButtonsInPlace) {
  struct Case {
    const char* what;
    std::string why;  // the keyring's refusal, after "Couldn't save the password: "
    int lines;        // at the editor's width
  };
  const std::string words = "the Secret Service answered that the collection is locked and no prompt could be shown ";
  const Case cases[] = {
      {"one line", "the keyring is locked", 1},
      {"two lines", words + words.substr(0, 30), 2},
      {"five lines", words + words + words + words + words, 5},
  };
  const char* buttons[] = {"form-test", "form-cancel", "form-save", "form-connect"};
  auto geometry = [&](QWidget& editor) {
    std::vector<QRect> at;
    for (const char* id : buttons) {
      auto* b = child<QWidget>(editor, id);
      at.emplace_back(b->mapTo(&editor, QPoint(0, 0)), b->size());
    }
    return at;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tavix_test::TempDir d;
    auto refusing = ConnectionStore::open_at(d.path() / "c.json", std::make_shared<RefusingSecrets>(c.why));
    ConnectionEditor editor(refusing, std::nullopt);
    editor.resize(700, 1000);
    editor.show();
    QCoreApplication::processEvents();
    const auto before = geometry(editor);
    auto* status = child<QLabel>(editor, "form-status");
    type(editor, "form-host", "db.example");
    type(editor, "form-password", "pw");
    ASSERT_TRUE(editor.save());
    QCoreApplication::processEvents();
    const QString said = editor.status_text();
    ASSERT_EQ(said.toStdString(), "Couldn't save the password: " + c.why);
    const int needed = status->fontMetrics().boundingRect(status->contentsRect(), Qt::TextWordWrap, said).height() /
                       status->fontMetrics().lineSpacing();
    ASSERT_EQ(needed, c.lines) << "the case's sentence fills that many lines";
    EXPECT_EQ(geometry(editor), before) << "the buttons did not move";
    if (c.lines <= 2) {
      EXPECT_EQ(status->text(), said) << "shown whole";
      EXPECT_TRUE(status->toolTip().isEmpty());
    } else {
      EXPECT_TRUE(status->text().endsWith(QChar(0x2026))) << status->text().toStdString();
      EXPECT_EQ(status->text().count('\n'), 1) << "two lines";
      EXPECT_EQ(status->toolTip(), said);
    }
  }
}

TEST_F(WelcomeTest, ANewGroupIsSavedWithTheProfileAndListedAboveIt) {
  ConnectionEditor editor(store, std::nullopt);
  type(editor, "form-name", "Nightly");
  child<QComboBox>(editor, "form-group")->setCurrentText("Reports");
  type(editor, "form-limit", "0");
  ASSERT_TRUE(editor.save());
  ASSERT_EQ(store->groups().size(), 1u);
  EXPECT_EQ(store->groups()[0].name, "Reports");
  EXPECT_EQ(store->list()[0].group, "Reports");
  EXPECT_EQ(store->list()[0].auto_limit, 0u);
  Welcome w(store);
  ASSERT_EQ(w.rows().size(), 2u);
  EXPECT_EQ(w.rows()[0].kind, ListRow::Kind::Group);
  EXPECT_EQ(w.rows()[1].profile.name, "Nightly");

  // A click on the group's chevron folds it and unfolds it again.
  w.show();
  for (bool collapsed : {true, false}) {
    auto* chevron = child<QAbstractButton>(w, "welcome-chevron-0");
    ASSERT_TRUE(chevron);
    QTest::mouseClick(chevron, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return store->groups()[0].collapsed == collapsed; }, 2000));
    EXPECT_EQ(w.rows().size(), collapsed ? 1u : 2u);
  }
}

TEST_F(WelcomeTest, BadFormsAreNotSaved) {
  ConnectionEditor editor(store, std::nullopt);
  type(editor, "form-host", "");
  EXPECT_FALSE(editor.save());
  EXPECT_EQ(editor.status_text().toStdString(), "Enter a host");
  type(editor, "form-host", "db");
  type(editor, "form-port", "70000");
  EXPECT_FALSE(editor.save());
  EXPECT_TRUE(store->list().empty());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(WelcomeTest, EngineRowsAndUrlInTheForm) {
  ConnectionEditor editor(store, std::nullopt);
  editor.show();
  auto visible = [&](const char* id) { return child<QWidget>(editor, id)->isVisible(); };
  EXPECT_TRUE(visible("form-tls"));
  EXPECT_FALSE(visible("form-ssl-mode"));
  EXPECT_FALSE(visible("form-instance"));
  auto url_example = [&] { return child<QLineEdit>(editor, "form-url")->placeholderText().toStdString(); };
  EXPECT_EQ(url_example(), "mysql://user:password@host:3306/database");
  click(editor, widgets::element_id("form-engine", 2));
  EXPECT_EQ(url_example(), "postgres://user:password@host:5432/database");
  EXPECT_EQ(child<QLineEdit>(editor, "form-port")->text(), "5432");
  EXPECT_EQ(child<QLineEdit>(editor, "form-user")->text(), "postgres");
  EXPECT_TRUE(visible("form-ssl-mode"));
  EXPECT_FALSE(visible("form-tls"));
  click(editor, widgets::element_id("form-engine", 1));
  EXPECT_EQ(url_example(), "sqlserver://user:password@host:1433/database");
  EXPECT_TRUE(visible("form-tls"));
  EXPECT_TRUE(visible("form-trust-cert"));
  EXPECT_TRUE(visible("form-instance"));
  std::string id = editor.form().profile.id;
  type(editor, "form-url", "mysql://ann:pw-in-url@db.example:3307/shop");
  EXPECT_EQ(editor.form().profile.id, id);
  EXPECT_TRUE(child<QLineEdit>(editor, "form-url")->text().isEmpty()) << "the password leaves the URL field";
  EXPECT_EQ(child<QLineEdit>(editor, "form-password")->text(), "pw-in-url");
  EXPECT_EQ(child<QLineEdit>(editor, "form-password")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(child<QLineEdit>(editor, "form-host")->text(), "db.example");
  EXPECT_EQ(child<QLineEdit>(editor, "form-port")->text(), "3307");
  EXPECT_FALSE(visible("form-url-error"));
  type(editor, "form-url", "redis://x");
  EXPECT_TRUE(visible("form-url-error"));
  EXPECT_EQ(child<QLabel>(editor, "form-url-error")->text().toStdString(), "Unsupported URL scheme redis://");
}

TEST_F(WelcomeTest, RowsActionsAndConnectWithTheStoredPassword) {
  ConnectionConfig a;
  a.name = "Alpha";
  ASSERT_TRUE(store->save(a, std::string("alpha-pw")).ok());
  Welcome w(store);
  w.show();
  ASSERT_EQ(w.rows().size(), 1u);

  click(w, widgets::element_id("welcome-dup", 0));
  ASSERT_EQ(store->list().size(), 2u);
  EXPECT_EQ(store->list()[1].name, "Alpha (copy)");

  // Delete asks inline first; Keep leaves it.
  click(w, widgets::element_id("welcome-del", 1));
  EXPECT_EQ(store->list().size(), 2u);
  click(w, widgets::element_id("welcome-del-no", 1));
  EXPECT_EQ(store->list().size(), 2u);
  click(w, widgets::element_id("welcome-del", 1));
  click(w, widgets::element_id("welcome-del-yes", 1));
  ASSERT_EQ(store->list().size(), 1u);

  QSignalSpy spy(&w, &Welcome::connect_requested);
  w.list()->setCurrentRow(0);
  Q_EMIT w.list()->itemActivated(w.list()->item(0));
  ASSERT_TRUE(spy.wait(5000));
  auto event = spy.at(0).at(0).value<WelcomeEvent>();
  EXPECT_EQ(event.profile.id, a.id);
  EXPECT_EQ(event.password, "alpha-pw");

  // The empty state offers New.
  click(w, widgets::element_id("welcome-del", 0));
  click(w, widgets::element_id("welcome-del-yes", 0));
  EXPECT_TRUE(child<QWidget>(w, "welcome-empty")->isVisible());
  click(w, "welcome-empty-new");
  EXPECT_TRUE(w.form_open());
}

// An empty store shows no list; the first profile brings it in under the
// search field, reached from there by Tab, and an empty store hides it again.
TEST_F(WelcomeTest, TheListComesWithTheFirstProfileInItsPlace) {
  Welcome w(store);
  w.resize(800, 600);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.list(), nullptr);
  EXPECT_TRUE(child<QWidget>(w, "welcome-empty")->isVisible());

  ConnectionConfig a;
  a.name = "Alpha";
  ASSERT_TRUE(store->save(a, std::nullopt).ok());
  w.sync();
  ASSERT_NE(w.list(), nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(w.list()->isVisible());
  EXPECT_FALSE(child<QWidget>(w, "welcome-empty")->isVisible());
  EXPECT_EQ(w.list()->count(), 1);
  EXPECT_GE(w.list()->geometry().top(), w.search()->geometry().bottom());
  EXPECT_GT(w.list()->height(), 300) << "the list takes the stretch";
  w.activateWindow();
  w.search()->setFocus();
  QTest::keyClick(w.search(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w.list());

  click(w, widgets::element_id("welcome-del", 0));
  click(w, widgets::element_id("welcome-del-yes", 0));
  EXPECT_FALSE(w.list()->isVisible());
  EXPECT_TRUE(child<QWidget>(w, "welcome-empty")->isVisible());
}

// The search field's clear button shows with a typed filter (from the
// keyboard or set by code) and clearing it brings every row back.
TEST_F(WelcomeTest, TheSearchClearButtonClearsTheFilter) {
  for (const char* name : {"Alpha", "Beta"}) {
    ConnectionConfig p;
    p.name = name;
    ASSERT_TRUE(store->save(p, std::nullopt).ok());
  }
  for (bool by_keyboard : {true, false}) {
    Welcome w(store);
    w.resize(800, 600);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QLineEdit* search = w.search();
    if (by_keyboard) {
      w.activateWindow();
      search->setFocus();
      QTest::keyClicks(search, "bet");
    } else {
      search->setText("bet");
    }
    ASSERT_EQ(w.rows().size(), 1u) << by_keyboard;
    auto* clear = search->findChild<QToolButton*>();
    ASSERT_NE(clear, nullptr) << by_keyboard;
    ASSERT_TRUE(QTest::qWaitFor([&] { return clear->isVisible(); }, 2000)) << by_keyboard;
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(search->text().isEmpty()) << by_keyboard;
    EXPECT_EQ(w.rows().size(), 2u) << by_keyboard;
  }
}

// Test connects and reports, and never writes the store.
class EditorServerTest : public ::testing::TestWithParam<const char*> {};

TEST_P(EditorServerTest, TestReportsAndWritesNothing) {
  TAVIX_REQUIRE_SERVER(GetParam(), url);
  tavix_test::TempDir dir;
  auto file = dir.path() / "connections.json";
  auto secrets = tavix_core::memory_secret_store();
  auto store = ConnectionStore::open_at(file, secrets);
  ConnectionConfig saved;
  saved.name = "Saved";
  ASSERT_TRUE(store->save(saved).ok());
  std::string before = slurp(file);

  auto parsed = ConnectionConfig::from_url(url);
  ASSERT_TRUE(parsed.ok());
  auto [profile, password] = std::move(parsed).value();
  struct Case {
    std::string password;
    std::string port;
    std::string starts;
  } cases[] = {
      {password, std::to_string(profile.port), "Connected · "},
      {"wrong-pw-7731", std::to_string(profile.port), ""},
      {password, "1", ""},
  };
  for (const auto& c : cases) {
    ConnectionEditor editor(store, profile);
    type(editor, "form-password", QString::fromStdString(c.password));
    type(editor, "form-port", QString::fromStdString(c.port));
    QSignalSpy done(&editor, &ConnectionEditor::tested);
    editor.test();
    ASSERT_TRUE(done.wait(20000)) << c.port;
    std::string said = editor.status_text().toStdString();
    if (!c.starts.empty()) {
      EXPECT_TRUE(said.starts_with(c.starts)) << said;
      EXPECT_GT(said.size(), c.starts.size()) << "the server's version follows";
    } else {
      EXPECT_FALSE(said.starts_with("Connected")) << said;
      EXPECT_GT(said.size(), 10u) << said;
    }
    EXPECT_EQ(said.find("wrong-pw-7731"), std::string::npos) << "no password in the sentence";
  }
  EXPECT_EQ(slurp(file), before);
  EXPECT_EQ(store->list().size(), 1u);
  EXPECT_EQ(secrets->get(tavix_core::kBundleId, profile.id)->has_value(), false);
}

INSTANTIATE_TEST_SUITE_P(Servers, EditorServerTest, ::testing::Values("pg", "mysql"));

}  // namespace
}  // namespace tavix::welcome
