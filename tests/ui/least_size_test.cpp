// Least sizes that follow what a widget needs: an explicit least where the
// widget needs less, the widget's own need where that is more, also after a
// text or a font changes it.
#include <QVBoxLayout>

#include "ui/least_size.h"

namespace vaspen::test {
namespace {

void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

TEST(LeastSize, AHeightFollowsWhatTheLayoutNeedsAboveTheLeastGiven) {
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* label = new QLabel(QStringLiteral("one line"));
    layout->addWidget(label);
    ui::keep_least_height(panel, 100);
    panel.show();
    settle();
    ASSERT_LT(layout->totalMinimumSize().height(), 100);
    EXPECT_EQ(panel.minimumHeight(), 100);

    label->setText(QStringList(12, QStringLiteral("a line")).join(u'\n'));
    settle();
    ASSERT_GT(layout->totalMinimumSize().height(), 100);
    EXPECT_EQ(panel.minimumHeight(), layout->totalMinimumSize().height());
    EXPECT_GE(label->height(), label->minimumSizeHint().height());

    label->setText(QStringLiteral("one line"));
    settle();
    EXPECT_EQ(panel.minimumHeight(), 100);
}

TEST(LeastSize, AWidthFollowsWhatAWidgetNeedsAfterItsFontGrows) {
    QPushButton button(QStringLiteral("OK"));
    ui::keep_least_width(button, 90);
    button.show();
    settle();
    ASSERT_LT(button.minimumSizeHint().width(), 90);
    EXPECT_EQ(button.minimumWidth(), 90);

    QFont large = button.font();
    large.setPointSize(large.pointSize() * 8);
    button.setFont(large);
    settle();
    ASSERT_GT(button.minimumSizeHint().width(), 90);
    EXPECT_EQ(button.minimumWidth(), button.minimumSizeHint().width());
}

}  // namespace
}  // namespace vaspen::test
