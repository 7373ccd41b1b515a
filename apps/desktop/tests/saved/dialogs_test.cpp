// The Save Query dialog, the prompt and the delete-folder dialog offscreen,
// the ToggleLibrary deferral, check rows and the drag payload.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <fstream>

#include <gtest/gtest.h>

#include "keys/dispatch.hpp"
#include "query/query_tab_view.hpp"
#include "saved/actions.hpp"
#include "saved/check_row.hpp"
#include "saved/drag.hpp"
#include "saved/library_side.hpp"
#include "saved/links.hpp"
#include "saved/save_dialog.hpp"
#include "saved/saved.hpp"
#include "saved/small_dialogs.hpp"
#include "tavix/saved/saved_store.hpp"
#include "test_support.hpp"
#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/toast.hpp"

namespace {

namespace core = tavix_core::saved;
namespace fs = std::filesystem;
using tavix::saved::SaveDialog;
using tavix::saved::SaveRequest;

// Drives the saved-query dialogs with simulated keys and clicks, then checks the store on disk,
// the widgets and the toast. Window bundles a store in a temporary folder, the glue built on it
// and a shown parent widget, and its members are declared so that the parent and its dialogs go
// first on destruction. Widgets are looked up by object name. Work that is put off until the event
// loop runs needs processEvents() before it can be checked, and dialogs are held in QPointer
// because closing may delete them.
struct Window {
  tavix_test::TempDir tmp;
  std::shared_ptr<core::SavedStore> store = core::SavedStore::open_at(tmp.path() / "lib" / "saved_queries.json");
  tavix::saved::Saved saved{tavix::saved::SavedEnv{store}};
  QWidget window;
  Window() {
    window.resize(900, 700);
    window.show();
  }
  SaveDialog* open(std::string sql = "SELECT 1") {
    SaveRequest r;
    r.sql = std::move(sql);
    r.connection_id = "p1";
    r.connection_name = "Local";
    r.title = "Query 1";
    return tavix::saved::open_save(saved.links, std::move(r), &window);
  }
  template <class W = QWidget>
  W* find(QWidget* in, const char* id) {
    // A wrong W fails just like a missing id, since findChild matches on type too. The check can't
    // be an ASSERT, which needs a function returning void.
    auto* w = in->findChild<W*>(id);
    EXPECT_TRUE(w) << id;
    return w;
  }
  // Empty when no toast is up, so tests can also check that nothing was announced.
  QString toast() {
    auto* t = tavix::widgets::current_toast(&window);
    return t ? t->text() : QString();
  }
};

TEST(SavedDialogView, EnterInEachInputCommitsOnce) {
  for (const char* input : {"sd-name", "sd-folder", "sd-description", "sd-tags"}) {
    for (auto modifier : {Qt::NoModifier, Qt::ControlModifier}) {
      SCOPED_TRACE(std::string(input) + (modifier == Qt::NoModifier ? "" : " with Ctrl"));
      // A new store for each of the eight cases, so the count below belongs to a single key press.
      Window w;
      QPointer<SaveDialog> dialog = w.open("SELECT * FROM orders");
      auto* name = w.find<QLineEdit>(dialog, "sd-name");
      name->setText("Orders");
      // QLineEdit passes Return on to its dialog after emitting returnPressed, so one press could
      // reach both the input's handler and a default button. A single stored query rules out a
      // double commit.
      QTest::keyClick(w.find<QLineEdit>(dialog, input), Qt::Key_Return, modifier);
      QApplication::processEvents();
      EXPECT_EQ(w.store->list().size(), 1U);
      EXPECT_TRUE(!dialog || !dialog->isVisible());
      EXPECT_EQ(w.toast(), QString::fromUtf8("Saved “Orders”"));
    }
  }
}

TEST(SavedDialogView, CancelStoresNothing) {
  Window w;
  QPointer<SaveDialog> dialog = w.open();
  EXPECT_EQ(dialog->windowTitle(), "Save Query");
  EXPECT_EQ(dialog->width(), 560);
  EXPECT_TRUE(dialog->isModal());
  QTest::mouseClick(w.find(dialog, "sd-cancel"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(w.store->list().empty());
  EXPECT_TRUE(!dialog || !dialog->isVisible());
}

TEST(SavedDialogView, AFailedWriteShowsTheErrorAndStaysOpen) {
  Window w;
  const fs::path folder = w.store->path().parent_path();
  fs::remove_all(folder);
  // A plain file now sits where the store's folder was, so the write fails whatever the user's
  // permissions. The temporary stream closes at the end of the statement, before the save is
  // tried.
  std::ofstream(folder) << "not a folder";
  QPointer<SaveDialog> dialog = w.open();
  QTest::mouseClick(w.find(dialog, "sd-save"), Qt::LeftButton);
  QApplication::processEvents();
  // Fatal, because the lines below use the dialog that has to survive the failed save.
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  auto* error = w.find<QLabel>(dialog, "sd-error");
  EXPECT_FALSE(error->isHidden());
  EXPECT_TRUE(error->text().startsWith("Couldn't save ")) << error->text().toStdString();
  EXPECT_EQ(error->palette().color(QPalette::WindowText),
            tavix::widgets::Paint(tavix::theme::PaletteEntry::Danger).resolve(tavix::widgets::palette_now()));
  EXPECT_TRUE(w.toast().isEmpty());

  // With the file gone the same dialog can be used to try again. The count of 1 also shows that
  // the failed attempt left no entry behind.
  fs::remove(folder);
  QTest::keyClick(w.find<QLineEdit>(dialog, "sd-tags"), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(w.store->list().size(), 1U);
  EXPECT_TRUE(!dialog || !dialog->isVisible());
}

TEST(SavedDialogView, ChecksScopeAndFolderMenu) {
  Window w;
  // Creating the nested path also creates its parent, which is why the menu further down lists
  // both.
  ASSERT_TRUE(w.store->create_folder("Reports/2024").ok());
  SaveRequest r;
  r.sql = "SELECT :a";
  r.connection_id = "p1";
  r.connection_name = "Local";
  r.database = "shop";
  r.title = "Query 1";
  QPointer<SaveDialog> dialog = tavix::saved::open_save(w.saved.links, std::move(r), &w.window);
  EXPECT_EQ(w.find<QLabel>(dialog, "sd-params")->text(), "Asks for :a each time it runs.");
  // The button for saving as new belongs to updates; this request has no tab linked to a saved
  // query.
  EXPECT_EQ(dialog->findChild<QWidget*>("sd-new"), nullptr);
  auto* db = w.find<tavix::saved::CheckRowView>(dialog, "sd-db");
  // The database scope starts off even though the request names a database; it takes the click for
  // the query to be stored with "shop".
  EXPECT_FALSE(db->checked());
  QTest::mouseClick(db, Qt::LeftButton);
  EXPECT_TRUE(db->checked());
  QTest::mouseClick(w.find(dialog, "sd-conn"), Qt::LeftButton);
  EXPECT_TRUE(dialog->form().scope_connection);

  dialog->open_folders();
  auto* menu = w.find<QMenu>(dialog, "sd-folder-menu");
  QStringList labels;
  for (auto* a : menu->actions()) labels << a->text();
  // Each level below the top is indented by three spaces, but choosing an entry fills in its full
  // path, not the label.
  EXPECT_EQ(labels, (QStringList{"Top level", "Reports", "   2024"}));
  menu->actions()[2]->trigger();
  EXPECT_EQ(w.find<QLineEdit>(dialog, "sd-folder")->text(), "Reports/2024");
  menu->close();

  // The name was left as the dialog filled it, so the toast shows that it came from the SQL and
  // not from the title "Query 1". The store is read without running events, so the save has to
  // finish within the key press.
  QTest::keyClick(w.find<QLineEdit>(dialog, "sd-name"), Qt::Key_Return);
  auto all = w.store->list();
  ASSERT_EQ(all.size(), 1U);
  EXPECT_EQ(all[0].database, "shop");
  EXPECT_EQ(all[0].connection_id, "p1");
  EXPECT_EQ(all[0].folder, "Reports/2024");
  EXPECT_EQ(w.toast(), QString::fromUtf8("Saved “SELECT :a” in Reports/2024"));
}

TEST(SavedDialogView, FromATabBlankEditorAndRetitle) {
  Window w;
  tavix::query::QueryTabInit init;
  init.title = "Query 4";
  auto* tab = new tavix::query::QueryTabView(std::move(init), &w.window);
  // The link between tab and saved query is kept under this id, which is looked up again after the
  // save.
  tab->set_entity_id(4242);
  tavix::saved::save_dialog(w.saved, &w.window, tab);
  // Events run before the check for a missing dialog; since opening is deferred, checking earlier
  // would prove nothing.
  QApplication::processEvents();
  EXPECT_EQ(w.toast(), "Nothing to save: the editor is empty.");
  EXPECT_EQ(w.window.findChild<SaveDialog*>(), nullptr);

  tab->editor()->set_text_utf8("SELECT 42");
  EXPECT_TRUE(tab->modified());
  tavix::saved::save_dialog(w.saved, &w.window, tab);
  EXPECT_EQ(w.window.findChild<SaveDialog*>(), nullptr);  // deferred
  QApplication::processEvents();
  auto* dialog = w.window.findChild<SaveDialog*>();
  ASSERT_TRUE(dialog);
  w.find<QLineEdit>(dialog, "sd-name")->setText("Answer");
  QTest::keyClick(w.find<QLineEdit>(dialog, "sd-name"), Qt::Key_Return);
  EXPECT_EQ(tab->title(), "Answer");
  // Saving renames the tab and clears its modified mark, and the link makes the next save an
  // update.
  EXPECT_FALSE(tab->modified());
  auto linked = w.saved.links.saved_id_for(4242);
  ASSERT_TRUE(linked);
  EXPECT_EQ(w.store->get(*linked)->sql, "SELECT 42");
  QApplication::processEvents();

  // The next save from the tab updates.
  tavix::saved::save_dialog(w.saved, &w.window, tab);
  QApplication::processEvents();
  QPointer<SaveDialog> update;
  // The dialog from the first save may still be a child of the window, so the visible one is
  // picked.
  for (auto* d : w.window.findChildren<SaveDialog*>())
    if (d->isVisible()) update = d;
  ASSERT_TRUE(update);
  EXPECT_EQ(update->windowTitle(), "Update Saved Query");
  EXPECT_EQ(w.find<QLineEdit>(update, "sd-name")->text(), "Answer");
  ASSERT_TRUE(update->findChild<QWidget*>("sd-new"));
  update->reject();
}

TEST(SavedActions, ToggleLibraryRunsAfterTheEvent) {
  // Declared before the store and history opened inside it, so the folder outlives them.
  tavix_test::TempHome home;
  tavix::saved::Saved saved{tavix::saved::SavedEnv{core::SavedStore::open_at(home.path() / "saved_queries.json"),
                                                   tavix_core::history::History::open(home.path() / "history.jsonl")}};
  QWidget window;
  tavix::query::QueryTabInit init;
  auto* tab = new tavix::query::QueryTabView(std::move(init), &window);
  tab->set_entity_id(77);
  tavix::saved::attach(saved, tab);
  // The tabs whose library the toggle showed.
  auto toggled = [&] {
    std::vector<std::uint64_t> ids;
    if (saved.library.prefs.current().open)
      if (auto* side = tab->findChild<tavix::saved::library::LibrarySide*>(); side && side->panel())
        ids.push_back(side->ref->id());
    return ids;
  };
  // The action counts as handled at once, yet the panel must not appear until the event loop runs
  // again.
  EXPECT_TRUE(tavix::keys::dispatcher().dispatch(tavix::keys::Action::ToggleLibrary, tab->editor()));
  EXPECT_TRUE(toggled().empty());
  QApplication::processEvents();
  EXPECT_EQ(toggled(), std::vector<std::uint64_t>{77});
}

TEST(SavedTextPromptView, RefusalsStayInThePrompt) {
  QWidget window;
  window.show();
  std::vector<std::string> got;
  QPointer<QDialog> dialog = tavix::saved::text_prompt(
      &window, "New Folder", "Folder name", "", "Create", [&](const std::string& text, QWidget*) {
        got.push_back(text);
        // A returned message refuses the text and keeps the prompt open; nullopt accepts it and
        // lets it close.
        return text == "bad" ? std::optional<std::string>("Folder name is empty.") : std::nullopt;
      });
  auto* input = dialog->findChild<QLineEdit*>("tp-input");
  auto* error = dialog->findChild<QLabel*>("tp-error");
  ASSERT_TRUE(input && error);
  EXPECT_EQ(dialog->width(), 440);
  // Blank input is refused by the prompt itself: the list of calls at the end holds only "bad" and
  // "good". It also shows that " bad " was trimmed before being passed on.
  input->setText("   ");
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_EQ(error->text(), "Enter a name.");
  input->setText(" bad ");
  QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(error->text(), "Folder name is empty.");
  EXPECT_TRUE(dialog->isVisible());
  input->setText("good");
  QTest::mouseClick(dialog->findChild<QWidget*>("tp-ok"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(got, (std::vector<std::string>{"bad", "good"}));
  EXPECT_TRUE(!dialog || !dialog->isVisible());
}

TEST(SavedDeleteFolderView, AsksOnlyWhenQueriesAreInside) {
  Window w;
  ASSERT_TRUE(w.store->create_folder("Empty").ok());
  // Storing a query in a nested folder creates the folders on its path, as the folder list below
  // confirms.
  ASSERT_TRUE(w.store->upsert(core::SavedQuery::create("Q", "SELECT 1", "Reports/2024")).ok());
  QWidget panel;
  // An empty folder is deleted straight away, and the null return means no dialog was opened.
  EXPECT_EQ(tavix::saved::delete_folder(&w.window, w.store, "Empty", &panel), nullptr);
  EXPECT_EQ(w.store->folders(), (std::vector<std::string>{"Reports", "Reports/2024"}));

  QPointer<QDialog> dialog = tavix::saved::delete_folder(&w.window, w.store, "Reports/2024", &panel);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), "Delete folder");
  EXPECT_EQ(dialog->width(), 460);
  EXPECT_EQ(w.find<QLabel>(dialog, "df-message")->text(),
            QString::fromUtf8("“Reports/2024” holds 1 saved query. What should happen to them?"));
  auto* keep = w.find<QAbstractButton>(dialog, "df-keep");
  // Keeping the queries moves them one level up, here from "Reports/2024" to "Reports".
  EXPECT_EQ(keep->text(), "Move to Reports");
  QTest::mouseClick(keep, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(!dialog || !dialog->isVisible());
  EXPECT_EQ(w.store->list()[0].folder, "Reports");

  // The query moved above now sits in "Reports", so this folder asks as well. It has no parent,
  // hence the top level in the button text.
  QPointer<QDialog> all = tavix::saved::delete_folder(&w.window, w.store, "Reports", &panel);
  ASSERT_TRUE(all);
  EXPECT_EQ(w.find<QAbstractButton>(all, "df-keep")->text(), "Move to the top level");
  QTest::mouseClick(w.find(all, "df-all"), Qt::LeftButton);
  EXPECT_TRUE(w.store->list().empty());
}

TEST(SavedCheckRow, DrawsTheBox) {
  const auto& palette = tavix::widgets::palette_now();
  const QColor accent = tavix::widgets::Paint(tavix::theme::PaletteEntry::Accent).resolve(palette);
  const QColor strong = tavix::widgets::Paint(tavix::theme::PaletteEntry::BorderStrong).resolve(palette);
  // Up to 39 steps of difference per channel are accepted, so slightly blended pixels still match.
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
  };
  for (bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "checked" : "unchecked");
    auto* row = tavix::saved::check_row("row", "Open on database `shop`", checked, false);
    row->resize(240, 26);
    QImage image(240, 26, QImage::Format_ARGB32);
    image.fill(Qt::black);
    // Leaving out DrawWindowBackground keeps black wherever the row paints nothing, which is how
    // the empty inside of an unchecked box is recognised.
    row->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(row->height(), 26);
    EXPECT_EQ(near(image.pixelColor(2, 17), accent), checked);
    EXPECT_EQ(image.pixelColor(2, 17) == QColor(Qt::black), !checked);
    // This pixel is painted in both states: accent when checked, the strong border colour when
    // not.
    EXPECT_TRUE(near(image.pixelColor(8, 5), checked ? accent : strong));
    delete row;
  }
}

TEST(SavedDrag, TravelsAsItsOwnType) {
  auto mime = tavix::saved::to_mime({"id-1", "Revenue “2024”"});
  EXPECT_TRUE(mime->hasFormat(tavix::saved::kDragSavedMime));
  EXPECT_EQ(tavix::saved::from_mime(mime.get()), (tavix::saved::DragSaved{"id-1", "Revenue “2024”"}));
  QMimeData text;
  text.setText("id-1");
  // Plain text that happens to equal an id must not be taken for a dragged query.
  EXPECT_EQ(tavix::saved::from_mime(&text), std::nullopt);
  const QPixmap ghost = tavix::saved::drag_pixmap("Revenue");
  // Pixmap sizes are in device pixels; dividing by the ratio gives 26 logical pixels on any screen
  // scale.
  EXPECT_EQ(ghost.height() / ghost.devicePixelRatio(), 26);
  EXPECT_GT(ghost.width(), 60);
}

}  // namespace
