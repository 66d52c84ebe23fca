/*
 * Both directions pass through UTF-8, which QString converts directly, so the code page matters
 * only to the toUtf8 and fromUtf8 steps.
 */
#include "platform/text/qt/QtStrings.h"

#include <QByteArray>

namespace quillbeck::text {

QString toQString(std::string_view text, CodePage page) {
    const std::string utf8 = toUtf8(text, page);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string fromQString(const QString& text, CodePage page) {
    const QByteArray utf8 = text.toUtf8();
    return fromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), page);
}

}  // namespace quillbeck::text
