// The dump dialog's widget offscreen: the start rule through Save… and
// Enter, and what the option rows show.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "../export_dialog/fixtures.hpp"
#include "dump_dialog/dump_dialog.hpp"
#include "keys/dispatch.hpp"
#include "widgets/checkbox.hpp"
#include "widgets/save_file.hpp"
#include "widgets/ticks.hpp"

namespace tavix::dump_dialog {
namespace {

// Drives the view with mouse clicks and key actions, over a session stub that supplies just the
// engine. prompt_ is never given an answer, so each prompt counts as cancelled and no dump runs;
// prompt_.asked shows whether a start got as far as the prompt. Each test holds its view in a
// local, which is destroyed before the fixture's prompt_ and ticks_.
class DumpView : public testing::Test {
 protected:
  void SetUp() override { widgets::set_save_prompt(&prompt_); }
  void TearDown() override { widgets::set_save_prompt(nullptr); }
  std::unique_ptr<DumpDialogView> open(std::optional<std::string> table) {
    auto v = std::make_unique<DumpDialogView>(DumpDialog("shop", std::move(table)),
                                              export_fixtures::engine_only(tavix_core::Driver::Postgres), ticks_);
    v->show();
    return v;
  }
  // Finds a row by object name and gives null when no CheckRow has it; the tests use the result
  // unchecked.
  static widgets::CheckRow* row(QWidget* v, const char* id) { return v->findChild<widgets::CheckRow*>(id); }

  widgets::ScriptedSavePrompt prompt_;
  widgets::ManualTicks ticks_;
};

TEST_F(DumpView, NothingStartsWithStructureAndDataOff) {
  auto v = open(std::nullopt);
  QTest::mouseClick(row(v.get(), "dump-structure"), Qt::LeftButton);
  QTest::mouseClick(row(v.get(), "dump-data"), Qt::LeftButton);
  EXPECT_FALSE(v->model().structure);
  EXPECT_FALSE(v->model().data);
  auto* save = v->findChild<QAbstractButton*>("dump-save");
  ASSERT_TRUE(save);
  EXPECT_NE(save->graphicsEffect(), nullptr) << "drawn at half opacity";
  // The button and the ExportConfirm action are two ways to start, and the rule has to stop both.
  save->click();
  keys::dispatcher().dispatch(keys::Action::ExportConfirm, v.get());
  // Lets the event loop run, so a prompt opened late would still be recorded before the check.
  QTest::qWait(20);
  EXPECT_TRUE(prompt_.asked.empty());

  // Data alone is enough to start again; Structure stays off.
  QTest::mouseClick(row(v.get(), "dump-data"), Qt::LeftButton);
  keys::dispatcher().dispatch(keys::Action::ExportConfirm, v.get());
  QTest::qWait(20);
  ASSERT_EQ(prompt_.asked.size(), 1u) << "Enter acts as Save…";
  EXPECT_EQ(prompt_.asked[0].name.rfind("shop-", 0), 0u);
  EXPECT_FALSE(v->model().job) << "a cancelled prompt starts nothing";
}

TEST_F(DumpView, ReplaceExistingRowFollowsStructure) {
  auto v = open(std::string("orders"));
  EXPECT_TRUE(row(v.get(), "dump-drop")->box()->checked());
  QTest::mouseClick(row(v.get(), "dump-structure"), Qt::LeftButton);
  auto* drop = row(v.get(), "dump-drop");
  EXPECT_FALSE(drop->box()->checked());
  EXPECT_FALSE(drop->enabled_row());
  QTest::mouseClick(drop, Qt::LeftButton);
  // Had the click counted, the stored value would now be false and the tick could not come back
  // below when Structure is turned on again.
  EXPECT_TRUE(v->model().drop) << "a disabled row ignores clicks";
  QTest::mouseClick(row(v.get(), "dump-structure"), Qt::LeftButton);
  EXPECT_TRUE(row(v.get(), "dump-drop")->box()->checked());
}

}  // namespace
}  // namespace tavix::dump_dialog
