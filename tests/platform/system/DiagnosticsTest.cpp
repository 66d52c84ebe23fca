#include "platform/forms/EventGuard.h"
#include "platform/system/Diagnostics.h"
#include "platform/system/Exceptions.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace quillbeck::platform {
namespace {

// Gives the lines a name while it lives, then the name they had before.
class ScopedDiagnosticName {
public:
    explicit ScopedDiagnosticName(std::string name) : previous_(setDiagnosticName(std::move(name))) {}
    ~ScopedDiagnosticName() { setDiagnosticName(std::move(previous_)); }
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
        const ScopedDiagnosticName name(c.name);
        ::testing::internal::CaptureStderr();
        writeDiagnostic("the error report failed");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected) << c.name;
    }
}

TEST(DiagnosticsTest, WithoutAnErrorHandlerAnEscapedExceptionIsWrittenUnderTheProgramsName) {
    const ScopedDiagnosticName name("viewer");
    const ExceptionHandler previous = setExceptionHandler({});
    ::testing::internal::CaptureStderr();
    runGuarded([] { throw EInvalidOperation("drawing failed"); });
    runGuarded([] { throw 42; });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "viewer: drawing failed\nviewer: unknown failure\n");
    setExceptionHandler(previous);
}

}  // namespace
}  // namespace quillbeck::platform
