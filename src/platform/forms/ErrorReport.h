#pragma once

#include "platform/system/Exceptions.h"
#include "platform/text/qt/QtStrings.h"

#include <QMessageBox>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The error report: the one modal box through which every failure reaches the user.
namespace quillbeck::platform {

struct ErrorReport {
    std::string caption;  // the application title (system code page)
    std::string text;     // the failure's message after the period rule (system code page)
    friend bool operator==(const ErrorReport&, const ErrorReport&) = default;
};

// The message as the box shows it: "." appended unless the text is empty or its last whole
// character is a single byte of code 0x2E or lower. A double-byte last character compares
// greater, so it always gets the period.
std::string reportText(std::string_view message, text::CodePage page = text::systemCodePage());

// The failure told in English, for the line on standard error that goes with every report: the
// explanation the failure carries (the file or folder, and the cause), else what its message
// means.
std::string reportLine(const Exception& failure);

// What one of the platform's messages means in English, the file name or number it holds in its
// place; a message that is none of them (a text of the system's own) as it is.
std::string englishMeaning(std::string_view message);

// The box for a report: critical icon, one OK button, application-modal, over `parent`
// (the window that was active, so that the box comes up on its screen) when there is one.
std::unique_ptr<QMessageBox> makeErrorBox(const ErrorReport& report, QWidget* parent);

// Shows the report and returns once the user has dismissed it.
void presentErrorReport(const ErrorReport& report);

// While it lives, reports are collected here instead of being shown; for tests.
class ScopedErrorReportCapture {
public:
    ScopedErrorReportCapture();
    ~ScopedErrorReportCapture();
    ScopedErrorReportCapture(const ScopedErrorReportCapture&) = delete;
    ScopedErrorReportCapture& operator=(const ScopedErrorReportCapture&) = delete;

    const std::vector<ErrorReport>& reports() const { return reports_; }
    // Called with each report as it arrives, while the box would be up.
    std::function<void(const ErrorReport&)> onReport;

private:
    friend void presentErrorReport(const ErrorReport& report);

    std::vector<ErrorReport> reports_;
    ScopedErrorReportCapture* previous_;
};

}  // namespace quillbeck::platform
