#include "platform/forms/ErrorReport.h"

#include <QApplication>

namespace quillbeck::platform {

namespace {
constexpr unsigned char kLastByteWithoutPeriod = 0x2E;

ScopedErrorReportCapture*& activeCapture() {
    static ScopedErrorReportCapture* capture = nullptr;
    return capture;
}

bool endsWithoutNeedOfPeriod(std::string_view message, text::CodePage page) {
    const std::size_t last = text::lastCharStart(message, page);
    const bool singleByte = last + 1 == message.size();
    return singleByte && static_cast<unsigned char>(message[last]) <= kLastByteWithoutPeriod;
}
}  // namespace

std::string reportText(std::string_view message, text::CodePage page) {
    std::string result(message);
    if (!message.empty() && !endsWithoutNeedOfPeriod(message, page)) {
        result += '.';
    }
    return result;
}

std::unique_ptr<QMessageBox> makeErrorBox(const ErrorReport& report, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, text::toQString(report.caption),
                                             text::toQString(report.text), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

void presentErrorReport(const ErrorReport& report) {
    if (ScopedErrorReportCapture* capture = activeCapture()) {
        capture->reports_.push_back(report);
        if (capture->onReport) {
            capture->onReport(report);
        }
        return;
    }
    makeErrorBox(report, QApplication::activeWindow())->exec();
}

ScopedErrorReportCapture::ScopedErrorReportCapture() : previous_(activeCapture()) {
    activeCapture() = this;
}

ScopedErrorReportCapture::~ScopedErrorReportCapture() {
    activeCapture() = previous_;
}

}  // namespace quillbeck::platform
