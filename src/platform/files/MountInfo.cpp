#include "platform/files/MountInfo.h"

#include "platform/text/Text.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace quillbeck::platform {

namespace {

// mountinfo: id parent major:minor root mount-point options [optional fields...] - type source super-options
constexpr std::size_t kMajorMinorField = 2;
constexpr std::size_t kMountPointField = 4;
constexpr std::size_t kFirstOptionalField = 6;

// Both escapes stand for one byte in three characters after the backslash.
constexpr std::size_t kEscapeLength = 3;
using EscapeReader = std::optional<char> (*)(std::string_view escape);

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// mountinfo writes space, tab, newline and backslash in names as "\ooo".
std::optional<char> octalEscape(std::string_view escape) {
    if (!std::all_of(escape.begin(), escape.end(), isOctalDigit)) {
        return std::nullopt;
    }
    const int value = (escape[0] - '0') * 64 + (escape[1] - '0') * 8 + (escape[2] - '0');
    return value <= 0xFF ? std::optional(static_cast<char>(value)) : std::nullopt;
}

// udev writes the bytes a label cannot hold in a file name as "\xHH".
std::optional<char> hexEscape(std::string_view escape) {
    const auto high = text::hexDigitValue(escape[1]);
    const auto low = text::hexDigitValue(escape[2]);
    if (escape[0] != 'x' || !high || !low) {
        return std::nullopt;
    }
    return static_cast<char>(*high * 16 + *low);
}

// The text with every escape that `readEscape` knows turned into its byte; a backslash that
// starts none stays as it is.
std::string unescape(std::string_view text, EscapeReader readEscape) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + kEscapeLength < text.size()) {
            if (const auto byte = readEscape(text.substr(i + 1, kEscapeLength))) {
                result += *byte;
                i += kEscapeLength;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::optional<unsigned> parseNumber(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<MountRecord> parseLine(std::string_view line) {
    const std::vector<std::string_view> fields = splitFields(line);
    if (fields.size() <= kFirstOptionalField) {
        return std::nullopt;
    }
    const auto separator = std::find(fields.begin() + kFirstOptionalField, fields.end(), "-");
    if (std::distance(separator, fields.end()) < 3) {
        return std::nullopt;  // no separator, or no type and source after it
    }
    const std::string_view majorMinor = fields[kMajorMinorField];
    const std::size_t colon = majorMinor.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto major = parseNumber(majorMinor.substr(0, colon));
    const auto minor = parseNumber(majorMinor.substr(colon + 1));
    const std::string_view mountPoint = fields[kMountPointField];
    if (!major || !minor || mountPoint.empty() || mountPoint.front() != '/') {
        return std::nullopt;
    }
    return MountRecord{*major, *minor, unescape(mountPoint, octalEscape),
                       unescape(*(separator + 1), octalEscape), unescape(*(separator + 2), octalEscape)};
}

}  // namespace

std::vector<MountRecord> parseMountInfo(std::string_view text) {
    std::vector<MountRecord> records;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (auto record = parseLine(text.substr(start, end - start))) {
            records.push_back(std::move(*record));
        }
        start = end + 1;
    }
    return records;
}

std::string unescapeLabel(std::string_view name) {
    return unescape(name, hexEscape);
}

}  // namespace quillbeck::platform
