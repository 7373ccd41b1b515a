/*
 * Connects a query tab with the join builder in both directions. open_for_tab turns the tab's
 * session, database and statement at the cursor into the builder's options and shows the view. The
 * on_done hook set there later passes the finished SQL to insert_into_tab, which writes it into
 * the editor and can run it.
 */
#include "join_builder/open.hpp"

#include <QPointer>

#include <Qsci/qsciscintilla.h>

#include "join_builder/model/insert.hpp"
#include "join_builder/view.hpp"
#include "query/query_tab_view.hpp"
#include "tavix/session/session.hpp"
#include "tavix/sql/split.hpp"
#include "widgets/code_editor.hpp"

namespace tavix::join_builder {

namespace {

tavix_core::Driver dialect_of(const query::QueryTabView& tab) {
  // A tab without a session is treated as MySQL.
  return tab.session() ? tab.session()->driver() : tavix_core::Driver::Mysql;
}

// Scintilla positions are byte offsets, so they fit the UTF-8 text but not QString indexes.
std::size_t cursor_of(widgets::CodeEditor& editor) {
  return static_cast<std::size_t>(editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONNCARET, 0ul));
}

}  // namespace

void insert_into_tab(query::QueryTabView* tab, const std::string& sql, bool run) {
  if (!tab) return;
  widgets::CodeEditor* editor = tab->editor();
  // Text and cursor are read now, not when the builder opened, so edits made in between count.
  std::string text = editor->text_utf8();
  Insertion ins = join_insertion(text, cursor_of(*editor), sql, dialect_of(*tab));
  auto at = static_cast<long>(ins.at);
  editor->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(at));
  editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, static_cast<unsigned long>(at), ins.text.c_str());
  // SCI_INSERTTEXT does not carry the caret to the end of the new text, so it is moved there,
  // again counted in bytes.
  editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                        static_cast<unsigned long>(at + static_cast<long>(ins.text.size())));
  editor->setFocus();
  if (run) tab->run({ins.body});
}

void open_for_tab(query::QueryTabView* tab) {
  if (!tab) return;
  std::string text = tab->editor()->text_utf8();
  EditorTables tables;
  // Without a statement at the cursor, both tables stay at their defaults.
  if (auto st = tavix_core::sql::statement_at_for(text, cursor_of(*tab->editor()), dialect_of(*tab)))
    tables = tables_in_editor(st->text);
  JoinBuilder::Options options;
  options.session = tab->session();
  options.database = tab->database();
  options.first = tables.first;
  options.second = tables.second;
  QPointer<query::QueryTabView> target(tab);
  options.on_done = std::make_shared<OnDone>([target](const std::string& sql, bool run) {
    if (target) insert_into_tab(target, sql, run);
  });
  Opened opened = open_builder(std::move(options), nullptr);
  opened.view->hide();
  Q_EMIT tab->tab_event(app::tab_event::ShowModal{app::Modal::hosted(opened.view, opened.view, 1120)});
}

}  // namespace tavix::join_builder
