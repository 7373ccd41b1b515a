// The application style's icons against Fusion's own.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <memory>

#include "theme/check_style.hpp"

namespace tavix::theme {
namespace {

QImage image_of(const QIcon& icon, int side) { return icon.pixmap(side, side).toImage(); }

// The extension icons are read on first use; they must still be Fusion's,
// at every size and for a widget that is gone by then.
TEST(CheckStyle, ExtensionIconsAreFusionsWhenFirstUsed) {
  std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  CheckStyle style(QStyleFactory::create("Fusion"));
  for (QStyle::StandardPixmap which :
       {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
    SCOPED_TRACE(which);
    auto owner = std::make_unique<QWidget>();
    QIcon ours = style.standardIcon(which, nullptr, owner.get());
    owner.reset();
    QIcon theirs = fusion->standardIcon(which);
    ASSERT_FALSE(theirs.isNull());
    EXPECT_FALSE(ours.isNull());
    EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
    for (int side : {16, 32}) {
      EXPECT_EQ(ours.actualSize(QSize(side, side)), theirs.actualSize(QSize(side, side)));
      EXPECT_EQ(image_of(ours, side), image_of(theirs, side));
    }
  }
}

TEST(CheckStyle, OtherIconsAreFusionsAtOnce) {
  std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  CheckStyle style(QStyleFactory::create("Fusion"));
  QIcon ours = style.standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, nullptr);
  EXPECT_EQ(image_of(ours, 16), image_of(fusion->standardIcon(QStyle::SP_TitleBarCloseButton), 16));
}

}  // namespace
}  // namespace tavix::theme
