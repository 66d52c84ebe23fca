/*
 * Converts one character to a QString and back, in code page 932 and in UTF-8.
 */
#include "platform/text/qt/QtStrings.h"

#include <gtest/gtest.h>

namespace quillbeck::text {
namespace {

TEST(QtStringsTest, TextCrossesToQtAndBackInEitherCodePage) {
    const QString fullStop = QString::fromUtf8("\xE3\x80\x82");
    // The second byte, 0x42, is 'B' on its own, so the pair must be decoded together.
    EXPECT_EQ(toQString("\x81\x42", CodePage::Cp932), fullStop);
    EXPECT_EQ(fromQString(fullStop, CodePage::Cp932), "\x81\x42");
    EXPECT_EQ(toQString("\xE3\x80\x82", CodePage::Utf8), fullStop);
    EXPECT_EQ(fromQString(fullStop, CodePage::Utf8), "\xE3\x80\x82");
}

}  // namespace
}  // namespace quillbeck::text
