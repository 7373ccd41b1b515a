// The connection picker and the password row: which profiles are offered and
// how, what a pick resets, and when the password row asks for a password.
#include "backup/view/picker.hpp"
#include "backup/view/dropdown.hpp"

#include <QLineEdit>

#include "view_fixture.hpp"
#include "widgets/popup_list.hpp"

namespace {

using namespace bk_test;
using tavix_core::config::Environment;
using E = tavix::theme::PaletteEntry;

// Adds a read-only Production profile with its own port to the store, so its label, badge and
// address all differ from the plain local ones. With no opened profile the menu holds a, b and ro,
// so the tests below pick this one as row 2.
class Picker : public BackupViewModel {
 protected:
  // The fixture is built before the test body runs, so the profile is stored before make() creates
  // a view.
  Picker() {
    auto ro = profile("ro", "Reports");
    ro.user = "app";
    ro.host = "db.example";
    ro.port = 3307;
    ro.read_only = true;
    ro.environment = Environment::Production;
    (void)store_->save(ro);
  }
};

// The opened profile's id, "gone", is not in the store, so it has to be put in front of the stored
// ones. A profile that exists only as the opened one would otherwise be impossible to pick.
TEST_F(Picker, OffersTheMysqlProfilesWithTheOpenedOneFirstWhenTheStoreLacksIt) {
  auto opened = profile("gone", "Opened");
  opened.user = "u";
  opened.host = "h";
  opened.port = 1;
  auto v = make(opened);
  tavix::backup::ConnPicker picker(*v, "b-conn", false);
  // The check mark follows the id given to sync(), not the opened profile: here it lands on row 3
  // and on no other.
  picker.sync(std::string("ro"));
  std::vector<std::string> keys;
  std::vector<QString> labels;
  for (const auto& item : picker.button()->items()) {
    keys.push_back(item.key);
    labels.push_back(item.label);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"gone", "a", "b", "ro"}));
  // A label is the name, then user@host:port. A read-only profile gets a third part, whose dot has
  // two spaces before it but one after.
  EXPECT_EQ(labels[0], QString::fromUtf8("Opened  ·  u@h:1"));
  EXPECT_EQ(labels[3], QString::fromUtf8("Reports  ·  app@db.example:3307  · read-only"));
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(picker.button()->items()[i].checked, keys[i] == "ro");
}

TEST_F(Picker, ShowsTheChosenProfilesBadgesAndAddress) {
  struct Case {
    const char* what;
    std::optional<std::string> chosen;
    QString label;
    std::optional<QString> env;
    bool read_only;
    QString address;
  };
  // The cases run in order on one picker, so each row also tests the change from the row before.
  // The last one follows the read-only Production profile and fails if its badges or address stay
  // behind.
  const Case cases[] = {
      {"nothing chosen", std::nullopt, "Choose a connection", std::nullopt, false, ""},
      {"an id no longer listed reads as no choice", std::string("pg"), "Choose a connection", std::nullopt, false, ""},
      {"a local profile", std::string("a"), "Alpha", QString("Local"), false, "root@127.0.0.1:3306"},
      {"a read-only production profile", std::string("ro"), "Reports", QString("Production"), true,
       "app@db.example:3307"},
      {"back to nothing", std::nullopt, "Choose a connection", std::nullopt, false, ""},
  };
  auto v = make();
  tavix::backup::ConnPicker picker(*v, "b-conn", false);
  for (const Case& c : cases) {
    picker.sync(c.chosen);
    EXPECT_EQ(picker.button()->text(), c.label) << c.what;
    EXPECT_EQ(picker.button()->objectName(), "b-conn");
    // This has to be an ASSERT, because the next check dereferences environment(), which is null
    // when nothing is chosen.
    ASSERT_EQ(picker.environment() != nullptr, c.env.has_value()) << c.what;
    if (c.env) {
      EXPECT_EQ(picker.environment()->text(), *c.env) << c.what;
    }
    // The test never shows the picker, and isVisible() would also need shown parents. isHidden()
    // reads the widget's own flag.
    EXPECT_EQ(!picker.read_only()->isHidden(), c.read_only) << c.what;
    EXPECT_EQ(picker.address()->text(), c.address) << c.what;
    EXPECT_EQ(!picker.address()->isHidden(), !c.address.isEmpty()) << c.what;
  }
}

TEST(PickerBadges, EnvironmentTextsAndColours) {
  namespace bk = tavix::backup;
  EXPECT_EQ(bk::env_badge(Environment::Local), (bk::EnvBadge{"Local", E::EnvLocal}));
  EXPECT_EQ(bk::env_badge(Environment::Development), (bk::EnvBadge{"Dev", E::EnvDevelopment}));
  EXPECT_EQ(bk::env_badge(Environment::Staging), (bk::EnvBadge{"Staging", E::EnvStaging}));
  EXPECT_EQ(bk::env_badge(Environment::Production), (bk::EnvBadge{"Production", E::EnvProduction}));
}

// The third constructor argument decides which form a pick changes: false for backup, true for
// restore. Each field is first given a value that the pick must clear, since an untouched default
// would pass unnoticed.
TEST_F(Picker, PickingResetsTheBackupListsOrRenamesTheRestoreTarget) {
  auto v = make();
  v->backup.connection_id = "a";
  v->backup.selected_databases = {"shop"};
  v->backup.tables = {{"t", 1, 1, "InnoDB"}};
  v->backup.selected_tables = {"t"};
  v->backup.table_schema = "shop";
  v->backup.preflight = tavix::backup::preflight::Preflight{};
  tavix::backup::ConnPicker backup(*v, "b-conn", false);
  backup.sync(v->backup.connection_id);
  // Picking the profile already chosen reloads too.
  auto* menu = backup.button()->open_menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->list()->rows().size(), 3u);
  // Emitting chosen stands in for a click on the row. Row 0 is "a", which is already the
  // connection, so the cleared lists prove that no shortcut is taken for an unchanged id.
  Q_EMIT menu->chosen(0);
  EXPECT_EQ(v->backup.connection_id, std::optional<std::string>("a"));
  EXPECT_TRUE(v->backup.selected_databases.empty());
  EXPECT_TRUE(v->backup.tables.empty());
  EXPECT_TRUE(v->backup.selected_tables.empty());
  EXPECT_FALSE(v->backup.table_schema);
  EXPECT_FALSE(v->backup.preflight);
  // back() on an empty vector is undefined, so the look-up must be known to exist before its id is
  // read.
  ASSERT_FALSE(exec_->passwords.empty());
  EXPECT_EQ(exec_->passwords.back().first, "a");

  v->restore.preflight = tavix::backup::preflight::Preflight{};
  // Picking a new target must turn the automatic name back on, so the flag starts out false.
  v->restore.name_automatic = false;
  tavix::backup::ConnPicker restore(*v, "r-conn", true);
  restore.sync(v->restore.connection_id);
  menu = restore.button()->open_menu();
  Q_EMIT menu->chosen(2);
  EXPECT_EQ(v->restore.connection_id, std::optional<std::string>("ro"));
  EXPECT_FALSE(v->restore.preflight);
  EXPECT_TRUE(v->restore.name_automatic);
  EXPECT_EQ(v->backup.connection_id, std::optional<std::string>("a")) << "the backup side is left alone";
  // The target's stored password is looked up off the UI thread as well.
  EXPECT_EQ(exec_->passwords.back().first, "ro");
}

TEST_F(Picker, AMenuAnsweredAfterItsPickerIsGoneIsIgnored) {
  auto v = make();
  auto picker = std::make_unique<tavix::backup::ConnPicker>(*v, "b-conn", false);
  picker->sync(std::nullopt);
  // The QPointer turns null if the menu is destroyed, which lets the test prove that the menu
  // outlived its picker before it emits.
  QPointer<tavix::widgets::PopupList> menu = picker->button()->open_menu();
  // Detaching the menu keeps Qt from deleting it along with a parent. From here the test owns it,
  // hence the delete at the end.
  menu->setParent(nullptr);
  picker.reset();
  ASSERT_TRUE(menu);
  Q_EMIT menu->chosen(0);
  EXPECT_FALSE(v->backup.connection_id);
  delete menu.data();
}

// A stored password hides the row whatever was typed. Without one, typed text shows it. With
// neither, it shows for a profile that does not save its password and for an opened one the store
// lacks, but not for a stored profile that saves its password, nor for an unknown id.
TEST_F(Picker, PasswordRowShowsWhileAPasswordIsMissingOrOnlyTyped) {
  auto nosave = profile("n", "No save");
  nosave.save_password = false;
  (void)store_->save(nosave);
  // This profile is only passed to make() and never saved. Its save_password is true, yet the row
  // must still ask, unlike for "a", which has the same flag but is in the store.
  auto opened = profile("s", "Session only");
  opened.save_password = true;
  struct Case {
    const char* what;
    std::optional<std::string> chosen;
    std::string typed;
    std::optional<std::string> stored;  // the look-up's answer for the id
    bool answered;
    bool shown;
  };
  // A look-up that found nothing is answered = true with no stored value; answered = false means
  // that no reply has come yet.
  const Case cases[] = {
      {"no profile, nothing typed", std::nullopt, "", std::nullopt, false, false},
      {"no profile, typed text keeps the row", std::nullopt, "pw", std::nullopt, false, true},
      {"not saved, nothing stored, nothing typed", std::string("n"), "", std::nullopt, true, true},
      {"not saved, nothing stored, typed: the typed one is the only source", std::string("n"), "pw", std::nullopt, true,
       true},
      {"stored password, nothing typed", std::string("n"), "", std::string("secret"), true, false},
      {"stored password hides the row even with typed text", std::string("n"), "pw", std::string("secret"), true,
       false},
      {"look-up still out, nothing typed", std::string("n"), "", std::nullopt, false, true},
      {"saves its password but none is stored: an empty password", std::string("a"), "", std::nullopt, true, false},
      {"saves its password, typed: the row stays", std::string("a"), "pw", std::nullopt, true, true},
      {"opened profile the store lacks, nothing typed", std::string("s"), "", std::nullopt, true, true},
      {"opened profile the store lacks, stored answer", std::string("s"), "", std::string("x"), true, false},
      {"an id no longer listed, nothing typed", std::string("pg"), "", std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    exec_->passwords.clear();
    // A new view and an emptied request list for each case keep an earlier answer or typed text
    // from leaking into the next.
    auto v = make(opened);
    if (c.chosen) v->choose_connection(c.chosen);
    if (c.answered) answer_password(c.chosen.value_or(""), c.stored);
    v->password_input = c.typed;
    EXPECT_EQ(tavix::backup::password_needed(*v, c.chosen), c.shown) << c.what;
    tavix::backup::PasswordRow row(*v, "b-password");
    row.sync(c.chosen);
    EXPECT_EQ(!row.isHidden(), c.shown) << c.what;
    // The input holds the typed text even while the row is hidden, as in the case with both
    // "secret" stored and "pw" typed.
    EXPECT_EQ(row.input()->text().toStdString(), c.typed) << c.what;
  }
}

// Both rows edit the view's single password_input, so text typed in one form must appear in the
// other after a sync.
TEST_F(Picker, BothRowsEditTheOnePasswordAndKeepTheirInputs) {
  auto v = make();
  tavix::backup::PasswordRow backup(*v, "b-password");
  tavix::backup::PasswordRow restore(*v, "r-password");
  QLineEdit* input = backup.input();
  backup.input()->setText("abc");
  // QLineEdit emits textEdited for user edits only, not for setText(), so the test sends the
  // signal itself.
  Q_EMIT backup.input()->textEdited("abc");
  EXPECT_EQ(v->password_input, "abc");
  EXPECT_EQ(backup.input()->echoMode(), QLineEdit::Password);
  restore.sync(std::string("a"));
  backup.sync(std::string("a"));
  EXPECT_EQ(restore.input()->text(), "abc");
  // The same pointer after sync() means the line edit was kept. A rebuilt one would lose focus and
  // cursor while the user types.
  EXPECT_EQ(backup.input(), input);
}

}  // namespace
