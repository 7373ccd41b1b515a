#pragma once
// A saved query dragged in the library: its payload as a MIME type of its
// own, and the ghost drawn under the pointer.

#include <QMimeData>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace tavix::saved {

inline constexpr const char* kDragSavedMime = "application/x-tavix-saved-query";

/// The payload: the saved query's id (drop targets use it) and name.
struct DragSaved {
  std::string id;
  std::string name;
  friend bool operator==(const DragSaved&, const DragSaved&) = default;
};

std::unique_ptr<QMimeData> to_mime(const DragSaved& drag);
/// The payload of a drop, none when it carries no saved query.
std::optional<DragSaved> from_mime(const QMimeData* mime);

/// The ghost: a 26 px row with a code-file icon and the name.
class DragPreview : public QWidget {
  Q_OBJECT
 public:
  explicit DragPreview(QString name, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
};

/// The ghost of `name` grabbed as the drag pixmap.
QPixmap drag_pixmap(const std::string& name);

}  // namespace tavix::saved
