// The dialogs of the workspace: showing one modal at a time, OK and Cancel.

#include "about/about.hpp"
#include "query/query_tab_view.hpp"
#include "tavix/json/reindent.hpp"
#include "widgets/code_editor.hpp"
#include "workspace/modal_layer.hpp"
#include "workspace/modal_rules.hpp"
#include "workspace/workspace.hpp"

namespace tavix::app {

using Kind = Modal::Kind;

namespace {

// The input starts hidden as a child of the workspace, so it does not flash up there before the
// modal layer moves it into the dialog and shows it.
QLineEdit* modal_input(QWidget* parent, const QString& text, const QString& placeholder) {
  auto* input = new QLineEdit(parent);
  input->setText(text);
  input->setPlaceholderText(placeholder);
  input->hide();
  return input;
}

}  // namespace

bool Workspace::has_tab(TabId id) const {
  for (const Conn& conn : conns)
    for (const Tab& tab : conn.tabs)
      if (tab.view.id == id) return true;
  return false;
}

// Creates the inputs a kind needs, stores the modal, and only then has the layer build the box
// around them. Focus comes last, since the box must exist and be shown by then.
void Workspace::show_modal(Modal m) {
  // The previous modal goes without its OK.
  if (modal_layer_) modal_layer_->dismiss();
  modal.reset();
  ActiveModal active{std::move(m), {}, {}};
  QWidget* focus = nullptr;
  switch (active.modal.kind) {
    case Kind::Params:
      for (const Param& p : active.modal.params) {
        active.inputs.emplace_back(modal_input(this, QString::fromStdString(p.value), "value"));
        active.raw.push_back(p.raw);
      }
      if (!active.inputs.empty()) focus = active.inputs[0];
      break;
    case Kind::Text: {
      // Only the displayed copy is reindented; the modal keeps its text as given.
      std::string shown = active.modal.json ? tavix_core::json::reindent(active.modal.text) : active.modal.text;
      made_editor(text_viewer, "sql", "text-viewer")->set_text_utf8(shown);
      text_viewer->setReadOnly(true);
      break;
    }
    case Kind::RunBench: {
      auto* table = modal_input(
          this, QString::fromStdString(bench_default_table(active_conn() ? active_conn()->objects : std::nullopt)),
          "db.table");
      auto* rows = modal_input(this, "1000000", QString());
      // Fields left from an earlier benchmark dialog are deleted before the new pair replaces
      // them, so there is one form at most.
      if (bench_form) {
        delete bench_form->first.data();
        delete bench_form->second.data();
      }
      bench_form.emplace(table, rows);
      focus = table;
      break;
    }
    case Kind::Rename: {
      QString title;
      for (const Conn& conn : conns)
        for (const Tab& tab : conn.tabs)
          if (auto* q = tab.view.as<query::QueryTabView>(); q && tab.view.id == active.modal.tab)
            title = QString::fromStdString(q->title());
      active.inputs.emplace_back(modal_input(this, title, QString()));
      focus = active.inputs[0];
      break;
    }
    case Kind::View:
      focus = qobject_cast<QWidget*>(active.modal.focus ? active.modal.focus.data() : active.modal.view.data());
      break;
    default:
      break;
  }
  modal = std::move(active);
  // The settings page is rendered only for its own kind; from present() on it belongs to the box.
  ModalParts parts{text_viewer, bench_form ? bench_form->first.data() : nullptr,
                   bench_form ? bench_form->second.data() : nullptr,
                   modal->modal.kind == Kind::Settings ? render_settings(this) : nullptr};
  modal_layer_->present(*modal, parts);
  if (!focus) {
    // The box takes the keys so that Enter and Escape reach it.
    modal_layer_->box()->setFocusPolicy(Qt::StrongFocus);
    focus = modal_layer_->box();
  }
  focus->setFocus();
  notify();
}

// Cancels without running any action. The benchmark fields are deleted here and the form is reset,
// so that a later dialog does not pick it up; other inputs are children of the box and go with it.
void Workspace::close_modal() {
  modal.reset();
  if (bench_form) {
    delete bench_form->first.data();
    delete bench_form->second.data();
    bench_form.reset();
  }
  modal_layer_->dismiss();
  refocus();
  notify();
}

// Flips both copies of the flag, the one in raw that the buttons and confirm_modal() read and the
// one in the parameter itself, so they stay in step. An index past the end changes nothing.
void Workspace::toggle_raw(std::size_t index) {
  if (!modal) return;
  if (index < modal->raw.size()) modal->raw[index] = !modal->raw[index];
  if (index < modal->modal.params.size()) modal->modal.params[index].raw = !modal->modal.params[index].raw;
  modal_layer_->show_raw(modal->raw);
  notify();
}

// Takes the modal out, drops its box, and then acts by kind. Kinds without an action simply close;
// a hosted view is left open.
void Workspace::confirm_modal() {
  if (!modal) return;
  if (modal->modal.kind == Kind::View) return;
  // The slot is empty while the action runs, so that the action may show a new modal.
  ActiveModal active = std::move(*modal);
  modal.reset();
  // The inputs are still readable below, because dismiss() only schedules the deletion of the box.
  modal_layer_->dismiss();
  // A tab that was closed behind its dialog gets no action.
  bool owner_gone = active.modal.owner && !has_tab(*active.modal.owner);
  switch (active.modal.kind) {
    case Kind::Confirm:
      if (!owner_gone && active.modal.on_ok) (*active.modal.on_ok)();
      break;
    case Kind::Params: {
      std::vector<std::string> values;
      // A vanished input contributes an empty string rather than being skipped, which keeps
      // values, flags and parameters aligned by index.
      for (const auto& input : active.inputs) values.push_back(input ? input->text().toStdString() : std::string());
      if (!owner_gone && active.modal.on_run)
        (*active.modal.on_run)(edited_params(active.modal.params, values, active.raw));
      break;
    }
    case Kind::RunBench:
      if (bench_form) {
        auto form = std::move(*bench_form);
        // The slot is emptied before start_bench() runs, so a benchmark dialog opened from there
        // would not have its fields deleted here. This path returns without refocus().
        bench_form.reset();
        std::string table = form.first ? form.first->text().toStdString() : std::string();
        std::uint64_t rows = bench_rows(form.second ? form.second->text().toStdString() : std::string());
        delete form.first.data();
        delete form.second.data();
        start_bench(std::move(table), rows);
        notify();
        return;
      }
      break;
    case Kind::Rename:
      if (!active.inputs.empty() && active.inputs[0]) {
        if (auto name = rename_text(active.inputs[0]->text().toStdString())) {
          for (const Conn& conn : conns)
            for (const Tab& tab : conn.tabs)
              if (auto* q = tab.view.as<query::QueryTabView>(); q && tab.view.id == active.modal.tab) {
                q->set_title(*name);
                q->update();
              }
        }
      }
      break;
    default:
      break;
  }
  // Deleting a child detaches it from its parent, so the pending deletion of the box does not
  // touch these inputs again.
  for (auto& input : active.inputs) delete input.data();
  // Only when the action showed no new modal.
  if (!modal) refocus();
  notify();
}

void Workspace::show_about() {
  // Created hidden under the workspace; present() moves it into the box and shows it, and it is
  // deleted along with that box.
  auto* view = new about::About(this, {}, services_);
  view->hide();
  show_modal(Modal::hosted(view, view, 340));
}

}  // namespace tavix::app
