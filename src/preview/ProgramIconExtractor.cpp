/*
 * Takes one icon out of a Windows program or library and turns it into an icon handle.
 * ProgramFile::read goes from the DOS header through the PE and optional headers to the section
 * table, and keeps the address of the resource directory and the sections. ResourceTree uses these
 * to turn loaded-image addresses into file reads. It is asked first for an icon group, from which
 * chooseGroupIconEntry picks the entry that suits the screen, and then for that entry's image by
 * number. Steps that meet unusable data return an empty optional, which the extractProgramIcon
 * functions turn into kNoIcon.
 */
#include "preview/ProgramIconExtractor.h"

#include "platform/ByteReader.h"
#include "preview/IconImageDecoder.h"

#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

namespace quillbeck {

namespace {
using platform::ByteReader;
using platform::IconHandle;
using platform::kNoIcon;

constexpr std::uint16_t kDosSignature = 0x5A4D;  // "MZ"
// The PE header pointer fills the last four of these bytes, 60 to 63, so one read of this size
// covers both fields that are needed.
constexpr std::uint64_t kDosHeaderSize = 64;
constexpr std::uint64_t kPeHeaderPointerOffset = 0x3C;
constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
// Inside the optional header: the count of data directories, then the directories themselves.
constexpr std::uint64_t kPe32DirectoryCountOffset = 92;
// PE32+ stores four stack and heap sizes in 8 bytes instead of 4, which puts the count 16 bytes
// further on: 92 + 16 = 108.
constexpr std::uint64_t kPe32PlusDirectoryCountOffset = 108;
// Counted from zero, so a file must state at least three directories to have this one.
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint64_t kDataDirectorySize = 8;

constexpr std::uint32_t kIconResourceType = 3;
constexpr std::uint32_t kGroupIconResourceType = 14;
// Tested in an entry's `name`: when set, the other bits locate a name string; when clear, the
// field is a plain number.
constexpr std::uint32_t kNamedEntryFlag = 0x80000000;
// The same bit, but tested in `offsetToData`: set, the entry leads to another directory; clear, to
// a data entry.
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000;
// No icon image or group is anywhere near this large; a size above it is taken as malformed
// rather than allocated.
constexpr std::size_t kMaxResourceBytes = std::size_t{16} << 20;
constexpr int kStatedZeroSize = 256;

// The sizes of these header structs are used as on-disk sizes in reads and offset sums, so padding
// would shift everything after them; the assertions guard against that.
struct CoffFileHeader {
    std::uint16_t machine = 0;
    std::uint16_t numberOfSections = 0;
    std::uint32_t timeDateStamp = 0;
    std::uint32_t pointerToSymbolTable = 0;
    std::uint32_t numberOfSymbols = 0;
    std::uint16_t sizeOfOptionalHeader = 0;
    std::uint16_t characteristics = 0;
};
static_assert(sizeof(CoffFileHeader) == 20);

struct SectionHeader {
    std::uint8_t name[8] = {};
    std::uint32_t virtualSize = 0;
    std::uint32_t virtualAddress = 0;
    std::uint32_t sizeOfRawData = 0;
    std::uint32_t pointerToRawData = 0;
    std::uint32_t pointerToRelocations = 0;
    std::uint32_t pointerToLinenumbers = 0;
    std::uint16_t numberOfRelocations = 0;
    std::uint16_t numberOfLinenumbers = 0;
    std::uint32_t characteristics = 0;
};
static_assert(sizeof(SectionHeader) == 40);

struct ResourceDirectoryHeader {
    std::uint32_t characteristics = 0;
    std::uint32_t timeDateStamp = 0;
    std::uint16_t majorVersion = 0;
    std::uint16_t minorVersion = 0;
    std::uint16_t numberOfNamedEntries = 0;
    std::uint16_t numberOfIdEntries = 0;
};
static_assert(sizeof(ResourceDirectoryHeader) == 16);

struct ResourceDirectoryEntry {
    std::uint32_t name = 0;
    std::uint32_t offsetToData = 0;
    bool named() const { return (name & kNamedEntryFlag) != 0; }
    bool subdirectory() const { return (offsetToData & kSubdirectoryFlag) != 0; }
    std::uint32_t offset() const { return offsetToData & ~kSubdirectoryFlag; }
};
static_assert(sizeof(ResourceDirectoryEntry) == 8);

struct ResourceDataEntry {
    std::uint32_t offsetToData = 0;  // an address in the loaded image, not a file offset
    std::uint32_t size = 0;
    std::uint32_t codePage = 0;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(ResourceDataEntry) == 16);

struct GroupIconHeader {
    std::uint16_t reserved = 0;
    std::uint16_t type = 0;
    std::uint16_t count = 0;
};
static_assert(sizeof(GroupIconHeader) == 6);

// The parts of a program file's headers that lead to its resources.
class ProgramFile {
public:
    static std::optional<ProgramFile> read(const ByteSource& source);

    // Where `size` bytes at the loaded-image address `rva` lie in the file, if one section's
    // file data holds them all.
    std::optional<std::uint64_t> fileOffset(std::uint32_t rva, std::uint64_t size) const;
    std::uint32_t resourceRva() const { return resourceRva_; }

private:
    std::uint32_t resourceRva_ = 0;
    // In table order. fileOffset takes the first section that fits, so the order decides where
    // sections overlap.
    std::vector<SectionHeader> sections_;
};

// Returns the pointer as stored, without comparing it to the file's length. A wrong value shows up
// in readCoffHeader, as a failed read or a missing signature.
std::optional<std::uint32_t> peHeaderOffset(const ByteSource& source) {
    const auto dosHeader = source.read(0, kDosHeaderSize);
    if (!dosHeader) {
        return std::nullopt;
    }
    ByteReader reader(*dosHeader);
    if (reader.u16() != kDosSignature || !reader.seek(kPeHeaderPointerOffset)) {
        return std::nullopt;
    }
    return reader.u32();
}

std::optional<CoffFileHeader> readCoffHeader(const ByteSource& source, std::uint64_t offset) {
    // Signature and header come in one read of 4 + 20 bytes, which is why the fields below are
    // dereferenced without a check.
    const auto bytes = source.read(offset, sizeof(std::uint32_t) + sizeof(CoffFileHeader));
    if (!bytes) {
        return std::nullopt;
    }
    ByteReader reader(*bytes);
    if (reader.u32() != kPeSignature) {
        return std::nullopt;
    }
    CoffFileHeader header;
    header.machine = *reader.u16();
    header.numberOfSections = *reader.u16();
    header.timeDateStamp = *reader.u32();
    header.pointerToSymbolTable = *reader.u32();
    header.numberOfSymbols = *reader.u32();
    header.sizeOfOptionalHeader = *reader.u16();
    header.characteristics = *reader.u16();
    return header;
}

// The address of the resource directory from the optional header's data directories.
std::optional<std::uint32_t> resourceDirectoryRva(std::span<const std::byte> optionalHeader) {
    ByteReader reader(optionalHeader);
    // With fewer than two bytes `magic` is empty, equals neither constant, and so ends in the else
    // branch.
    const auto magic = reader.u16();
    std::uint64_t countOffset = 0;
    if (magic == kPe32Magic) {
        countOffset = kPe32DirectoryCountOffset;
    } else if (magic == kPe32PlusMagic) {
        countOffset = kPe32PlusDirectoryCountOffset;
    } else {
        return std::nullopt;
    }
    if (!reader.seek(countOffset)) {
        return std::nullopt;
    }
    const auto directoryCount = reader.u32();
    // After the 4-byte count, two entries of 8 bytes are skipped, so the resource entry is read at
    // 92 + 4 + 16 = 112 in PE32 and at 128 in PE32+. The stated count is tested too, because bytes
    // beyond it are not directory entries.
    if (!directoryCount || *directoryCount <= kResourceDirectoryIndex ||
        !reader.skip(kResourceDirectoryIndex * kDataDirectorySize)) {
        return std::nullopt;
    }
    const auto rva = reader.u32();
    const auto size = reader.u32();
    // The reads go in order, so a present `size` means `rva` is present as well. A zero in either
    // field is taken as having no resources.
    if (!size || *rva == 0 || *size == 0) {
        return std::nullopt;
    }
    return rva;
}

// Takes 40 bytes and leaves the reader at the next header. Nothing is checked here, so the caller
// must already hold the whole table.
SectionHeader readSectionHeader(ByteReader& reader) {
    SectionHeader section;
    for (auto& letter : section.name) {
        letter = *reader.u8();
    }
    section.virtualSize = *reader.u32();
    section.virtualAddress = *reader.u32();
    section.sizeOfRawData = *reader.u32();
    section.pointerToRawData = *reader.u32();
    section.pointerToRelocations = *reader.u32();
    section.pointerToLinenumbers = *reader.u32();
    section.numberOfRelocations = *reader.u16();
    section.numberOfLinenumbers = *reader.u16();
    section.characteristics = *reader.u32();
    return section;
}

std::optional<ProgramFile> ProgramFile::read(const ByteSource& source) {
    const auto peOffset = peHeaderOffset(source);
    if (!peOffset) {
        return std::nullopt;
    }
    const auto coff = readCoffHeader(source, *peOffset);
    if (!coff) {
        return std::nullopt;
    }
    // Widened before adding: a pointer near 0xFFFFFFFF plus 24 would wrap in 32 bits and land near
    // the start of the file.
    const std::uint64_t optionalHeaderOffset = std::uint64_t{*peOffset} + sizeof(std::uint32_t) + sizeof(CoffFileHeader);
    const auto optionalHeader = source.read(optionalHeaderOffset, coff->sizeOfOptionalHeader);
    if (!optionalHeader) {
        return std::nullopt;
    }
    const auto resourceRva = resourceDirectoryRva(*optionalHeader);
    // The table is found by the optional header's stated size, not by a fixed PE32 or PE32+
    // length. With a 16-bit section count it is at most 65535 * 40 bytes, about 2.5 MiB.
    const auto sectionTable = source.read(optionalHeaderOffset + coff->sizeOfOptionalHeader,
                                          std::size_t{coff->numberOfSections} * sizeof(SectionHeader));
    if (!resourceRva || !sectionTable) {
        return std::nullopt;
    }
    ProgramFile file;
    file.resourceRva_ = *resourceRva;
    ByteReader reader(*sectionTable);
    for (std::uint16_t i = 0; i < coff->numberOfSections; ++i) {
        file.sections_.push_back(readSectionHeader(reader));
    }
    return file;
}

std::optional<std::uint64_t> ProgramFile::fileOffset(std::uint32_t rva, std::uint64_t size) const {
    for (const SectionHeader& section : sections_) {
        const std::uint64_t start = section.virtualAddress;
        // Measured by the data stored in the file, not by `virtualSize`, since a section can take
        // up more memory than the file has bytes for.
        const std::uint64_t end = start + section.sizeOfRawData;
        // The size is compared with what is left of the section, so a huge `size` cannot overflow
        // a sum. For a section at 0x3000 with 0x200 bytes stored from file offset 0x1400, address
        // 0x3010 gives 0x1410 for up to 0x1F0 bytes and nothing for 0x1F1.
        if (rva >= start && rva < end && size <= end - rva) {
            return std::uint64_t{section.pointerToRawData} + (rva - start);
        }
    }
    return std::nullopt;
}

// The resource tree: type directory, name directory, language directory, then a data entry.
// The walk goes down exactly those three levels and never follows a link further, so a link that
// points back up the tree cannot make it loop.
class ResourceTree {
public:
    // Only references are kept, so `source` and `file` must outlive the tree.
    ResourceTree(const ByteSource& source, const ProgramFile& file) : source_(source), file_(file) {}

    // The entries of the directory at `offset` from the tree's start, named ones first, as stored.
    std::optional<std::vector<ResourceDirectoryEntry>> directory(std::uint32_t offset) const;
    // The bytes of the resource under a name entry, in its first language.
    std::optional<std::vector<std::byte>> firstLanguageData(const ResourceDirectoryEntry& name) const;
    // The name directory under the first numbered entry equal to `type`; nothing if there is no
    // such entry or it does not lead to a directory.
    std::optional<std::vector<ResourceDirectoryEntry>> namesOfType(std::uint32_t type) const;

private:
    // Two kinds of address are in use. Links inside the tree count from the start of the resource
    // directory and go through readTree; a data entry's `offsetToData` is already a loaded-image
    // address and goes straight to readImage.
    std::optional<std::vector<std::byte>> readTree(std::uint64_t offset, std::uint64_t size) const;
    std::optional<std::vector<std::byte>> readImage(std::uint32_t rva, std::uint64_t size) const;

    const ByteSource& source_;
    const ProgramFile& file_;
};

std::optional<std::vector<std::byte>> ResourceTree::readImage(std::uint32_t rva, std::uint64_t size) const {
    const auto offset = file_.fileOffset(rva, size);
    // A data entry can state nearly 4 GiB, and a section header can claim to hold it, so the size
    // is limited before anything is read. Exactly 16 MiB still passes.
    if (!offset || size > kMaxResourceBytes) {
        return std::nullopt;
    }
    return source_.read(*offset, static_cast<std::size_t>(size));
}

std::optional<std::vector<std::byte>> ResourceTree::readTree(std::uint64_t offset, std::uint64_t size) const {
    // Added in 64 bits, so that a sum beyond the 32-bit address range is refused instead of
    // wrapping round to a low address.
    const std::uint64_t rva = file_.resourceRva() + offset;
    if (rva > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return readImage(static_cast<std::uint32_t>(rva), size);
}

std::optional<std::vector<ResourceDirectoryEntry>> ResourceTree::directory(std::uint32_t offset) const {
    const auto headerBytes = readTree(offset, sizeof(ResourceDirectoryHeader));
    if (!headerBytes) {
        return std::nullopt;
    }
    ByteReader header(*headerBytes);
    header.skip(offsetof(ResourceDirectoryHeader, numberOfNamedEntries));
    // At most 65535 + 65535 entries, or 1048560 bytes, which stays below kMaxResourceBytes. The
    // entries are read before the vector is sized, so a count the file cannot back fails at the
    // read.
    const std::size_t count = std::size_t{*header.u16()} + *header.u16();
    const auto entryBytes =
        readTree(std::uint64_t{offset} + sizeof(ResourceDirectoryHeader), count * sizeof(ResourceDirectoryEntry));
    if (!entryBytes) {
        return std::nullopt;
    }
    std::vector<ResourceDirectoryEntry> entries(count);
    ByteReader reader(*entryBytes);
    for (auto& entry : entries) {
        entry.name = *reader.u32();
        entry.offsetToData = *reader.u32();
    }
    return entries;
}

std::optional<std::vector<ResourceDirectoryEntry>> ResourceTree::namesOfType(std::uint32_t type) const {
    const auto types = directory(0);
    if (!types) {
        return std::nullopt;
    }
    for (const ResourceDirectoryEntry& entry : *types) {
        if (!entry.named() && entry.name == type) {
            return entry.subdirectory() ? directory(entry.offset()) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::byte>> ResourceTree::firstLanguageData(const ResourceDirectoryEntry& name) const {
    if (!name.subdirectory()) {
        return std::nullopt;
    }
    const auto languages = directory(name.offset());
    // The empty case has to be tested before front() is called. Named entries are stored first, so
    // "first language" means first in the directory, not the lowest language number.
    if (!languages || languages->empty() || languages->front().subdirectory()) {
        return std::nullopt;
    }
    const auto dataEntryBytes = readTree(languages->front().offset(), sizeof(ResourceDataEntry));
    if (!dataEntryBytes) {
        return std::nullopt;
    }
    ByteReader reader(*dataEntryBytes);
    ResourceDataEntry data;
    data.offsetToData = *reader.u32();
    data.size = *reader.u32();
    return readImage(data.offsetToData, data.size);
}

std::optional<std::vector<GroupIconEntry>> readGroup(std::span<const std::byte> bytes) {
    ByteReader reader(bytes);
    GroupIconHeader header;
    header.reserved = reader.u16().value_or(0);
    header.type = reader.u16().value_or(0);
    const auto count = reader.u16();
    // Dividing what remains avoids a multiplication by the stated count. Once this passes, all the
    // entries are there in full, and the loop below can dereference each read.
    if (!count || *count == 0 || reader.remaining() / kGroupIconEntrySize < *count) {
        return std::nullopt;
    }
    header.count = *count;
    std::vector<GroupIconEntry> entries(header.count);
    for (GroupIconEntry& entry : entries) {
        entry.width = *reader.u8();
        entry.height = *reader.u8();
        entry.colorCount = *reader.u8();
        entry.reserved = *reader.u8();
        entry.planes = *reader.u16();
        entry.bitCount = *reader.u16();
        entry.bytesInResource = *reader.u32();
        entry.id = *reader.u16();
    }
    return entries;
}

// A byte cannot hold 256, so icon entries store that side as 0.
int statedSize(std::uint8_t stated) {
    return stated == 0 ? kStatedZeroSize : stated;
}

struct SizeDifference {
    int width = 0;
    int height = 0;
    int sum() const { return width + height; }
    friend bool operator==(const SizeDifference&, const SizeDifference&) = default;
};

// The differences are absolute, so a smaller and a larger image can tie: against 32x32, both 16x16
// and 48x48 give {16, 16}.
SizeDifference differenceOf(const GroupIconEntry& entry, platform::Size target) {
    return {std::abs(statedSize(entry.width) - target.width), std::abs(statedSize(entry.height) - target.height)};
}

// The first numbered entry equal to `id` decides; if its data cannot be read, a later duplicate is
// not tried.
std::optional<std::vector<std::byte>> iconImageData(const ResourceTree& tree, std::uint16_t id) {
    const auto icons = tree.namesOfType(kIconResourceType);
    if (!icons) {
        return std::nullopt;
    }
    for (const ResourceDirectoryEntry& entry : *icons) {
        if (!entry.named() && entry.name == id) {
            return tree.firstLanguageData(entry);
        }
    }
    return std::nullopt;
}

IconHandle iconFromImageData(std::span<const std::byte> data) {
    // The decoder is given the same system size that the group entry was chosen for.
    DecodedImage decoded = decodeIconImage(data, platform::systemIconSize(), kProgramFileRules);
    return decoded.ok() ? platform::createIcon(std::move(decoded.image)) : kNoIcon;
}
}  // namespace

// Size is settled first and colour depth only among entries equally far off in both width and
// height. `entries` must not be empty, since entries[nearest] is read even if the first loop never
// runs; readGroup keeps to this by refusing a count of zero.
std::size_t chooseGroupIconEntry(std::span<const GroupIconEntry> entries, platform::Size target, int screenDepth) {
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (differenceOf(entries[i], target).sum() < differenceOf(entries[nearest], target).sum()) {
            nearest = i;
        }
    }
    const SizeDifference difference = differenceOf(entries[nearest], target);
    std::size_t best = nearest;
    // Starting after `nearest` misses nothing: an earlier entry with the same difference would
    // have been picked as nearest itself. At depth 32, same-sized entries of 4, 8 and 32 bits are
    // 28, 24 and 0 away, so the third wins; on a tie the earlier one stays.
    for (std::size_t i = nearest + 1; i < entries.size(); ++i) {
        if (differenceOf(entries[i], target) == difference &&
            std::abs(entries[i].bitCount - screenDepth) < std::abs(entries[best].bitCount - screenDepth)) {
            best = i;
        }
    }
    return best;
}

// `groupIndex` is a position in the stored directory, named groups before numbered ones, and not a
// resource number.
IconHandle extractProgramIcon(const ByteSource& source, std::size_t groupIndex) {
    const auto file = ProgramFile::read(source);
    if (!file) {
        return kNoIcon;
    }
    const ResourceTree tree(source, *file);
    const auto groups = tree.namesOfType(kGroupIconResourceType);
    if (!groups || groupIndex >= groups->size()) {
        return kNoIcon;
    }
    const auto groupBytes = tree.firstLanguageData((*groups)[groupIndex]);
    const auto group = groupBytes ? readGroup(*groupBytes) : std::nullopt;
    if (!group) {
        return kNoIcon;
    }
    const GroupIconEntry& chosen =
        (*group)[chooseGroupIconEntry(*group, platform::systemIconSize(), platform::screenColorDepth())];
    const auto imageData = iconImageData(tree, chosen.id);
    return imageData ? iconFromImageData(*imageData) : kNoIcon;
}

IconHandle extractProgramIcon(const std::string& path, std::size_t groupIndex) {
    const auto source = FileByteSource::open(path);
    return source ? extractProgramIcon(*source, groupIndex) : kNoIcon;
}

// Fills `icons` slots from consecutive groups starting at `iconIndex`. Only large icons are
// extracted and counted; small slots are set to kNoIcon, and either array may be null. A slot
// whose icon cannot be had gets kNoIcon and the loop goes on, so the result can be less than
// `icons`.
unsigned ExtractIconExA(const std::string& path, int iconIndex, IconHandle* largeIcons, IconHandle* smallIcons,
                        unsigned icons) {
    unsigned made = 0;
    for (unsigned i = 0; i < icons; ++i) {
        if (smallIcons != nullptr) {
            smallIcons[i] = kNoIcon;
        }
        if (largeIcons == nullptr) {
            continue;
        }
        // The sign is tested before the cast, which would turn -1 into a huge index. The file is
        // opened again for each slot.
        largeIcons[i] = iconIndex < 0 ? kNoIcon : extractProgramIcon(path, static_cast<std::size_t>(iconIndex) + i);
        if (largeIcons[i] != kNoIcon) {
            ++made;
        }
    }
    return made;
}

}  // namespace quillbeck
