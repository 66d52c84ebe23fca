/*
 * Walks from a program file to its decoded icons: signature, resources, group directory, then the
 * images, each handed to the visitor as soon as it decodes. A failure before the loop ends the
 * walk with its own reason, while a bad image is only skipped and the outcome is settled after the
 * last one.
 */
#include "preview/FirstIconGroup.h"

#include "preview/IconImageDecoder.h"
#include "preview/IconResources.h"

#include <set>

namespace quillbeck {

namespace {
// One image that ran out of resources outweighs any number of malformed ones.
GroupFailure whyNoImageDecoded(bool anyOutOfResources) {
    return anyOutOfResources ? GroupFailure::OutOfResources : GroupFailure::Malformed;
}
}  // namespace

GroupFailure visitFirstIconGroup(const ByteSource& source,
                                 const std::function<void(DecodedGroupImage&&)>& visit) {
    if (!hasDosSignature(source)) {
        return GroupFailure::NotProgram;
    }
    const auto resources = readProgramIconResources(source);
    // groupBytes can hold a value only if resources does, so past the next check resources may be
    // dereferenced freely.
    const auto groupBytes = resources ? resources->group(0) : std::nullopt;
    if (!groupBytes) {
        return GroupFailure::NoIconGroup;
    }
    const auto entries = readGroupIconEntries(*groupBytes);
    if (!entries) {
        return GroupFailure::Malformed;
    }
    std::set<std::uint16_t> seen;
    bool anyDecoded = false;
    bool anyOutOfResources = false;
    for (const GroupIconEntry& entry : *entries) {
        // The id is recorded before decoding, so a repeat is skipped even when its first listing
        // failed.
        if (!seen.insert(entry.id).second) {
            continue;
        }
        const auto data = resources->icon(entry.id);
        if (!data) {
            continue;
        }
        DecodedImage decoded = decodeIconImage(*data, platform::Size{0, 0}, kProgramFileRules);
        if (!decoded.ok()) {
            anyOutOfResources = anyOutOfResources || decoded.failure == DecodeFailure::OutOfResources;
            continue;
        }
        anyDecoded = true;
        visit(DecodedGroupImage{entry, std::move(decoded.image)});
    }
    return anyDecoded ? GroupFailure::None : whyNoImageDecoded(anyOutOfResources);
}

}  // namespace quillbeck
