// The Restore form's local_infile fix against the MariaDB test server: the
// preflight finds the global OFF and offers the fix, the fix button turns
// it ON with its toast, and the preflight that follows no longer blocks.
// The test switches a server global, so its binary takes the globals lock.
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "backup/backup_tab.hpp"
#include "server_fixture.hpp"

namespace {

namespace bk = tavix::backup;
namespace db = tavix_core::backup::db;
namespace preflight = tavix_core::backup::preflight;

class LocalInfileFix : public backup_app_test::ServerTab {
 protected:
  void SetUp() override {
    connect();
    if (!ready()) return;
    before_ = global();
    set_global(false);
    store_profile("c-target", "Target");
  }
  void TearDown() override {
    if (conn_) set_global(before_ == "1");
  }
  std::string global() {
    auto row = tavix_core::block_on(db::one(conn_, "SELECT @@GLOBAL.local_infile"));
    return row.ok() && row->ok() && !(*row)->empty() && (**row)[0] ? *(**row)[0] : std::string();
  }
  void set_global(bool on) {
    auto r = tavix_core::block_on(db::strings(conn_, std::string("SET GLOBAL local_infile = ") + (on ? "ON" : "OFF")));
    ASSERT_TRUE(r.ok() && r->ok());
  }
  static bool offers_fix(const std::optional<preflight::Preflight>& p) {
    return p && std::any_of(p->checks.begin(), p->checks.end(),
                            [](const preflight::Check& c) { return c.fix == preflight::CheckFix::EnableLocalInfile; });
  }

  std::string before_;
};

TEST_F(LocalInfileFix, TheFixButtonTurnsItOnAndThePreflightStopsBlocking) {
  ASSERT_EQ(global(), "0");
  bk::BackupTabView tab(store_, std::nullopt);
  tab.resize(900, 900);
  tab.show();
  QSignalSpy toasts(&tab, &bk::BackupTabView::backup_event);
  bk::BackupView& v = tab.view();
  v.set_tab(bk::BackupTab::Restore);
  tavix_core::backup::dump_info::DumpInfo dump;
  dump.path = home_.path() / "dump";
  dump.schemas.push_back({"tvx_infile_src", {{3, 100, "t"}}, 0, 0, 0, 0});
  dump.complete = true;
  v.restore.dump = dump;
  v.restore.selected_databases = {"tvx_infile_src"};
  v.set_restore_conn("c-target");
  ASSERT_TRUE(QTest::qWaitFor([&] { return offers_fix(v.restore.preflight) && !v.restore.preflight_running; }, 30000))
      << v.restore.preflight_error.value_or("no preflight");

  // The fix button of the blocking check, as the form draws it.
  std::size_t position = 0;
  for (; position < v.restore.preflight->checks.size(); ++position)
    if (v.restore.preflight->checks[position].fix == preflight::CheckFix::EnableLocalInfile) break;
  QWidget* fix = nullptr;
  const QString id = QString("fix-%1").arg(position);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        fix = tab.findChild<QWidget*>(id);
        return fix && fix->isVisible();
      },
      5000))
      << id.toStdString();
  QTest::mouseClick(fix, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.size() == 1; }, 20000));
  EXPECT_EQ(toasts[0][0].toString(), "local_infile is now ON");
  EXPECT_EQ(global(), "1");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return v.restore.preflight && !v.restore.preflight_running && !offers_fix(v.restore.preflight); }, 30000))
      << "the preflight after the fix reads the new state";
  EXPECT_FALSE(v.restore.fixing);
}

}  // namespace
