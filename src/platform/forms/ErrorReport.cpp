/*
 * Turns a failure into the words a user reads: a message with its closing period for a box, or a
 * single line of English. The English is found by matching the message against the localized form
 * of each known template and carrying over the part that filled the placeholder. A report goes to
 * the innermost active capture if there is one, and otherwise to a modal box that blocks until it
 * is closed. Captures form a stack through their previous pointers, so they must end in the
 * reverse order of their creation.
 */
#include "platform/forms/ErrorReport.h"

#include "platform/system/Diagnostics.h"
#include "platform/system/SystemErrorText.h"
#include "platform/text/Messages.h"

#include <QApplication>
#include <array>
#include <optional>

namespace quillbeck::platform {

namespace {
// In ASCII the bytes up to this one include the space, "!", ")" and "," besides the period, but
// not "?", which therefore gets a period after it.
constexpr unsigned char kLastByteWithoutPeriod = 0x2E;

ScopedErrorReportCapture*& activeCapture() {
    static ScopedErrorReportCapture* capture = nullptr;
    return capture;
}

// Both texts must carry the same placeholder: englishMeaning chooses it by the English one and
// then looks for it in the local one.
struct Meaning {
    std::string_view message;  // UTF-8, with its %s or %d
    std::string_view english;  // with the same placeholder
};

// The man page's DIAGNOSTICS section lists the same texts.
constexpr std::array kMeanings{
    Meaning{messages::kFileNotFound, "file or folder not found"},
    Meaning{messages::kInvalidFileName, "invalid file name: a part of the path is not a folder"},
    Meaning{messages::kTooManyOpenFiles, "too many open files"},
    Meaning{messages::kAccessDenied, "access denied"},
    Meaning{messages::kReadBeyondEnd, "read beyond the end of the file"},
    Meaning{messages::kDiskFull, "the disk is full"},
    Meaning{messages::kInvalidNumericInput, "the input is not a number"},
    Meaning{messages::kIoErrorFormat, "input/output error %d"},
    Meaning{messages::kCannotOpenFile, "cannot open the file %s"},
    Meaning{messages::kCannotCreateFile, "cannot create the file %s"},
    Meaning{messages::kStreamReadError, "error reading a file"},
    Meaning{messages::kStreamWriteError, "error writing a file"},
    Meaning{messages::kInvalidIcon, "invalid icon image"},
    Meaning{messages::kInvalidBitmap, "invalid bitmap image"},
    Meaning{messages::kOutOfResources, "not enough system resources (memory)"},
    Meaning{messages::kCannotDrawOnCanvas, "cannot draw on the canvas"},
    Meaning{messages::kResourceNotFound, "the program's resource %s is missing"},
};

// The part of `message` that stands where the template has its placeholder, if the message
// is the template.
std::optional<std::string_view> placeholderValue(std::string_view message, std::string_view localTemplate,
                                                 std::string_view placeholder) {
    const std::size_t at = localTemplate.find(placeholder);
    if (at == std::string_view::npos) {
        // A match without a placeholder yields an empty view, which the caller can tell from
        // nullopt, the sign of no match.
        return message == localTemplate ? std::optional<std::string_view>(std::string_view()) : std::nullopt;
    }
    const std::string_view prefix = localTemplate.substr(0, at);
    const std::string_view suffix = localTemplate.substr(at + placeholder.size());
    // The length test keeps prefix and suffix from overlapping. With the template "ab%sba", the
    // message "aba" passes both other tests, but its 3 bytes are fewer than 4, and the subtraction
    // below would wrap around.
    if (message.size() < prefix.size() + suffix.size() || !message.starts_with(prefix) ||
        !message.ends_with(suffix)) {
        return std::nullopt;
    }
    // For "open %s now" and "open a.txt now" this is 14 - 5 - 4 = 5 bytes from offset 5: "a.txt".
    // The view points into the message and lives no longer than it.
    return message.substr(prefix.size(), message.size() - prefix.size() - suffix.size());
}

// The message must not be empty, which reportText checks first. The last byte counts only if a
// character starts there: in 5 bytes whose last character starts at 3, 3 + 1 is not 5, so a period
// is added whatever that character is.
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

std::string englishMeaning(std::string_view message) {
    if (message.empty()) {
        return "a failure without a message";
    }
    for (const Meaning& meaning : kMeanings) {
        // An English text with neither placeholder falls to "%s", which is then not found in it,
        // and the message has to equal the template as a whole.
        const std::string placeholder = meaning.english.find("%d") != std::string_view::npos ? "%d" : "%s";
        const std::string local = messages::localText(meaning.message);
        const auto value = placeholderValue(message, local, placeholder);
        if (!value) {
            continue;
        }
        std::string english(meaning.english);
        if (const std::size_t at = english.find(placeholder); at != std::string::npos) {
            // A name is quoted, a number goes in as it stands.
            english.replace(at, placeholder.size(),
                            placeholder == "%s" ? quotedName(*value) : std::string(*value));
        }
        return english;
    }
    // A message that fits no template is still reported, in its own words.
    return oneLine(message);
}

std::string reportLine(const Exception& failure) {
    return failure.explanation().empty() ? englishMeaning(failure.message()) : oneLine(failure.explanation());
}

// The caller owns the box even when it has a parent, and must let go of it before that parent is
// destroyed, since a Qt parent deletes its children.
std::unique_ptr<QMessageBox> makeErrorBox(const ErrorReport& report, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, text::toQString(report.caption),
                                             text::toQString(report.text), QMessageBox::Ok, parent);
    // Left to itself, Qt may take a text that looks like markup for rich text; a message is shown
    // as it is written.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

void presentErrorReport(const ErrorReport& report) {
    if (ScopedErrorReportCapture* capture = activeCapture()) {
        // Stored before the callback runs, so the callback already finds this report in the list.
        capture->reports_.push_back(report);
        if (capture->onReport) {
            capture->onReport(report);
        }
        return;
    }
    // With no active window the parent is null and the box stands alone.
    makeErrorBox(report, QApplication::activeWindow())->exec();
}

ScopedErrorReportCapture::ScopedErrorReportCapture() : previous_(activeCapture()) {
    activeCapture() = this;
}

ScopedErrorReportCapture::~ScopedErrorReportCapture() {
    activeCapture() = previous_;
}

}  // namespace quillbeck::platform
