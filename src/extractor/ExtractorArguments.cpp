/*
 * Turns the words after the program's name into one request to write a file or print a list, or
 * into a help text or an error that ends in the usage line. parseExtractorArguments() goes through
 * the words once, noting options and collecting operands, and returns early on a request for help
 * or on an option it cannot use. The rules that tie options to each other or to the operands are
 * checked after that loop, so they hold in whatever order the options were given. No file is
 * touched here: paths are only compared as text.
 */
#include "extractor/ExtractorArguments.h"

#include "command_line/SizeArgument.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <charconv>
#include <memory>
#include <vector>

namespace quillbeck {

namespace {
// Nothing ties this text to the parsing: a new option needs its line here, its branch in
// parseExtractorArguments() and its place in kExtractorUsage.
constexpr std::string_view kHelp = R"(usage: quillbeck-extract [OPTION...] INPUT OUTPUT
       quillbeck-extract --list [--json] INPUT
Writes an icon or cursor group of a Windows program or library file (PE32, PE32+ or 16-bit NE),
the images of an icon or cursor file, or a frame of an animated cursor (.ani), to OUTPUT: as an
icon file, or a cursor file for a cursor group, holding every image of the group as the file
stores it (a cursor's hotspot in its directory entry), or, where OUTPUT ends in .png, as one image
in a PNG file at its own size. INPUT is known by its content, whatever its name.
OUTPUT - writes to standard output, unless standard output is INPUT itself. An OUTPUT that is
there is written over only once the whole new file is made and there is room for all of it (disk
space, ulimit -f); else it is left as it was, and only an I/O error part of the way empties it.
A missing OUTPUT is made, empty, before INPUT is read, and stays empty when the run fails.

  -n, --index NUM      the NUM-th icon group, 0 first (default 0); of a cursor file or an
                       animated cursor, which hold only cursors, its NUM-th cursor group (an
                       animated cursor's NUM-th frame)
  -i, --id ID          the icon group with that number or name
      --cursor NUM     the NUM-th cursor group, 0 first, in the order the file stores them
      --cursor-id ID   the cursor group with that number or name
      --png            write one image as PNG, whatever OUTPUT's name
  -s, --size SIZE      the image that best makes a SIZE-pixel icon (PNG only; default the
                       largest); it is written at its own size, never scaled
      --list           one line for each icon group: index, number or name, language, images;
                       then one for each cursor group, "cursor" first, each image with its hotspot
      --json           with --list, the same as JSON
  -h, --help           this text
      --version        the version

An animated cursor's frame stored as an icon, without a hotspot, is written as the icon file it is.

Exit status: 0 written, 1 no such group or the file cannot be read or written, 2 bad arguments.)";

// An option's value: "-n 3", "-n3", "--index 3" or "--index=3" (an empty `shortName` for an
// option that has only its long name). Nothing when `argument` is not that option; an empty value
// when it lacks one.
struct OptionValue {
    bool matched = false;
    std::optional<std::string> value;
};
// Moves `i` on only when the value is the next word, so that the caller's loop skips that word; a
// try that does not match leaves `i` alone for the next try. The next word is taken whatever it
// looks like: "-i -h" asks for the group named "-h".
OptionValue valueOf(std::string_view shortName, std::string_view longName,
                    std::span<const std::string> arguments, std::size_t& i) {
    const std::string& argument = arguments[i];
    if ((!shortName.empty() && argument == shortName) || argument == longName) {
        if (i + 1 < arguments.size()) {
            return {true, arguments[++i]};
        }
        return {true, std::nullopt};
    }
    // The '=' must come right after the name, which keeps "--cursor-id=5" from being taken for
    // "--cursor". "--index=" gives an empty value, not a missing one.
    if (argument.starts_with(longName) && argument.size() > longName.size() &&
        argument[longName.size()] == '=') {
        return {true, argument.substr(longName.size() + 1)};
    }
    // Whatever follows the short name is the value: "-s48" gives "48", and "-n=3" gives "=3",
    // which numberOf() then refuses.
    if (!shortName.empty() && argument.starts_with(shortName) && argument.size() > shortName.size()) {
        return {true, argument.substr(shortName.size())};
    }
    return {};
}

// The whole text must be the number: "12" gives 12, while "12x" leaves `end` short of `last` and
// gives nothing. For std::size_t a minus sign is refused too, and a value too large for the type
// comes back as an error instead of wrapping.
template <typename Number>
std::optional<Number> numberOf(std::string_view text) {
    Number value{};
    const char* const last = std::to_address(text.end());
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc{} || end != last) {
        return std::nullopt;
    }
    return value;
}

// Only the path's letters are folded, so kPng itself must stay in lower case: "ICON.PNG" matches.
// A path that is just ".png" does not, since something must come before the ending.
bool endsInPng(std::string_view path) {
    constexpr std::string_view kPng = ".png";
    return path.size() > kPng.size() &&
           std::ranges::equal(path.substr(path.size() - kPng.size()), kPng, [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

ArgumentError usage(std::string why) {
    return ArgumentError{std::move(why) + "; " + std::string(kExtractorUsage)};
}

// The options that pick the group.
enum Selector : std::size_t { kByIndex, kById, kByCursor, kByCursorId, kSelectors };

ArgumentError badIndex(const std::optional<std::string>& given) {
    return usage("bad group index '" + given.value_or("") + "': give 0 for the first group");
}
}  // namespace

ParsedArguments<ExtractRequest> parseExtractorArguments(std::span<const std::string> arguments) {
    ExtractRequest request;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    bool png = false;
    bool list = false;
    bool json = false;
    // Kept as text and judged only at the end, when it is known whether a list or a PNG file is
    // asked for. Of several -s the last one counts.
    std::optional<std::string> sizeText;
    // Which of the options that pick the group were given: one at most, however often.
    std::bitset<kSelectors> selectors;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Stays bound to the option's own word even after valueOf() has moved `i` on, so the
        // messages below name the option and not its value.
        const std::string& argument = arguments[i];
        // A lone "-" and an empty word are operands, and so is each word after "--", which lets a
        // file name begin with a dash.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            return HelpRequest{std::string(kHelp)};
        } else if (argument == "--version") {
            // The two strings are joined at compile time, so QB_VERSION must expand to a string
            // literal.
            return HelpRequest{"quillbeck-extract " QB_VERSION};
        } else if (argument == "--png") {
            png = true;
        } else if (argument == "--list") {
            list = true;
        } else if (argument == "--json") {
            json = true;
        } else if (const OptionValue index = valueOf("-n", "--index", arguments, i); index.matched) {
            request.index = index.value ? numberOf<std::size_t>(*index.value) : std::nullopt;
            if (!request.index) {
                return badIndex(index.value);
            }
            selectors.set(kByIndex);
        } else if (const OptionValue id = valueOf("-i", "--id", arguments, i); id.matched) {
            if (!id.value || id.value->empty()) {
                return usage("option " + argument + " needs a group's number or name");
            }
            request.id = id.value;
            selectors.set(kById);
        } else if (const OptionValue cursor = valueOf("", "--cursor", arguments, i); cursor.matched) {
            request.index = cursor.value ? numberOf<std::size_t>(*cursor.value) : std::nullopt;
            if (!request.index) {
                return badIndex(cursor.value);
            }
            request.kind = GroupKind::Cursor;
            selectors.set(kByCursor);
        } else if (const OptionValue cursorId = valueOf("", "--cursor-id", arguments, i); cursorId.matched) {
            if (!cursorId.value || cursorId.value->empty()) {
                return usage("option " + argument + " needs a group's number or name");
            }
            request.id = cursorId.value;
            request.kind = GroupKind::Cursor;
            selectors.set(kByCursorId);
        } else if (const OptionValue size = valueOf("-s", "--size", arguments, i); size.matched) {
            if (!size.value) {
                return usage("option " + argument + " needs a size");
            }
            sizeText = size.value;
        } else {
            return usage("bad option '" + argument + "'");
        }
    }
    // Bits rather than a counter: "-n 1 -n 2" sets one bit and the last value wins, while "-n 1
    // --cursor 2" sets two and is refused. Without this the second would silently replace the
    // first, as both write request.index.
    if (selectors.count() > 1) {
        return usage("give one group, by its index or by its id");
    }
    if (json && !list) {
        return usage("--json goes with --list");
    }
    if (list) {
        if (operands.size() != 1) {
            return usage("--list takes one INPUT");
        }
        if (png || sizeText || selectors.any()) {
            return usage("--list lists every group: it takes no other option");
        }
        // outputPath stays empty here; the format alone makes toStandardOutput() true.
        request.format = json ? ExtractFormat::JsonList : ExtractFormat::List;
        request.inputPath = operands[0];
        return request;
    }
    if (operands.size() != 2) {
        return ArgumentError{std::string(kExtractorUsage)};
    }
    request.inputPath = operands[0];
    request.outputPath = operands[1];
    if (request.inputPath == "-") {
        return usage("INPUT is read from a file, not standard input");
    }
    // -s does not ask for PNG by itself: "-s 32 app.exe out.ico" gives IconFile here and is
    // refused below. With "-" as OUTPUT, only --png gives a PNG.
    request.format = png || endsInPng(request.outputPath) ? ExtractFormat::Png : ExtractFormat::IconFile;
    if (sizeText) {
        const auto size = sizeArgumentOf(*sizeText);
        if (!size) {
            return usage(badSizeArgument(*sizeText));
        }
        if (request.format != ExtractFormat::Png) {
            return usage("-s picks one image, which is written as PNG: name OUTPUT .png or give --png");
        }
        request.size = *size;
    }
    return request;
}

}  // namespace quillbeck
