#include "erd/menu_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "erd/canvas/qt_surface.hpp"
#include "erd/model/current_ui.hpp"
#include "erd/pressable.hpp"
#include "widgets/icons.hpp"

namespace tavix::erd {

namespace {

using Chosen = std::function<void(const MenuAct&, std::optional<std::string>)>;

QLabel* icon_label(std::string_view name, const theme::Hsla& color, int size, QWidget* parent) {
  QImage img(size * 2, size * 2, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(2);
  img.fill(Qt::transparent);
  QPainter p(&img);
  widgets::paint_icon(p, QRectF(0, 0, size, size), name, canvas::qcolor(color));
  p.end();
  auto* l = new QLabel(parent);
  l->setFixedSize(size, size);
  l->setPixmap(QPixmap::fromImage(img));
  return l;
}

/// A filled circle; `ring` draws the reset swatch's border and x.
class Swatch : public Pressable {
 public:
  Swatch(QWidget* parent, std::optional<theme::Hsla> fill, std::function<void()> pressed)
      : Pressable(parent, std::move(pressed)), fill_(fill) {
    setFixedSize(16, 16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& pal = current_ui().palette;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(1, 1, 14, 14);
    if (fill_) {
      p.setBrush(canvas::qcolor(*fill_));
      p.setPen(underMouse() ? QPen(canvas::qcolor(pal.text()), 2) : Qt::NoPen);
      p.drawEllipse(r);
      return;
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(canvas::qcolor(pal.border_strong()), 1));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    widgets::paint_icon(p, QRectF(3, 3, 10, 10), "x", canvas::qcolor(pal.text_dim()));
  }

 private:
  std::optional<theme::Hsla> fill_;
};

}  // namespace

MenuView::MenuView(const Menu& menu, Chosen chosen, QWidget* parent) : QWidget(parent) {
  setObjectName("erd-menu");
  setMinimumWidth(220);
  const auto& pal = current_ui().palette;
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(4, 4, 4, 4);
  col->setSpacing(0);
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    const MenuItem& it = menu.items[i];
    if (it.separator()) {
      auto* line = new QWidget(this);
      line->setFixedHeight(1);
      line->setAttribute(Qt::WA_StyledBackground);
      line->setStyleSheet(QString("background: %1;").arg(canvas::qcolor(pal.border()).name(QColor::HexArgb)));
      col->addSpacing(4);
      col->addWidget(line);
      col->addSpacing(4);
      continue;
    }
    MenuAct act = *it.act;
    if (it.swatches) {
      auto* row = new QWidget(this);
      row->setFixedHeight(28);
      auto* rl = new QHBoxLayout(row);
      rl->setContentsMargins(10, 0, 10, 0);
      rl->setSpacing(6);
      rl->addWidget(icon_label(it.icon, pal.text_dim(), 14, row));
      for (std::size_t k = 0; k < it.swatches->size(); ++k) {
        std::string value = (*it.swatches)[k];
        auto* sw = new Swatch(row, theme::parse_hex(value), [chosen, act, value] { chosen(act, value); });
        sw->setObjectName(QString("erd-sw-%1").arg(i * 100 + k));
        rl->addWidget(sw);
      }
      auto* reset = new Swatch(row, std::nullopt, [chosen, act] { chosen(act, std::nullopt); });
      reset->setObjectName(QString("erd-sw-reset-%1").arg(i));
      rl->addWidget(reset);
      rl->addStretch(1);
      col->addWidget(row);
      continue;
    }
    auto* row = new Pressable(this, [chosen, act] { chosen(act, std::nullopt); });
    row->setObjectName(QString("erd-mi-%1").arg(i));
    row->setFixedHeight(28);
    row->setStyleSheet(QString("#erd-mi-%1 { border-radius: 5px; } #erd-mi-%1:hover { background: %2; }")
                           .arg(i)
                           .arg(canvas::qcolor(pal.bg_hover()).name(QColor::HexArgb)));
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(10, 0, 10, 0);
    rl->setSpacing(8);
    rl->addWidget(icon_label(it.icon, it.danger ? pal.danger() : pal.text_dim(), 14, row));
    auto* label = new QLabel(QString::fromStdString(it.label), row);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(12.5 * 0.75);
    label->setFont(font);
    label->setStyleSheet(QString("color: %1; background: transparent;")
                             .arg(canvas::qcolor(it.danger ? pal.danger() : pal.text()).name(QColor::HexArgb)));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    rl->addWidget(label, 1);
    col->addWidget(row);
  }
  adjustSize();
}

void MenuView::mousePressEvent(QMouseEvent* e) {
  // A press inside the menu never reaches the canvas.
  e->accept();
}

void MenuView::paintEvent(QPaintEvent*) {
  const auto& pal = current_ui().palette;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(canvas::qcolor(pal.border_strong()), 1));
  p.setBrush(canvas::qcolor(pal.bg_elevated()));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace tavix::erd
