/*
 * Checks when a label takes the size of its text and when it leaves its size alone. Expected sizes
 * are computed from the metrics of the label's own font, so they hold whichever font the machine
 * provides.
 */
#include "platform/forms/TLabel.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace quillbeck {
namespace {

// Reads the font at the time of the call, so call it after any font change.
QSize textSize(const TLabel& label, const QString& text) {
    const QFontMetrics metrics(label.font());
    return {metrics.horizontalAdvance(text), metrics.height()};
}

TEST(TLabelTest, SizesItselfToItsCaptionKeepingItsLeftEdge) {
    QWidget parent;
    // The parent deletes the label, as Qt parents do, so no test deletes one.
    auto* label = new TLabel(&parent);
    label->move(336, 384);
    label->setCaption("Label1");
    const QSize wide = label->size();
    EXPECT_EQ(wide, textSize(*label, "Label1"));

    label->setCaption("32");
    EXPECT_EQ(label->size(), textSize(*label, "32"));
    EXPECT_LT(label->width(), wide.width());
    EXPECT_EQ(label->pos(), QPoint(336, 384));

    QFont larger = label->font();
    larger.setPixelSize(40);
    label->setFont(larger);
    EXPECT_EQ(label->size(), textSize(*label, "32")) << "a new font sizes it too";
}

TEST(TLabelTest, WithoutAutoSizeOrWhileLoadingItKeepsItsSize) {
    QWidget parent;
    auto* fixed = new TLabel(&parent);
    fixed->setAutoSize(false);
    fixed->resize(100, 30);
    fixed->setCaption("a much longer caption than fits");
    EXPECT_EQ(fixed->size(), QSize(100, 30));

    auto* loading = new TLabel(&parent);
    // Between beginLoading() and loaded() a size that was set wins over the caption; loaded() then
    // makes up for the sizing held back.
    loading->beginLoading();
    loading->resize(63, 23);
    loading->setCaption("Label5");
    EXPECT_EQ(loading->size(), QSize(63, 23));
    loading->loaded();
    EXPECT_EQ(loading->size(), textSize(*loading, "Label5"));
}

TEST(TLabelTest, AnEmptyCaptionKeepsTheSizeOfASpace) {
    QWidget parent;
    auto* label = new TLabel(&parent);
    label->setCaption("");
    EXPECT_EQ(label->size(), textSize(*label, " "));
}

}  // namespace
}  // namespace quillbeck
