#include "extractor/Extraction.h"

#include "extractor/GroupExport.h"
#include "extractor/IconGroups.h"

#include <new>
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
            return "malformed icon group";
        case ExportFailure::OutOfResources:
            return "icon image too large";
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

std::string listText(const IconGroups& groups) {
    std::string text;
    for (std::size_t i = 0; i < groups.count(); ++i) {
        const auto group = groups.group(i);
        const GroupLabel label = groups.label(i);
        text += std::to_string(i) + " " + labelText(label, groups.iconFile());
        if (label.language) {
            text += " language " + std::to_string(*label.language);
        }
        text += ":";
        if (!group) {
            text += " malformed\n";
            continue;
        }
        for (std::size_t j = 0; j < group->images.size(); ++j) {
            text += (j == 0 ? " " : ", ") + describeImage(group->images[j]);
        }
        text += "\n";
    }
    return text;
}

std::string listJson(const IconGroups& groups) {
    std::string json = "[";
    for (std::size_t i = 0; i < groups.count(); ++i) {
        const auto group = groups.group(i);
        const GroupLabel label = groups.label(i);
        json += i == 0 ? "\n" : ",\n";
        json += R"(  {"index": )" + std::to_string(i);
        json += R"(, "id": )" + (label.id ? std::to_string(*label.id) : std::string("null"));
        json += R"(, "name": )" +
                (!label.id && !groups.iconFile() ? jsonString(label.name) : std::string("null"));
        json +=
            R"(, "language": )" + (label.language ? std::to_string(*label.language) : std::string("null"));
        if (!group) {
            json += R"(, "malformed": true, "images": []})";
            continue;
        }
        json += R"(, "images": [)";
        for (std::size_t j = 0; j < group->images.size(); ++j) {
            const StoredImage& image = group->images[j];
            json += (j == 0 ? "" : ", ");
            json += R"({"width": )" + std::to_string(image.outline.width) + R"(, "height": )" +
                    std::to_string(image.outline.height) + R"(, "bits": )" +
                    std::to_string(image.bitsPerPixel) + R"(, "format": ")" + (image.png ? "PNG" : "BMP") +
                    "\"}";
        }
        json += "]}";
    }
    return json + (groups.count() == 0 ? "]\n" : "\n]\n");
}

std::string failed(const ExtractRequest& request, const std::string& why) {
    return request.inputPath + ": " + why;
}

std::string sent(const ByteSink& sink, const std::vector<std::byte>& bytes, const ExtractRequest& request) {
    return sink(bytes) ? std::string() : failed(request, "the output took no more");
}

std::string extractOrThrow(const ByteSource& source, const ExtractRequest& request, const ByteSink& sink) {
    const IconGroups groups = IconGroups::read(source);
    switch (groups.failure()) {
        case GroupsFailure::NotIconHolder:
            return failed(request, "not a Windows program or library file, nor an icon file");
        case GroupsFailure::NoIconGroup:
            return failed(request, "holds no icon group");
        case GroupsFailure::None:
            break;
    }
    if (request.format == ExtractFormat::List) {
        return sent(sink, bytesOf(listText(groups)), request);
    }
    if (request.format == ExtractFormat::JsonList) {
        return sent(sink, bytesOf(listJson(groups)), request);
    }
    std::size_t index = request.index.value_or(0);
    if (request.id) {
        const auto found = groups.find(*request.id);
        if (!found) {
            return failed(request, "holds no icon group with the id " + *request.id);
        }
        index = *found;
    } else if (index >= groups.count()) {
        return failed(request, "holds no icon group " + std::to_string(index) + " (it holds " +
                                   std::to_string(groups.count()) + ", the first is 0)");
    }
    const auto group = groups.group(index);
    if (!group) {
        return failed(request, failureText(ExportFailure::Malformed));
    }
    if (request.format == ExtractFormat::Png) {
        const ExportedFile file = imagePngFile(groups, *group, request.size);
        return file.failure == ExportFailure::None ? sent(sink, file.bytes, request)
                                                   : failed(request, failureText(file.failure));
    }
    // Written as it is read, one image at a time.
    const ExportFailure failure = writeIconFile(groups, *group, sink);
    return failure == ExportFailure::None ? std::string() : failed(request, failureText(failure));
}
}  // namespace

std::string extract(const ByteSource& source, const ExtractRequest& request, const ByteSink& sink) {
    try {
        return extractOrThrow(source, request, sink);
    } catch (const std::bad_alloc&) {
        return failed(request, "needs more memory than an icon may take");
    }
}

Extraction extract(const ByteSource& source, const ExtractRequest& request) {
    Extraction extraction;
    extraction.failure = extract(source, request, [&extraction](std::span<const std::byte> piece) {
        extraction.bytes.insert(extraction.bytes.end(), piece.begin(), piece.end());
        return true;
    });
    if (!extraction.ok()) {
        extraction.bytes.clear();
    }
    return extraction;
}

}  // namespace quillbeck
