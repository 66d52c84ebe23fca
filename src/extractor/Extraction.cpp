#include "extractor/Extraction.h"

#include "command_line/FailureTexts.h"
#include "extractor/GroupExport.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>

namespace quillbeck {

namespace {
std::string failureText(ExportFailure failure) {
    switch (failure) {
        case ExportFailure::Unreadable:
            return "cannot be read";
        case ExportFailure::TooLarge:
            return "icon group too large: more than " + std::to_string(kMostExtractedBytes >> 20) +
                   " MiB of images";
        case ExportFailure::Malformed:
            return std::string(kMalformedIconGroup);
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
// characters are shown as "?", so that each group keeps to its one line.
std::string labelText(const GroupLabel& label, bool iconFile) {
    if (iconFile) {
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

// What a group's images are called in lists: "WxH N-bit PNG" (or BMP).
std::string describeImage(const StoredImage& image) {
    return std::to_string(image.outline.width) + "x" + std::to_string(image.outline.height) + " " +
           std::to_string(image.bitsPerPixel) + "-bit " + (image.png ? "PNG" : "BMP");
}

bool isIconFile(const IconContainer& groups) {
    return groups.type() == ContainerType::IconFile;
}

std::optional<std::string> listText(const IconContainer& groups) {
    std::string text;
    ListingBudget budget;
    for (std::size_t i = 0; i < groups.count(GroupKind::Icon); ++i) {
        const IconGroup group = groups.group(GroupKind::Icon, i);
        if (!budget.take(group, text.size())) {
            return std::nullopt;
        }
        const GroupLabel& label = group.label;
        text += std::to_string(i) + " " + labelText(label, isIconFile(groups));
        if (label.language) {
            text += " language " + std::to_string(*label.language);
        }
        text += ":";
        if (group.images.empty()) {
            text += " malformed\n";
            continue;
        }
        for (std::size_t j = 0; j < group.images.size(); ++j) {
            text += (j == 0 ? " " : ", ") + describeImage(group.images[j]);
        }
        text += "\n";
    }
    return text;
}

std::optional<std::string> listJson(const IconContainer& groups) {
    std::string json = "[";
    ListingBudget budget;
    for (std::size_t i = 0; i < groups.count(GroupKind::Icon); ++i) {
        const IconGroup group = groups.group(GroupKind::Icon, i);
        if (!budget.take(group, json.size())) {
            return std::nullopt;
        }
        const GroupLabel& label = group.label;
        json += i == 0 ? "\n" : ",\n";
        json += R"(  {"index": )" + std::to_string(i);
        json += R"(, "id": )" + (label.id ? std::to_string(*label.id) : std::string("null"));
        json += R"(, "name": )" +
                (!label.id && !isIconFile(groups) ? jsonString(label.name) : std::string("null"));
        json +=
            R"(, "language": )" + (label.language ? std::to_string(*label.language) : std::string("null"));
        if (group.images.empty()) {
            json += R"(, "malformed": true, "images": []})";
            continue;
        }
        json += R"(, "images": [)";
        for (std::size_t j = 0; j < group.images.size(); ++j) {
            const StoredImage& image = group.images[j];
            json += (j == 0 ? "" : ", ");
            json += R"({"width": )" + std::to_string(image.outline.width) + R"(, "height": )" +
                    std::to_string(image.outline.height) + R"(, "bits": )" +
                    std::to_string(image.bitsPerPixel) + R"(, "format": ")" + (image.png ? "PNG" : "BMP") +
                    "\"}";
        }
        json += "]}";
    }
    return json + (groups.count(GroupKind::Icon) == 0 ? "]\n" : "\n]\n");
}

Extraction failed(const ExtractRequest& request, const std::string& why) {
    return Extraction{{}, request.inputPath + ": " + why};
}

Extraction madeOf(ExportedFile file, const ExtractRequest& request) {
    return file.failure == ExportFailure::None ? Extraction{std::move(file.bytes), {}}
                                               : failed(request, failureText(file.failure));
}

Extraction extractOrThrow(const ByteSource& source, const ExtractRequest& request) {
    const IconContainer groups = IconContainer::open(source);
    // Cursors are not extracted: their files are not taken as inputs, and a program's cursor
    // groups are passed over.
    const bool cursorFile =
        groups.type() == ContainerType::CursorFile || groups.type() == ContainerType::AnimatedCursor;
    if (groups.failure() == ContainerFailure::NotIconContainer || cursorFile) {
        return failed(request, "not a Windows program or library file, nor an icon file");
    }
    if (groups.count(GroupKind::Icon) == 0) {
        return failed(request, std::string(kNoIconGroup));
    }
    if (request.format == ExtractFormat::List || request.format == ExtractFormat::JsonList) {
        const auto listing = request.format == ExtractFormat::List ? listText(groups) : listJson(groups);
        if (!listing) {
            return failed(request, "holds more icon groups than a listing takes (" +
                                       std::to_string(kMostListedEntries) + " group entries, " +
                                       std::to_string(kMostListingBytes >> 20) + " MiB of text)");
        }
        return Extraction{bytesOf(*listing), {}};
    }
    std::size_t index = request.index.value_or(0);
    if (request.id) {
        const auto found = groups.find(GroupKind::Icon, *request.id);
        if (!found) {
            return failed(request, "holds no icon group with the id " + *request.id);
        }
        index = *found;
    } else if (index >= groups.count(GroupKind::Icon)) {
        return failed(request, "holds no icon group " + std::to_string(index) + " (it holds " +
                                   std::to_string(groups.count(GroupKind::Icon)) + ", the first is 0)");
    }
    const IconGroup group = groups.group(GroupKind::Icon, index);
    if (group.images.empty()) {
        return failed(request, failureText(ExportFailure::Malformed));
    }
    return madeOf(request.format == ExtractFormat::Png ? imagePngFile(groups, group, request.size)
                                                       : groupIconFile(groups, group),
                  request);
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
