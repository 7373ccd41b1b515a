#pragma once
// The join builder's view: the table list and columns on the left, the
// diagram of the active step's kind, the gallery of kinds and the SQL
// preview on the right. It draws a JoinBuilder and rebuilds only its
// regions on each change; the limit input and the preview stay.

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "join_builder/model/join_builder.hpp"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tavix::widgets {
class CodeEditor;
}

namespace tavix::join_builder {

/// The preview's next text when the built SQL differs from the one last
/// shown: the SQL, or "-- Pick the tables to join" when it went empty.
std::optional<std::string> preview_update(const std::string& shown, const std::string& built);

/// The count row for the active pair's cache state.
struct CountDisplay {
  bool button = false;
  bool dimmed = false;
  bool spinner = false;
  std::string text;
  bool error = false;
  std::optional<Count::Done> numbers;
};
/// `key` none: the pair cannot be counted. Names are full ("public.orders").
CountDisplay count_display(const std::optional<std::string>& key, const std::map<std::string, Count>& counts,
                           const std::string& a, const std::string& b);
/// The part after the last ".".
std::string short_name(const std::string& table);

class JoinBuilderView : public QWidget {
  Q_OBJECT
 public:
  /// The view of a builder; sets the builder's host (redraw, focus,
  /// dispatch, defer) to this view.
  explicit JoinBuilderView(std::shared_ptr<JoinBuilder> builder, QWidget* parent = nullptr);

  const std::shared_ptr<JoinBuilder>& builder() const { return builder_; }
  widgets::CodeEditor* preview() const { return preview_; }
  QLineEdit* limit_input() const { return limit_; }
  /// Brings the regions up to date (also called on the next turn after a change).
  void sync();
  /// The whole height where the window has room for it.
  QSize sizeHint() const override;

  static constexpr int kHeight = 720;
  /// Below this the body between header and footer scrolls.
  static constexpr int kBodyMinimum = 600;

 private:
  void schedule();
  QWidget* build_tables(QWidget* parent);
  QWidget* build_step(std::size_t i, QWidget* parent);
  QWidget* build_columns(QWidget* parent);
  QWidget* build_hero(QWidget* parent);
  QWidget* build_gallery(QWidget* parent);
  QWidget* build_sql_header(QWidget* parent);
  void copy();

  std::shared_ptr<JoinBuilder> builder_;
  std::string shown_sql_;
  bool pending_ = false;
  QLabel* subtitle_;
  QScrollArea* left_;
  QVBoxLayout* right_;
  QWidget* right_top_ = nullptr;
  widgets::CodeEditor* preview_;
  QLineEdit* limit_;
  QWidget* copy_;
  QWidget* insert_;
  QWidget* run_;
};

/// The builder's modal view for a database, 1120 px wide (`Modal::View`).
struct Opened {
  std::shared_ptr<JoinBuilder> builder;
  JoinBuilderView* view = nullptr;
};
Opened open_builder(JoinBuilder::Options options, QWidget* parent);

}  // namespace tavix::join_builder
