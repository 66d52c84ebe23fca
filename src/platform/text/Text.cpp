/*
 * Handles text in two code pages, UTF-8 and CP932: finds the page in use, steps through
 * characters, lowers case and converts. systemCodePage() answers from the process-wide override if
 * one is set, else from the locale. Stepping and case mapping rest on charLength() and
 * decodeUtf8(), conversion between the pages on convert(). Malformed input raises no error: a bad
 * byte counts as a character of its own, or becomes "?" where iconv rejects it.
 */
#include "platform/text/Text.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <span>
#include <strings.h>
#include <wctype.h>

namespace quillbeck::text {

namespace {

std::optional<CodePage>& codePageOverride() {
    static std::optional<CodePage> page;
    return page;
}

CodePage codePageOfLocale() {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr) {
        return CodePage::Utf8;
    }
    // Compared without regard to case; a codeset not in this list, plain ASCII included, is taken
    // as UTF-8.
    for (const char* name : {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "MS_KANJI"}) {
        if (strcasecmp(codeset, name) == 0) {
            return CodePage::Cp932;
        }
    }
    return CodePage::Utf8;
}

// The gap from 0xA1 to 0xDF holds CP932's half-width katakana, which are single bytes.
bool isCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

struct DecodedChar {
    char32_t codePoint;
    std::size_t length;  // 0 when the bytes form no valid character
};

// The lead byte gives the length and the first bits, then each continuation byte adds six: E3 81
// 82 gives 0x3, 0xC1, then 0x3042. `index` must lie inside the text.
DecodedChar decodeUtf8(std::string_view text, std::size_t index) {
    const auto lead = static_cast<unsigned char>(text[index]);
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        return {lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        return {0, 0};
    }
    if (text.size() - index < length) {
        return {0, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[index + i]);
        if (!isContinuation(byte)) {
            return {0, 0};
        }
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // `minimum` rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
    // reach.
    if (codePoint < minimum || codePoint > 0x10FFFF || surrogate) {
        return {0, 0};
    }
    return {codePoint, length};
}

// Checks nothing: callers pass code points that are neither surrogates nor above 0x10FFFF.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Unicode's simple lower-case mapping, from the C library's own Unicode tables: the C.UTF-8
// locale maps characters by Unicode whatever the user's locale is, so a Turkish locale does not
// change how "I" lowers. Without that locale (it is built into the C library since 2.35) only
// ASCII is mapped.
char32_t simpleLowerCase(char32_t codePoint) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (unicode == locale_t{}) {
        return codePoint >= U'A' && codePoint <= U'Z' ? codePoint - U'A' + U'a' : codePoint;
    }
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(codePoint), unicode));
}

// Converts with iconv; characters that do not convert become '?' so that a message is never lost.
std::string convert(std::string_view input, const char* to, const char* from) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::string(input);
    }
    std::string output;
    std::string source(input);
    const std::span<char> whole(source);
    char* in = whole.data();
    std::size_t inLeft = whole.size();
    std::array<char, 256> buffer{};
    // Each round empties the 256-byte buffer into the output. E2BIG only means that the buffer was
    // full, so the loop goes on from where iconv left `in` and `inLeft`.
    while (inLeft > 0) {
        char* out = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        output.append(buffer.data(), buffer.size() - outLeft);
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte that has no place in the target code page: shown as "?", then passed over.
            output += '?';
            // Passing over one byte per failure also makes sure that the loop ends; `in` is then
            // found again from the count of bytes left.
            --inLeft;
            in = whole.last(inLeft).data();
        }
    }
    iconv_close(converter);
    return output;
}

}  // namespace

CodePage systemCodePage() {
    if (codePageOverride()) {
        return *codePageOverride();
    }
    // Read once and kept, so setlocale() must have run before the first call that gets here; later
    // locale changes have no effect.
    static const CodePage fromLocale = codePageOfLocale();
    return fromLocale;
}

// With no earlier override, previous_ holds a filler that hadOverride_ keeps from being restored.
// Nested objects must end in reverse order.
ScopedCodePage::ScopedCodePage(CodePage page)
    : hadOverride_(codePageOverride().has_value()), previous_(codePageOverride().value_or(CodePage::Utf8)) {
    codePageOverride() = page;
}

ScopedCodePage::~ScopedCodePage() {
    if (hadOverride_) {
        codePageOverride() = previous_;
    } else {
        codePageOverride().reset();
    }
}

std::size_t charLength(std::string_view text, std::size_t index, CodePage page) {
    if (index >= text.size()) {
        return 0;
    }
    if (page == CodePage::Cp932) {
        const bool lead = isCp932LeadByte(static_cast<unsigned char>(text[index]));
        // A lead byte at the very end has no partner and counts as one byte.
        return lead && index + 1 < text.size() ? 2 : 1;
    }
    const std::size_t length = decodeUtf8(text, index).length;
    // An invalid byte counts as one, so that callers stepping by this length always move on.
    return length == 0 ? 1 : length;
}

// Walks from the front because a CP932 second byte can look like a whole character: in 83 41 the
// 41 equals "A". Empty text gives npos.
std::size_t lastCharStart(std::string_view text, CodePage page) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); i += charLength(text, i, page)) {
        last = i;
    }
    return last;
}

std::string lowerCase(std::string_view text, CodePage page) {
    std::string result;
    result.reserve(text.size());
    if (page == CodePage::Cp932) {
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t length = charLength(text, i, page);
            // Only single bytes are lowered; the 41 in the pair 83 41 must stay, or the character
            // would change.
            if (length == 1 && text[i] >= 'A' && text[i] <= 'Z') {
                result += static_cast<char>(text[i] - 'A' + 'a');
            } else {
                result.append(text.substr(i, length));
            }
            i += length;
        }
        return result;
    }
    for (std::size_t i = 0; i < text.size();) {
        const DecodedChar decoded = decodeUtf8(text, i);
        if (decoded.length == 0) {
            result += text[i];
            ++i;
            continue;
        }
        // The lower-case form can differ in byte length, so the result is built anew, not changed
        // in place.
        appendUtf8(result, simpleLowerCase(decoded.codePoint));
        i += decoded.length;
    }
    return result;
}

std::string fromUtf8(std::string_view utf8, CodePage page) {
    if (page == CodePage::Utf8) {
        return std::string(utf8);
    }
    return convert(utf8, "CP932", "UTF-8");
}

std::string toUtf8(std::string_view text, CodePage page) {
    if (page == CodePage::Utf8) {
        return std::string(text);
    }
    return convert(text, "UTF-8", "CP932");
}

std::optional<int> hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

std::string utf8FromUtf16(std::span<const std::uint16_t> units) {
    constexpr char32_t kReplacement = 0xFFFD;
    const auto highSurrogate = [](char32_t unit) { return unit >= 0xD800 && unit < 0xDC00; };
    const auto lowSurrogate = [](char32_t unit) { return unit >= 0xDC00 && unit < 0xE000; };
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (highSurrogate(c) && i + 1 < units.size() && lowSurrogate(units[i + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // ++i consumes the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (highSurrogate(c) || lowSurrogate(c)) {
            c = kReplacement;
        }
        appendUtf8(text, c);
    }
    return text;
}

}  // namespace quillbeck::text
