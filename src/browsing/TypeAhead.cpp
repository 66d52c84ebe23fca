#include "browsing/TypeAhead.h"

#include "platform/text/Text.h"

#include <algorithm>

namespace quillbeck {

namespace {

bool isAscii(unsigned char byte) {
    return byte < 0x80;
}

// Whether the name, lower-cased, begins with `lowerPrefix`. While both are plain ASCII, which
// lower-cases byte for byte in either code page, the bytes are compared as they stand; only a
// name that agrees with the prefix up to a character beyond ASCII is lower-cased whole.
bool startsWithIgnoringCase(std::string_view name, std::string_view lowerPrefix) {
    std::size_t i = 0;
    for (; i < name.size() && i < lowerPrefix.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const auto wanted = static_cast<unsigned char>(lowerPrefix[i]);
        if (!isAscii(byte) || !isAscii(wanted)) {
            return text::lowerCase(name).starts_with(lowerPrefix);
        }
        const auto lower = byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
        if (lower != wanted) {
            return false;
        }
    }
    return i == lowerPrefix.size();
}

// Every name that begins with the prefix has a key that begins with the prefix's key, and those
// names follow one another from the first whose key is not below the prefix's key.
std::vector<std::string>::const_iterator firstMatchAmongKeys(const std::vector<std::string>& names,
                                                             std::string_view prefix,
                                                             std::string_view lowerPrefix) {
    const std::string wantedKey = platform::caseInsensitiveKey(prefix);
    auto row = std::partition_point(names.begin(), names.end(), [&wantedKey](const std::string& name) {
        return platform::caseInsensitiveKey(name) < wantedKey;
    });
    for (; row != names.end() && platform::caseInsensitiveKey(*row).starts_with(wantedKey); ++row) {
        if (startsWithIgnoringCase(*row, lowerPrefix)) {
            return row;
        }
    }
    return names.end();
}

}  // namespace

std::optional<TypeAhead::Selection> TypeAhead::type(std::string_view typed, std::chrono::milliseconds now,
                                                    const platform::SortedNames& rows) {
    restartIfPaused(now);
    prefix_ += typed;
    return selectFirstMatch(rows);
}

std::optional<TypeAhead::Selection> TypeAhead::backspace(std::chrono::milliseconds now,
                                                         const platform::SortedNames& rows) {
    restartIfPaused(now);
    if (!prefix_.empty()) {
        prefix_.erase(text::lastCharStart(prefix_));
    }
    if (prefix_.empty()) {
        return Selection{rows.names.empty() ? std::nullopt : std::optional<int>(0)};
    }
    return selectFirstMatch(rows);
}

void TypeAhead::restartIfPaused(std::chrono::milliseconds now) {
    if (!lastKey_ || now - *lastKey_ >= kWindow) {
        prefix_.clear();
    }
    lastKey_ = now;
}

std::optional<TypeAhead::Selection> TypeAhead::selectFirstMatch(const platform::SortedNames& rows) const {
    if (const auto row = firstRowStartingWith(rows, prefix_)) {
        return Selection{row};
    }
    return std::nullopt;
}

std::optional<int> firstRowStartingWith(const platform::SortedNames& rows, std::string_view prefix) {
    const std::vector<std::string>& names = rows.names;
    const std::string wanted = text::lowerCase(prefix);
    const auto found = rows.inKeyOrder
                           ? firstMatchAmongKeys(names, prefix, wanted)
                           : std::find_if(names.begin(), names.end(), [&wanted](const std::string& name) {
                                 return startsWithIgnoringCase(name, wanted);
                             });
    if (found == names.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - names.begin());
}

}  // namespace quillbeck
