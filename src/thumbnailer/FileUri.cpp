/*
 * Cuts a URI down from the front, first the scheme, then an optional "//" with its host, until
 * only a path starting with '/' is left. Escapes are decoded last, so an escaped '?' or '#'
 * becomes part of a name instead of ending the path. Text that breaks a rule on the way gives an
 * empty optional.
 */
#include "thumbnailer/FileUri.h"

#include "platform/text/Text.h"

namespace quillbeck {

namespace {
constexpr std::string_view kScheme = "file:";
constexpr std::string_view kAuthorityStart = "//";
constexpr std::string_view kLocalHost = "localhost";

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must be there: in "a%4", i is 1 and i + 2 equals the size, 3.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const auto high = text::hexDigitValue(text[i + 1]);
        const auto low = text::hexDigitValue(text[i + 2]);
        if (!high || !low || (*high == 0 && *low == 0)) {
            return std::nullopt;
        }
        // "%2F" gives 2 * 16 + 15 = 47, a '/'.
        out.push_back(static_cast<char>(*high * 16 + *low));
        i += 2;
    }
    return out;
}

// Only `text` is folded, and only in ASCII, so `prefix` must be lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i]) {
            return false;
        }
    }
    return true;
}
}  // namespace

bool isFileUri(std::string_view text) {
    return startsWithNoCase(text, kScheme);
}

std::optional<std::string> pathOfFileUri(std::string_view uri) {
    if (!isFileUri(uri)) {
        return std::nullopt;
    }
    std::string_view rest = uri.substr(kScheme.size());
    if (rest.starts_with(kAuthorityStart)) {
        rest.remove_prefix(kAuthorityStart.size());
        const std::size_t pathStart = rest.find('/');
        if (pathStart == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view host = rest.substr(0, pathStart);
        // The sizes are compared too, since the prefix test alone would accept
        // "localhost.example".
        const bool local =
            host.empty() || (host.size() == kLocalHost.size() && startsWithNoCase(host, kLocalHost));
        if (!local) {
            return std::nullopt;
        }
        // The slash stays, as the check below needs it.
        rest.remove_prefix(pathStart);
    }
    // A query or a fragment names no part of a local file.
    if (!rest.starts_with('/') || rest.find_first_of("?#") != std::string_view::npos) {
        return std::nullopt;
    }
    return percentDecoded(rest);
}

}  // namespace quillbeck
