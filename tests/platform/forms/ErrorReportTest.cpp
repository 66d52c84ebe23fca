/*
 * Covers the steps from an error message to what the user sees: reportText ends the message with a
 * period, makeErrorBox builds the message box, and presentErrorReport hands a report over. The box
 * is only inspected and not run, and the last test catches its reports in a
 * ScopedErrorReportCapture, so no window waits for a click.
 */
#include "platform/forms/ErrorReport.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

namespace quillbeck::platform {
namespace {

using text::CodePage;

TEST(ErrorReportTest, AppendsAPeriodUnlessTheLastCharacterIsASingleByteUpToTheFullStop) {
    struct Case {
        const char* name;
        std::string message;
        CodePage page;
        std::string expected;
    };
    // The rule compares the last character with the full stop, byte 0x2E. Space (0x20), "!" (0x21)
    // and ")" (0x29) are not above it and add nothing; "/" (0x2F) is the first that gets a period.
    // A character of several bytes gets one too, even a Japanese full stop, and an empty message
    // stays empty.
    const Case cases[] = {
        {"letter", "File not found", CodePage::Utf8, "File not found."},
        {"digit", "Error 42", CodePage::Utf8, "Error 42."},
        {"full stop", "Done.", CodePage::Utf8, "Done."},
        {"exclamation mark", "Stop!", CodePage::Utf8, "Stop!"},
        {"closing parenthesis", "I/O エラー (5)", CodePage::Utf8, "I/O エラー (5)"},
        {"space", "trailing ", CodePage::Utf8, "trailing "},
        {"slash, the byte after the full stop", "a/", CodePage::Utf8, "a/."},
        {"empty", "", CodePage::Utf8, ""},
        {"utf8 Japanese full stop", "ファイルが見つかりません。", CodePage::Utf8,
         "ファイルが見つかりません。."},
        {"utf8 kana", "ファイルが見つかりません", CodePage::Utf8, "ファイルが見つかりません."},
        {"cp932 Japanese full stop", "\x8a\xae\x97\xb9\x81\x42", CodePage::Cp932,
         "\x8a\xae\x97\xb9\x81\x42."},
        {"cp932 lone lead byte", "abc\x81", CodePage::Cp932, "abc\x81."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reportText(c.message, c.page), c.expected) << c.name;
    }
}

TEST(ErrorReportTest, TheBoxIsCriticalWithOneOkButtonAndApplicationModal) {
    const auto box = makeErrorBox({"quillbeck", "ファイルが見つかりません."}, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->windowTitle(), QString("quillbeck"));
    EXPECT_EQ(box->text(), QString::fromUtf8("ファイルが見つかりません."));
    // As plain text, a message that contains something like markup is shown as written and not
    // interpreted.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

TEST(ErrorReportTest, CaptureCollectsReportsInsteadOfShowingThem) {
    ScopedErrorReportCapture outer;
    {
        // Captures nest, and the innermost one takes the report. When it ends, its reports are not
        // passed on: the outer one holds only "second."
        ScopedErrorReportCapture inner;
        presentErrorReport({"a", "first."});
        EXPECT_EQ(inner.reports(), (std::vector<ErrorReport>{{"a", "first."}}));
    }
    presentErrorReport({"a", "second."});
    EXPECT_EQ(outer.reports(), (std::vector<ErrorReport>{{"a", "second."}}));
}

}  // namespace
}  // namespace quillbeck::platform
