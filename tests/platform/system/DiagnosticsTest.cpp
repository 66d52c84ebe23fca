/*
 * Captures standard error to check how diagnostics are worded, and checks how control characters
 * are kept out of a line. The program's name, the exception handler and the code page are settings
 * that outlast a single call, so the tests put back what they change. The first two go through the
 * captured stream, while the last compares returned strings under a code page chosen for each
 * case.
 */
#include "platform/forms/EventGuard.h"
#include "platform/system/Diagnostics.h"
#include "platform/system/Exceptions.h"
#include "platform/text/Text.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace quillbeck::platform {
namespace {

// Gives the lines a name while it lives, then the name they had before.
class ScopedDiagnosticName {
public:
    // Setting a name returns the one it replaces, which is kept here for the destructor to put
    // back.
    explicit ScopedDiagnosticName(std::string name) : previous_(setDiagnosticName(std::move(name))) {}
    ~ScopedDiagnosticName() { setDiagnosticName(std::move(previous_)); }
    // A copy would restore the old name a second time, perhaps after another name had been set.
    ScopedDiagnosticName(const ScopedDiagnosticName&) = delete;
    ScopedDiagnosticName& operator=(const ScopedDiagnosticName&) = delete;

private:
    std::string previous_;
};

TEST(DiagnosticsTest, LinesBeginWithTheNameTheProgramGives) {
    struct Case {
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"viewer", "viewer: the error report failed\n"},
        {"", "the error report failed\n"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so the name is restored before the next case sets its own.
        const ScopedDiagnosticName name(c.name);
        ::testing::internal::CaptureStderr();
        writeDiagnostic("the error report failed");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected) << c.name;
    }
}

TEST(DiagnosticsTest, WithoutAnErrorHandlerAnEscapedExceptionIsWrittenUnderTheProgramsName) {
    const ScopedDiagnosticName name("viewer");
    // With an empty handler the guard has nobody to pass the exception to and writes it to
    // standard error. The checks below are EXPECT, which does not leave the test, so the restoring
    // call at the end is still reached.
    const ExceptionHandler previous = setExceptionHandler({});
    ::testing::internal::CaptureStderr();
    runGuarded([] { throw EInvalidOperation("drawing failed"); });
    // An int carries no message, so the fixed text "unknown failure" has to stand in for one.
    runGuarded([] { throw 42; });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "viewer: drawing failed\nviewer: unknown failure\n");
    setExceptionHandler(previous);
}

// A terminal takes a control character in a file name as a command; the line shows "?" instead.
// The C1 introducer 0x9B counts as one alone or as U+009B, but not as a byte inside a character.
TEST(DiagnosticsTest, OneLineReplacesEachControlCharacter) {
    struct Case {
        const char* name;
        text::CodePage page;
        std::string text;
        std::string expected;
    };
    // Some literals are split after \x9B because a hex escape takes in all hex digits that follow:
    // "\x9B31m" would read 3 and 1 as part of the escape. U+009B is two bytes, C2 9B, yet gives a
    // single "?".
    const Case cases[] = {
        {"line break and escape", text::CodePage::Utf8, "a\nb\x1B[31m\x7F", "a?b?[31m?"},
        {"0x9B alone", text::CodePage::Utf8,
         "x\x9B"
         "31my",
         "x?31my"},
        {"U+009B", text::CodePage::Utf8,
         "x\xC2\x9B"
         "31my",
         "x?31my"},
        {"other C1 bytes alone", text::CodePage::Utf8, "\x80\x9D\x9F", "???"},
        {"0x9B inside a character", text::CodePage::Utf8, "\xE6\xAF\x9B.ico", "\xE6\xAF\x9B.ico"},
        {"Latin-1 letters stay", text::CodePage::Utf8, "caf\xE9\xFF", "caf\xE9\xFF"},
        {"CP932 character led by 0x9B", text::CodePage::Cp932, "\x9B\x41.ico", "\x9B\x41.ico"},
        {"CP932 0x9B without its second byte", text::CodePage::Cp932, "a\x9B", "a?"},
    };
    for (const Case& c : cases) {
        // oneLine is given no code page, so the one in force decides whether 0x9B is a control
        // character or the first half of a CP932 character.
        const text::ScopedCodePage page(c.page);
        EXPECT_EQ(oneLine(c.text), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quillbeck::platform
