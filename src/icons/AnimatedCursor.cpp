#include "icons/ContainerReader.h"
#include "icons/SignaturesAndResourceTypes.h"
#include "platform/files/ByteReader.h"

namespace quillbeck {

namespace {
using platform::ByteReader;

// Chunk ids and list types, read as little-endian numbers.
constexpr std::uint32_t kListChunk = 0x5453494C;   // "LIST"
constexpr std::uint32_t kFramesList = 0x6D617266;  // "fram"
constexpr std::uint32_t kIconChunk = 0x6E6F6369;   // "icon"

// Real animated cursors hold a few dozen frames, a few hundred at the very most, in a handful of
// chunks; a file can state millions of empty chunks. A list is walked no further than this.
constexpr std::size_t kMostChunks = 4096;
constexpr std::size_t kMostFrames = 1024;

struct RiffHeader {
    std::uint32_t signature = 0;
    std::uint32_t size = 0;  // of the form and the chunks after it
    std::uint32_t form = 0;
};
template <typename Visit>
constexpr void fields(RiffHeader& value, Visit&& visit) {
    visit(value.signature);
    visit(value.size);
    visit(value.form);
}
static_assert(sizeof(RiffHeader) == 12 && platform::diskSizeOf<RiffHeader>() == 12);

struct ChunkHeader {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
};
template <typename Visit>
constexpr void fields(ChunkHeader& value, Visit&& visit) {
    visit(value.id);
    visit(value.size);
}
static_assert(sizeof(ChunkHeader) == 8 && platform::diskSizeOf<ChunkHeader>() == 8);

struct Chunk {
    std::uint32_t id = 0;
    ResourcePlace data;
};

template <typename Value>
std::optional<Value> readAt(const ByteSource& source, std::uint64_t offset) {
    const auto bytes = source.read(offset, sizeof(Value));
    return bytes ? ByteReader(*bytes).read<Value>() : std::nullopt;
}

// The chunks that `list` holds, in order, the first kMostChunks of them. Each starts on an even
// offset; a chunk that runs past the list's end, or one that cannot be read, ends the walk.
std::vector<Chunk> chunksIn(const ByteSource& source, const ResourcePlace& list) {
    std::vector<Chunk> chunks;
    std::uint64_t at = 0;
    while (chunks.size() < kMostChunks && platform::rangeInside(at, sizeof(ChunkHeader), list.size)) {
        const auto header = readAt<ChunkHeader>(source, list.offset + at);
        const std::uint64_t dataAt = at + sizeof(ChunkHeader);
        if (!header || !platform::rangeInside(dataAt, header->size, list.size)) {
            break;
        }
        chunks.push_back({header->id, ResourcePlace{list.offset + dataAt, header->size}});
        at = dataAt + header->size + (header->size & 1U);
    }
    return chunks;
}

// The chunks after the form, as far as the file holds them.
std::optional<ResourcePlace> formChunks(const ByteSource& source) {
    const auto header = readAt<RiffHeader>(source, 0);
    if (!header || header->signature != kRiffSignature || header->form != kAnimatedCursorForm) {
        return std::nullopt;
    }
    const std::uint64_t stated =
        header->size < sizeof(header->form) ? 0 : header->size - sizeof(header->form);
    return ResourcePlace{sizeof(RiffHeader), std::min(stated, source.size() - sizeof(RiffHeader))};
}

// The frames of the first "fram" list: each "icon" chunk in it is an icon or cursor file.
std::vector<ResourcePlace> framesOf(const ByteSource& source, const ResourcePlace& form) {
    std::vector<ResourcePlace> frames;
    for (const Chunk& chunk : chunksIn(source, form)) {
        const auto listType = chunk.id == kListChunk && chunk.data.size >= sizeof(std::uint32_t)
                                  ? readAt<std::uint32_t>(source, chunk.data.offset)
                                  : std::nullopt;
        if (listType != kFramesList) {
            continue;
        }
        const ResourcePlace items{chunk.data.offset + sizeof(std::uint32_t),
                                  chunk.data.size - sizeof(std::uint32_t)};
        for (const Chunk& item : chunksIn(source, items)) {
            if (item.id == kIconChunk && frames.size() < kMostFrames) {
                frames.push_back(item.data);
            }
        }
        break;
    }
    return frames;
}

// Each frame is a group of cursor images; its file's directory is read when the group is.
class AnimatedCursor final : public ContainerReader {
public:
    AnimatedCursor(const ByteSource& source, std::vector<ResourcePlace> frames)
        : source_(source), frames_(std::move(frames)) {}

    std::size_t groupCount(GroupKind kind) const override {
        return kind == GroupKind::Cursor ? frames_.size() : 0;
    }
    GroupLabel groupLabel(GroupKind /*kind*/, std::size_t /*index*/) const override { return {}; }
    std::optional<ResourcePlace> directoryPlace(GroupKind kind, std::size_t index) const override {
        return index < groupCount(kind) ? std::optional(frames_[index]) : std::nullopt;
    }
    std::optional<std::vector<ImageStatement>> readDirectory(GroupKind /*kind*/,
                                                             const ResourcePlace& directory) const override {
        auto frame = readIconDirectoryAt(source_, directory);
        return frame ? std::optional(std::move(frame->statements)) : std::nullopt;
    }
    IconImageRules rules() const override { return kIconFileRules; }

private:
    const ByteSource& source_;
    std::vector<ResourcePlace> frames_;
};
}  // namespace

OpenedContainer openAnimatedCursor(const ByteSource& source) {
    const auto form = formChunks(source);
    if (!form) {
        return {};
    }
    auto frames = framesOf(source, *form);
    if (frames.empty()) {
        return {ContainerType::AnimatedCursor, nullptr};
    }
    return {ContainerType::AnimatedCursor, std::make_unique<AnimatedCursor>(source, std::move(frames))};
}

}  // namespace quillbeck
