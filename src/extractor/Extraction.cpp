#include "extractor/Extraction.h"

#include "command_line/FailureTexts.h"
#include "extractor/GroupExport.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <variant>

namespace quillbeck {

namespace {
// What a failure calls a group of the kind in the file: an animated cursor's are its frames.
std::string groupNoun(GroupKind kind, const IconContainer& groups) {
    if (kind == GroupKind::Icon) {
        return "icon group";
    }
    return groups.type() == ContainerType::AnimatedCursor ? "frame" : "cursor group";
}

std::string failureText(ExportFailure failure, const std::string& noun) {
    switch (failure) {
        case ExportFailure::Unreadable:
            return "cannot be read";
        case ExportFailure::TooLarge:
            return noun + " too large: more than " + std::to_string(kMostExtractedBytes >> 20) +
                   " MiB of images";
        case ExportFailure::Malformed:
            return "malformed " + noun;
        case ExportFailure::OutOfResources:
            return std::string(kIconImageTooLarge);
        case ExportFailure::None:
            break;
    }
    return "no icon";
}

std::vector<std::byte> bytesOf(const std::string& text) {
    const auto bytes = std::as_bytes(std::span(text));
    return {bytes.begin(), bytes.end()};
}

std::string jsonString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            constexpr std::string_view kHex = "0123456789abcdef";
            quoted += "\\u00";
            quoted += kHex[static_cast<unsigned char>(c) >> 4];
            quoted += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Names are quoted, so that a name made of digits is not taken for a number; a name's control
// characters are shown as "?", so that each group keeps to its one line. A file's own groups (an
// icon or cursor file's, an animated cursor's frames) are named by nothing: "-".
std::string labelText(const GroupLabel& label, bool programFile) {
    if (!programFile) {
        return "-";
    }
    if (label.id) {
        return std::to_string(*label.id);
    }
    std::string name = label.name;
    for (char& c : name) {
        c = static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    }
    return "\"" + name + "\"";
}

// A listing reads at most this many entries of groups' directories, and describes them in at
// most this many bytes. The largest icon libraries hold a few thousand groups of a few images,
// named in a few words; a file can state 65,535 groups of 256 entries each, every one of them
// malformed or leading to the same group, each named in 65,535 characters, which would take
// seconds to read and gigabytes to describe.
constexpr std::size_t kMostListedEntries = 65536;
constexpr std::size_t kMostListingBytes = std::size_t{4} << 20;

// Counts what a listing has read so far, and says when it would be too much. A group counts its
// entries, and one where it has none: finding that out is a read too.
class ListingBudget {
public:
    bool take(const IconGroup& group, std::size_t bytesSoFar) {
        listed_ += std::max<std::size_t>(group.entriesRead, 1);
        return listed_ <= kMostListedEntries && bytesSoFar <= kMostListingBytes;
    }

private:
    std::size_t listed_ = 0;
};

// What a group's images are called in lists: "WxH N-bit PNG" (or BMP), and for a cursor group's
// "... hotspot X,Y" (or "no hotspot" where an animated cursor's frame is an icon).
std::string describeImage(const StoredImage& image, GroupKind kind) {
    std::string text = std::to_string(image.outline.width) + "x" + std::to_string(image.outline.height) +
                       " " + std::to_string(image.bitsPerPixel) + "-bit " + (image.png ? "PNG" : "BMP");
    if (kind == GroupKind::Cursor) {
        text += image.hotspot
                    ? " hotspot " + std::to_string(image.hotspot->x) + "," + std::to_string(image.hotspot->y)
                    : std::string(" no hotspot");
    }
    return text;
}

bool isProgramFile(const IconContainer& groups) {
    return groups.type() == ContainerType::ProgramFile;
}

// Each group's line; a cursor group's begins with "cursor", and its index counts cursor groups.
std::string groupLine(const IconContainer& groups, const IconGroup& group, std::size_t index) {
    const GroupLabel& label = group.label;
    std::string text = group.kind == GroupKind::Cursor ? "cursor " : "";
    text += std::to_string(index) + " " + labelText(label, isProgramFile(groups));
    if (label.language) {
        text += " language " + std::to_string(*label.language);
    }
    text += ":";
    if (group.images.empty()) {
        return text + " malformed\n";
    }
    for (std::size_t j = 0; j < group.images.size(); ++j) {
        text += (j == 0 ? " " : ", ") + describeImage(group.images[j], group.kind);
    }
    return text + "\n";
}

std::string jsonImage(const StoredImage& image, GroupKind kind) {
    std::string json = R"({"width": )" + std::to_string(image.outline.width) + R"(, "height": )" +
                       std::to_string(image.outline.height) + R"(, "bits": )" +
                       std::to_string(image.bitsPerPixel) + R"(, "format": ")" + (image.png ? "PNG" : "BMP") +
                       "\"";
    if (kind == GroupKind::Cursor) {
        json +=
            R"(, "hotspot": )" + (image.hotspot ? R"({"x": )" + std::to_string(image.hotspot->x) +
                                                      R"(, "y": )" + std::to_string(image.hotspot->y) + "}"
                                                : std::string("null"));
    }
    return json + "}";
}

std::string groupJson(const IconContainer& groups, const IconGroup& group, std::size_t index) {
    const GroupLabel& label = group.label;
    std::string json =
        R"(  {"kind": ")" + std::string(group.kind == GroupKind::Icon ? "icon" : "cursor") + "\"";
    json += R"(, "index": )" + std::to_string(index);
    json += R"(, "id": )" + (label.id ? std::to_string(*label.id) : std::string("null"));
    json +=
        R"(, "name": )" + (!label.id && isProgramFile(groups) ? jsonString(label.name) : std::string("null"));
    json += R"(, "language": )" + (label.language ? std::to_string(*label.language) : std::string("null"));
    if (group.images.empty()) {
        return json + R"(, "malformed": true, "images": []})";
    }
    json += R"(, "images": [)";
    for (std::size_t j = 0; j < group.images.size(); ++j) {
        json += (j == 0 ? "" : ", ") + jsonImage(group.images[j], group.kind);
    }
    return json + "]}";
}

// Every icon group's line, then every cursor group's; nothing where that would be too much.
std::optional<std::string> listText(const IconContainer& groups) {
    std::string text;
    ListingBudget budget;
    for (const GroupKind kind : kGroupKinds) {
        for (std::size_t i = 0; i < groups.count(kind); ++i) {
            const IconGroup group = groups.group(kind, i);
            if (!budget.take(group, text.size())) {
                return std::nullopt;
            }
            text += groupLine(groups, group, i);
        }
    }
    return text;
}

std::optional<std::string> listJson(const IconContainer& groups) {
    std::string json = "[";
    ListingBudget budget;
    bool first = true;
    for (const GroupKind kind : kGroupKinds) {
        for (std::size_t i = 0; i < groups.count(kind); ++i) {
            const IconGroup group = groups.group(kind, i);
            if (!budget.take(group, json.size())) {
                return std::nullopt;
            }
            json += first ? "\n" : ",\n";
            json += groupJson(groups, group, i);
            first = false;
        }
    }
    return json + (first ? "]\n" : "\n]\n");
}

Extraction failed(const ExtractRequest& request, const std::string& why) {
    return Extraction{{}, request.inputPath + ": " + why};
}

Extraction listed(const IconContainer& groups, const ExtractRequest& request) {
    if (groups.count(GroupKind::Icon) == 0 && groups.count(GroupKind::Cursor) == 0) {
        return failed(
            request,
            "holds no " + groupNoun(isProgramFile(groups) ? GroupKind::Icon : GroupKind::Cursor, groups));
    }
    const auto listing = request.format == ExtractFormat::List ? listText(groups) : listJson(groups);
    if (!listing) {
        return failed(request, "holds more icon and cursor groups than a listing takes (" +
                                   std::to_string(kMostListedEntries) + " group entries, " +
                                   std::to_string(kMostListingBytes >> 20) + " MiB of text)");
    }
    return Extraction{bytesOf(*listing), {}};
}

// The kind of group asked for: a cursor file and an animated cursor hold only cursor groups, so
// an index or id that names no kind counts among them there.
GroupKind kindAskedFor(const IconContainer& groups, const ExtractRequest& request) {
    const bool cursorsOnly =
        groups.type() == ContainerType::CursorFile || groups.type() == ContainerType::AnimatedCursor;
    return request.kind.value_or(cursorsOnly ? GroupKind::Cursor : GroupKind::Icon);
}

// The index of the group the request names, or the line that says there is none.
std::variant<std::size_t, std::string> groupAskedFor(const IconContainer& groups, GroupKind kind,
                                                     const ExtractRequest& request) {
    const std::string noun = groupNoun(kind, groups);
    const std::size_t count = groups.count(kind);
    if (count == 0) {
        return "holds no " + noun;
    }
    if (request.id) {
        const auto found = groups.find(kind, *request.id);
        return found ? std::variant<std::size_t, std::string>(*found)
                     : "holds no " + noun + " with the id " + *request.id;
    }
    const std::size_t index = request.index.value_or(0);
    if (index >= count) {
        return "holds no " + noun + " " + std::to_string(index) + " (it holds " + std::to_string(count) +
               ", the first is 0)";
    }
    return index;
}

Extraction extractOrThrow(const ByteSource& source, const ExtractRequest& request) {
    const IconContainer groups = IconContainer::open(source);
    if (groups.failure() == ContainerFailure::NotIconContainer) {
        return failed(request, "not a Windows program or library file, nor an icon or cursor file");
    }
    if (request.format == ExtractFormat::List || request.format == ExtractFormat::JsonList) {
        return listed(groups, request);
    }
    const GroupKind kind = kindAskedFor(groups, request);
    const auto asked = groupAskedFor(groups, kind, request);
    if (const auto* why = std::get_if<std::string>(&asked)) {
        return failed(request, *why);
    }
    const IconGroup group = groups.group(kind, std::get<std::size_t>(asked));
    const std::string noun = groupNoun(kind, groups);
    if (group.images.empty()) {
        return failed(request, failureText(ExportFailure::Malformed, noun));
    }
    ExportedFile file;
    if (request.format == ExtractFormat::Png) {
        file = imagePngFile(groups, group, request.size);
    } else {
        file = kind == GroupKind::Icon ? groupIconFile(groups, group) : groupCursorFile(groups, group);
    }
    return file.failure == ExportFailure::None ? Extraction{std::move(file.bytes), {}}
                                               : failed(request, failureText(file.failure, noun));
}
}  // namespace

Extraction extract(const ByteSource& source, const ExtractRequest& request) {
    try {
        return extractOrThrow(source, request);
    } catch (const std::bad_alloc&) {
        return failed(request, std::string(kNeedsMoreMemory));
    }
}

}  // namespace quillbeck
