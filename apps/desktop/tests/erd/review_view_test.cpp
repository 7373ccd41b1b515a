// The review panel and the relationship popover offscreen: what they show
// in each state and what their buttons do.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "designer_fixture.hpp"
#include "erd/fk_popover.hpp"
#include "erd/review_panel.hpp"
#include "home_environment.hpp"
#include "view_fixture.hpp"
#include "widgets/checkbox.hpp"

namespace {

namespace ddl = tavix_core::ddl;
using tavix::erd::designer::State;

const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// A shown view on the shop catalog in designer mode; table loads wait in
// `held` when `deferred`, applies in `finish`.
struct DesignerView : erd_test::ShownView {
  // Not an owner: the constructor passes the object to the tab's designer, so this is valid as
  // long as the tab keeps that designer.
  State* state = nullptr;
  bool deferred = false;
  std::vector<std::function<void()>> held;
  std::vector<std::function<void(tavix::erd::designer::RunResult)>> finish;

  // The base class has already opened the view, so the tab's catalog can be copied here. Console
  // and table loads answer inside the call by default, which lets most tests go on without
  // waiting.
  DesignerView() : ShownView("review-test", "shop", false, 1400) {
    const auto& d = ddl::dialect_for(tavix_core::Driver::Mysql);
    tavix::erd::designer::StateEnv env;
    env.dialect = &d;
    env.schema = "shop";
    env.catalog = tab().catalog;
    env.open_console = [](std::function<void(tavix::erd::designer::Opened)> done) {
      done(tavix::erd::designer::Opened{tavix_test::fake_console(), {}});
    };
    env.load = [this, &d](std::shared_ptr<tavix_core::Console>, std::optional<std::string> table,
                          std::function<void(tavix::erd::designer::Loaded)> done) {
      // Just users and orders have a design. Any other name, or none, returns server metadata with
      // an empty design.
      const std::string t = table.value_or("");
      tavix::erd::designer::Loaded r;
      if (t == "users") r.design = designer_test::design("users", {{"id", "int"}, {"email", "varchar(100)"}}, d);
      if (t == "orders") r.design = designer_test::design("orders", {{"id", "int"}, {"user_id", "int unsigned"}}, d);
      r.meta = ddl::ServerMeta{};
      // Read at each load, so a test can switch to held loads halfway. The completion and the
      // result are captured by value because they are run after this call has returned.
      if (deferred)
        held.push_back([done, r] { done(r); });
      else
        done(r);
    };
    env.apply = [this](std::shared_ptr<tavix_core::Console>, std::vector<std::string>,
                       tavix_core::ddl::StatementBuilder, std::function<void(tavix::erd::designer::RunResult)> done) {
      // The statements are ignored and the completion is kept; the test decides later whether the
      // run succeeded.
      finish.push_back(std::move(done));
    };
    env.review_view = [this](QWidget* parent) -> QWidget* { return new tavix::erd::ReviewPanel(tab(), parent); };
    env.popover_view = [this](QWidget* parent) -> QWidget* { return new tavix::erd::FkPopover(tab(), parent); };
    state = new State(std::move(env));
    // Ownership moves to the tab before the panel is opened, since the review and popover widgets
    // are built from the tab.
    tab().designer.reset(state);
    state->set_review(true);
    sync();
  }
  void sync() {
    view->sync();
    // Lets the event loop run, so queued events are handled before a test looks for widgets that
    // came or went.
    QTest::qWait(10);
  }
  template <typename T = QWidget>
  T* find(const char* id) const {
    // Returns the first child with this object name, or nullptr, which is how the tests check that
    // something is absent.
    return view->findChild<T*>(id);
  }
  QString badge() const { return find<QLabel>("erd-review-badge")->text(); }
  // No effect at all counts as not dimmed. The widget must exist, because the lookup is not
  // checked.
  bool dimmed(const char* id) const {
    auto* fx = qobject_cast<QGraphicsOpacityEffect*>(find(id)->graphicsEffect());
    return fx && fx->opacity() < 0.7;
  }
  // Buttons are pressed through `click()`, other widgets get a mouse event. A failed assertion
  // leaves this helper but not the calling test.
  void click(const char* id) {
    auto* w = find(id);
    ASSERT_NE(w, nullptr) << id;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
      b->click();
    else
      QTest::mouseClick(w, Qt::LeftButton);
    QTest::qWait(10);
  }
};

TEST(ReviewPanel, ShowsTheStagedState) {
  DesignerView v;
  ASSERT_NE(v.find("erd-review-panel"), nullptr);
  EXPECT_EQ(v.badge(), "0 statements");
  EXPECT_NE(v.find("erd-review-empty"), nullptr);
  EXPECT_TRUE(v.dimmed("erd-apply")) << "nothing to apply";
  v.state->new_table(v.tab(), 0, 0);
  v.sync();
  EXPECT_EQ(v.badge(), "1 statement");
  EXPECT_EQ(v.find("erd-review-empty"), nullptr);
  EXPECT_FALSE(v.dimmed("erd-apply"));
  // users has to be loaded before it can be edited, which happens inside the call here. The new
  // table and the altered one make two statements.
  v.state->add_column(v.tab(), "users");
  v.sync();
  EXPECT_EQ(v.badge(), "2 statements");
  QStringList changes;
  for (auto* l : v.view->findChildren<QLabel*>("erd-change")) changes << l->text();
  EXPECT_TRUE(changes.contains("Alter table users")) << changes.join("|").toStdString();
  EXPECT_TRUE(changes.contains("    add column column")) << changes.join("|").toStdString();
  EXPECT_EQ(v.view->findChildren<QLabel*>("erd-sql").size(), 2);

  // A load in flight dims Apply.
  v.deferred = true;
  v.state->add_column(v.tab(), "orders");
  v.sync();
  EXPECT_TRUE(v.dimmed("erd-apply"));
  v.held[0]();
  v.sync();
  EXPECT_FALSE(v.dimmed("erd-apply"));

  // An error finding shows under Checks and dims Apply; without a catalog there are no checks.
  v.state->stage(v.tab(), "new_table", [](tavix::erd::ErdTab&, ddl::TableDesign& d) {
    d.columns[0].name = "";
    return true;
  });
  v.sync();
  EXPECT_FALSE(v.view->findChildren<QLabel*>("erd-check").isEmpty());
  EXPECT_TRUE(v.dimmed("erd-apply"));
  // The check needs the catalog, so it is taken away for one sync and then put back for the steps
  // that follow.
  auto catalog = v.tab().catalog;
  v.tab().catalog.reset();
  v.sync();
  EXPECT_TRUE(v.view->findChildren<QLabel*>("erd-check").isEmpty());
  v.tab().catalog = catalog;

  // The close button closes the panel.
  v.click("erd-review-x");
  v.sync();
  EXPECT_EQ(v.find("erd-review-panel"), nullptr);
}

TEST(ReviewPanel, ErrorBoxCopyAndDiscard) {
  DesignerView v;
  v.state->new_table(v.tab(), 0, 0);
  v.state->new_table(v.tab(), 0, 0);
  v.sync();
  // The run does not finish by itself: its completion sits in `finish`, which leaves the button in
  // its busy state for the next check.
  v.click("erd-apply");
  ASSERT_EQ(v.finish.size(), 1u);
  v.sync();
  EXPECT_EQ(v.find<QAbstractButton>("erd-apply")->text(), QString::fromUtf8("Applying\xE2\x80\xA6"));
  // The failing index counts from zero, while the message counts from one: index 0 reads
  // "Statement 1". As the first statement failed, the message can say that nothing was changed.
  v.finish[0]({std::nullopt, {0, "Table exists"}});
  v.sync();
  auto* box = v.find<QLabel>("erd-review-error");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Statement 1 failed, nothing was changed: Table exists");

  v.click("erd-copy-sql");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), tavix::erd::designer::copy_text(v.state->statements()));
  ASSERT_FALSE(v.toasts.empty());
  EXPECT_EQ(v.toasts.back(), "SQL copied");

  // Discarding removes the drafts and the error that belonged to them.
  v.click("erd-discard");
  v.sync();
  EXPECT_TRUE(v.state->drafts().empty());
  EXPECT_EQ(v.find("erd-review-error"), nullptr);
  EXPECT_NE(v.find("erd-review-empty"), nullptr) << "the panel stays open, empty";
  // Copying with nothing staged empties the clipboard instead of leaving the earlier SQL there.
  v.click("erd-copy-sql");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

TEST(FkPopover, SegmentsChecksAndADeclinedFix) {
  DesignerView v;
  auto& m = *v.tab().model;
  // The table indices are copied out first, because `link` takes table and column positions:
  // column 1 of orders onto column 0 of users.
  const auto orders = *m.table("orders"), users = *m.table("users");
  // orders.user_id (int) onto users.id: first staged as int unsigned to mismatch.
  v.state->stage(v.tab(), "orders", [](tavix::erd::ErdTab&, ddl::TableDesign&) { return true; });
  v.state->link(v.tab(), orders, 1, users, 0);
  v.sync();
  auto* pop = v.find("erd-fk-pop");
  ASSERT_NE(pop, nullptr);
  for (const char* id : {"erd-fk-x", "erd-fk-cancel", "erd-fk-ok", "erd-fk-idx", "erd-fk-name", "erd-rule-0-RESTRICT",
                         "erd-rule-0-SET NULL", "erd-rule-1-NO ACTION"})
    EXPECT_NE(v.find(id), nullptr) << id;
  // The rule buttons with 0 in their name set the delete rule.
  v.click("erd-rule-0-CASCADE");
  EXPECT_EQ(v.state->pop()->on_delete, "CASCADE");
  EXPECT_FALSE(v.state->pop()->add_index) << "user_id is indexed already";
  v.click("erd-fk-idx");
  EXPECT_TRUE(v.state->pop()->add_index);
  // `setText` does not emit `textEdited`, so the signal is sent by hand to act as typing.
  v.find<QLineEdit>("erd-fk-name")->setText("fk_typed");
  Q_EMIT v.find<QLineEdit>("erd-fk-name")->textEdited("fk_typed");
  EXPECT_EQ(v.state->pop()->name, "fk_typed");

  // A mismatch with its fix: declining it makes "Add relationship" inert.
  v.state->pop()->mismatch = "int unsigned \xE2\x86\x92 int: integer key columns need the same size and sign";
  v.state->pop()->type_fix = "int";
  v.state->pop()->apply_fix = true;
  v.click("erd-fk-idx");  // rebuilds with the mismatch
  ASSERT_NE(v.find("erd-fk-fix"), nullptr);
  v.click("erd-fk-fix");
  EXPECT_FALSE(v.state->pop()->apply_fix);
  EXPECT_TRUE(v.dimmed("erd-fk-ok"));
  // A dimmed button must also do nothing: the popover stays open and no key is staged.
  v.click("erd-fk-ok");
  ASSERT_NE(v.state->pop(), nullptr) << "inert";
  // Accepting the fix again removes the block, and confirming then closes the popover.
  v.click("erd-fk-fix");
  v.click("erd-fk-ok");
  EXPECT_EQ(v.state->pop(), nullptr);
  const auto* d = v.state->draft("orders");
  ASSERT_NE(d, nullptr);
  // Exactly one key shows that the refused click added nothing. The typed name and CASCADE have
  // survived the rebuild of the popover.
  ASSERT_EQ(d->edited.foreign_keys.size(), 1u);
  EXPECT_EQ(d->edited.foreign_keys.back().name, "fk_typed");
  EXPECT_EQ(d->edited.foreign_keys.back().on_delete, "CASCADE");
  v.sync();
  EXPECT_EQ(v.find("erd-fk-pop"), nullptr);
}

}  // namespace
