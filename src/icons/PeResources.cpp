/*
 * Finds the icon and cursor groups of a PE file and tells where their bytes and those of their
 * images lie. The headers give the address of the resource directory and the section table, and
 * the sections turn loaded-image addresses into file offsets. With these the resource tree is
 * walked from types to names, and the name entries of each kind's groups and images are kept.
 * Languages and data places are looked up only when a label or place is asked for, then
 * remembered. Missing or cut-short data gives an empty result.
 */
#include "icons/IconResources.h"
#include "icons/SignaturesAndResourceTypes.h"
#include "platform/files/ByteReader.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>

namespace quillbeck {

namespace {
using platform::ByteReader;

// Inside the optional header: the count of data directories, then the directories themselves.
constexpr std::uint64_t kPe32DirectoryCountOffset = 92;
// The 64-bit header keeps its count 16 bytes further on than the 32-bit one, because its stack and
// heap sizes are 8 bytes wide instead of 4.
constexpr std::uint64_t kPe32PlusDirectoryCountOffset = 108;
// Counted from 0, so a header must state at least three directories to have this one.
constexpr std::uint32_t kResourceDirectoryIndex = 2;
// The same top bit is used in two different fields: in an entry's name it marks a string, in its
// offset a further directory.
constexpr std::uint32_t kNamedEntryFlag = 0x80000000;
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000;

struct CoffFileHeader {
    std::uint16_t machine = 0;
    std::uint16_t numberOfSections = 0;
    std::uint32_t timeDateStamp = 0;
    std::uint32_t pointerToSymbolTable = 0;
    std::uint32_t numberOfSymbols = 0;
    std::uint16_t sizeOfOptionalHeader = 0;
    std::uint16_t characteristics = 0;
};
// The members are visited in the order in which they stand on disk. Swapping two of the same width
// would still pass the size check below but would fill them with each other's values.
template <typename Visit>
constexpr void fields(CoffFileHeader& value, Visit&& visit) {
    visit(value.machine);
    visit(value.numberOfSections);
    visit(value.timeDateStamp);
    visit(value.pointerToSymbolTable);
    visit(value.numberOfSymbols);
    visit(value.sizeOfOptionalHeader);
    visit(value.characteristics);
}
// The size in memory is used to work out how many bytes to read and where the next header starts,
// while the reader takes the members one by one, so both sizes have to agree.
static_assert(sizeof(CoffFileHeader) == 20 && platform::diskSizeOf<CoffFileHeader>() == 20);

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
template <typename Visit>
constexpr void fields(SectionHeader& value, Visit&& visit) {
    visit(value.name);
    visit(value.virtualSize);
    visit(value.virtualAddress);
    visit(value.sizeOfRawData);
    visit(value.pointerToRawData);
    visit(value.pointerToRelocations);
    visit(value.pointerToLinenumbers);
    visit(value.numberOfRelocations);
    visit(value.numberOfLinenumbers);
    visit(value.characteristics);
}
// 8 bytes of name, six 32-bit values, two 16-bit ones and a last 32-bit one make 40. The section
// table is read as this size times the section count, so five sections take 200 bytes.
static_assert(sizeof(SectionHeader) == 40 && platform::diskSizeOf<SectionHeader>() == 40);

struct ResourceDirectoryHeader {
    std::uint32_t characteristics = 0;
    std::uint32_t timeDateStamp = 0;
    std::uint16_t majorVersion = 0;
    std::uint16_t minorVersion = 0;
    std::uint16_t numberOfNamedEntries = 0;
    std::uint16_t numberOfIdEntries = 0;
};
template <typename Visit>
constexpr void fields(ResourceDirectoryHeader& value, Visit&& visit) {
    visit(value.characteristics);
    visit(value.timeDateStamp);
    visit(value.majorVersion);
    visit(value.minorVersion);
    visit(value.numberOfNamedEntries);
    visit(value.numberOfIdEntries);
}
static_assert(sizeof(ResourceDirectoryHeader) == 16 && platform::diskSizeOf<ResourceDirectoryHeader>() == 16);

// An entry on any level of the tree. With the top bit set, the rest of each field is an offset
// from the tree's root: an offsetToData of 0x80000120 leads to a directory at 0x120, while 0x120
// alone leads to a data entry there. A name without the bit is a plain number.
struct ResourceDirectoryEntry {
    std::uint32_t name = 0;
    std::uint32_t offsetToData = 0;
    bool named() const { return (name & kNamedEntryFlag) != 0; }
    bool subdirectory() const { return (offsetToData & kSubdirectoryFlag) != 0; }
    std::uint32_t offset() const { return offsetToData & ~kSubdirectoryFlag; }
};
template <typename Visit>
constexpr void fields(ResourceDirectoryEntry& value, Visit&& visit) {
    visit(value.name);
    visit(value.offsetToData);
}
static_assert(sizeof(ResourceDirectoryEntry) == 8 && platform::diskSizeOf<ResourceDirectoryEntry>() == 8);

struct ResourceDataEntry {
    std::uint32_t offsetToData = 0;  // an address in the loaded image, not a file offset
    std::uint32_t size = 0;
    std::uint32_t codePage = 0;
    std::uint32_t reserved = 0;
};
template <typename Visit>
constexpr void fields(ResourceDataEntry& value, Visit&& visit) {
    visit(value.offsetToData);
    visit(value.size);
    visit(value.codePage);
    visit(value.reserved);
}
static_assert(sizeof(ResourceDataEntry) == 16 && platform::diskSizeOf<ResourceDataEntry>() == 16);

// One of the optional header's data directories: where a table lies in the loaded image.
struct DataDirectory {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};
template <typename Visit>
constexpr void fields(DataDirectory& value, Visit&& visit) {
    visit(value.rva);
    visit(value.size);
}
static_assert(sizeof(DataDirectory) == 8 && platform::diskSizeOf<DataDirectory>() == 8);

// The parts of a program file's headers that lead to its resources.
class PeFile {
public:
    // Gives nothing when the headers are cut short or name no resource directory, so a PeFile that
    // was read has a resource address other than 0.
    static std::optional<PeFile> read(const ByteSource& source, std::uint64_t headerOffset);

    // Where `size` bytes at the loaded-image address `rva` lie in the file, if one section's
    // file data holds them all.
    std::optional<std::uint64_t> fileOffset(std::uint64_t rva, std::uint64_t size) const;
    std::uint32_t resourceRva() const { return resourceRva_; }

private:
    std::uint32_t resourceRva_ = 0;
    std::vector<SectionHeader> sections_;
};

// Reads signature and header in one piece, so a file that ends inside either is refused before
// anything is interpreted.
std::optional<CoffFileHeader> readCoffHeader(const ByteSource& source, std::uint64_t offset) {
    const auto bytes = source.read(offset, sizeof(kPeSignature) + sizeof(CoffFileHeader));
    if (!bytes) {
        return std::nullopt;
    }
    ByteReader reader(*bytes);
    if (reader.u32() != kPeSignature) {
        return std::nullopt;
    }
    return reader.read<CoffFileHeader>();
}

// The address of the resource directory from the optional header's data directories.
std::optional<std::uint32_t> resourceDirectoryRva(std::span<const std::byte> optionalHeader) {
    ByteReader reader(optionalHeader);
    // If the header is too short for even this value, the empty result equals neither constant and
    // ends in the last branch.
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
    // The reader now stands at the first directory. Skipping two of 8 bytes each brings it to the
    // third, at 92 + 4 + 16 = 112 in a 32-bit header and 108 + 4 + 16 = 128 in a 64-bit one.
    if (!directoryCount || *directoryCount <= kResourceDirectoryIndex ||
        !reader.skip(kResourceDirectoryIndex * sizeof(DataDirectory))) {
        return std::nullopt;
    }
    const auto resources = reader.read<DataDirectory>();
    // An address or size of 0 means that the file has no resources. The size is not used beyond
    // this; how far the tree can be read depends on the sections.
    if (!resources || resources->rva == 0 || resources->size == 0) {
        return std::nullopt;
    }
    return resources->rva;
}

std::optional<PeFile> PeFile::read(const ByteSource& source, std::uint64_t headerOffset) {
    const auto coff = readCoffHeader(source, headerOffset);
    if (!coff) {
        return std::nullopt;
    }
    const std::uint64_t optionalHeaderOffset = headerOffset + sizeof(kPeSignature) + sizeof(CoffFileHeader);
    const auto optionalHeader = source.read(optionalHeaderOffset, coff->sizeOfOptionalHeader);
    if (!optionalHeader) {
        return std::nullopt;
    }
    const auto resourceRva = resourceDirectoryRva(*optionalHeader);
    // The section table starts where the optional header ends by its stated size, which varies
    // with the number of data directories, so no fixed size can be used here.
    const auto sectionTable = source.read(optionalHeaderOffset + coff->sizeOfOptionalHeader,
                                          std::size_t{coff->numberOfSections} * sizeof(SectionHeader));
    if (!resourceRva || !sectionTable) {
        return std::nullopt;
    }
    auto sections = ByteReader(*sectionTable).readArray<SectionHeader>(coff->numberOfSections);
    if (!sections) {
        return std::nullopt;
    }
    PeFile file;
    file.resourceRva_ = *resourceRva;
    file.sections_ = std::move(*sections);
    return file;
}

// Takes the first section whose stored bytes cover the whole range. With a section at address
// 0x5000, 0x600 bytes stored at file offset 0x2400, address 0x5120 and size 0x40 give 0x2400 +
// 0x120 = 0x2520. A range that starts inside a section but runs past its stored bytes gives
// nothing.
std::optional<std::uint64_t> PeFile::fileOffset(std::uint64_t rva, std::uint64_t size) const {
    for (const SectionHeader& section : sections_) {
        // Held in 64 bits so that adding two 32-bit values cannot wrap.
        const std::uint64_t start = section.virtualAddress;
        const std::uint64_t end = start + section.sizeOfRawData;
        // The size is compared with what is left after rva, not added to it, so a huge size cannot
        // wrap. The check that rva is below the end must come first, or the subtraction itself
        // could wrap.
        if (rva >= start && rva < end && size <= end - rva) {
            return std::uint64_t{section.pointerToRawData} + (rva - start);
        }
    }
    return std::nullopt;
}

// What a name entry's language directory leads to: the first language, and where its data lies.
struct FirstLanguage {
    std::optional<std::uint16_t> language;
    std::optional<ResourcePlace> place;
};

// The resource tree: type directory, name directory, language directory, then a data entry.
// The walk goes down exactly those three levels and never follows a link further, so a link that
// points back up the tree cannot make it loop.
class ResourceTree {
public:
    ResourceTree(const ByteSource& source, PeFile file) : source_(source), file_(std::move(file)) {}

    // The entries of the directory at `offset` from the tree's root, named ones first, as stored.
    std::optional<std::vector<ResourceDirectoryEntry>> directory(std::uint32_t offset) const;
    // The first language under a name entry. Of a language directory only its first entry is
    // read, and only once, however many names lead to it.
    const FirstLanguage& firstLanguage(const ResourceDirectoryEntry& name) const;
    // The number or name of a name entry, and its first language.
    GroupLabel labelOf(const ResourceDirectoryEntry& name) const;

private:
    std::optional<ResourceDirectoryEntry> firstEntry(std::uint32_t offset) const;
    FirstLanguage readFirstLanguage(std::uint32_t offset) const;
    std::optional<std::vector<std::byte>> readTree(std::uint64_t offset, std::uint64_t size) const;
    std::optional<ResourcePlace> placeOf(std::uint64_t rva, std::uint64_t size) const;

    // Only referred to, so the source must outlive the tree and whatever the tree is moved into.
    const ByteSource& source_;
    PeFile file_;
    mutable std::map<std::uint32_t, FirstLanguage> firstLanguages_;  // by the directory's offset
};

// Takes an address in the loaded image, not an offset in the tree. Every read of the tree passes
// through here too, so the size limit holds for directories and strings as well as for resource
// data.
std::optional<ResourcePlace> ResourceTree::placeOf(std::uint64_t rva, std::uint64_t size) const {
    const auto offset = file_.fileOffset(rva, size);
    if (!offset || size > kMaxResourceBytes) {
        return std::nullopt;
    }
    return ResourcePlace{*offset, size};
}

// Offsets inside the tree count from its root.
std::optional<std::vector<std::byte>> ResourceTree::readTree(std::uint64_t offset, std::uint64_t size) const {
    const auto place = placeOf(file_.resourceRva() + offset, size);
    return place ? source_.read(place->offset, static_cast<std::size_t>(place->size)) : std::nullopt;
}

// Reads twice: the header first, as only it tells how many entries follow, then all the entries at
// once. If they do not all fit in the section's stored bytes, the result is nothing, not a shorter
// list.
std::optional<std::vector<ResourceDirectoryEntry>> ResourceTree::directory(std::uint32_t offset) const {
    const auto headerBytes = readTree(offset, sizeof(ResourceDirectoryHeader));
    const auto header = headerBytes ? ByteReader(*headerBytes).read<ResourceDirectoryHeader>() : std::nullopt;
    if (!header) {
        return std::nullopt;
    }
    // Two 16-bit counts add up to 131070 at most, so the entries never take more than 1048560
    // bytes.
    const std::size_t count = std::size_t{header->numberOfNamedEntries} + header->numberOfIdEntries;
    const auto entryBytes = readTree(std::uint64_t{offset} + sizeof(ResourceDirectoryHeader),
                                     count * sizeof(ResourceDirectoryEntry));
    return entryBytes ? ByteReader(*entryBytes).readArray<ResourceDirectoryEntry>(count) : std::nullopt;
}

std::optional<ResourceDirectoryEntry> ResourceTree::firstEntry(std::uint32_t offset) const {
    const auto bytes = readTree(offset, sizeof(ResourceDirectoryHeader) + sizeof(ResourceDirectoryEntry));
    if (!bytes) {
        return std::nullopt;
    }
    ByteReader reader(*bytes);
    const auto header = reader.read<ResourceDirectoryHeader>();
    // An empty directory is refused here; the 8 bytes after its header belong to something else
    // and must not be taken for an entry.
    if (!header || header->numberOfNamedEntries + header->numberOfIdEntries == 0) {
        return std::nullopt;
    }
    return reader.read<ResourceDirectoryEntry>();
}

FirstLanguage ResourceTree::readFirstLanguage(std::uint32_t offset) const {
    FirstLanguage first;
    const auto entry = firstEntry(offset);
    if (!entry) {
        return first;
    }
    // A language given by name or by a number beyond 16 bits is left out, but the data's place is
    // still looked for.
    if (!entry->named() && entry->name <= std::numeric_limits<std::uint16_t>::max()) {
        first.language = static_cast<std::uint16_t>(entry->name);
    }
    // An entry that leads to yet another directory gets no place. This is what ends the walk at
    // the third level.
    if (!entry->subdirectory()) {
        const auto dataEntryBytes = readTree(entry->offset(), sizeof(ResourceDataEntry));
        const auto data =
            dataEntryBytes ? ByteReader(*dataEntryBytes).read<ResourceDataEntry>() : std::nullopt;
        // The data entry states a loaded-image address, so it goes straight to placeOf; readTree
        // would add the root's address a second time.
        first.place = data ? placeOf(data->offsetToData, data->size) : std::nullopt;
    }
    return first;
}

// The reference stays valid while other languages are added, since a std::map does not move its
// elements. A directory that could not be read is remembered too, as an empty result, and is not
// tried again.
const FirstLanguage& ResourceTree::firstLanguage(const ResourceDirectoryEntry& name) const {
    static const FirstLanguage kNone;
    if (!name.subdirectory()) {
        return kNone;
    }
    const auto found = firstLanguages_.find(name.offset());
    if (found != firstLanguages_.end()) {
        return found->second;
    }
    return firstLanguages_.emplace(name.offset(), readFirstLanguage(name.offset())).first->second;
}

GroupLabel ResourceTree::labelOf(const ResourceDirectoryEntry& name) const {
    GroupLabel label;
    if (name.named()) {
        // A counted string of UTF-16 units, its offset counted from the tree's root.
        const std::uint32_t at = name.name & ~kNamedEntryFlag;
        const auto lengthBytes = readTree(at, sizeof(std::uint16_t));
        const auto length = lengthBytes ? ByteReader(*lengthBytes).u16() : std::nullopt;
        // The length counts 16-bit units, not bytes: a length of 4 means 8 bytes, starting 2 after
        // the string's offset. If any of these reads fails, the name stays empty and the language
        // is still filled in.
        const auto units = length ? readTree(std::uint64_t{at} + sizeof(std::uint16_t),
                                             std::size_t{*length} * sizeof(std::uint16_t))
                                  : std::nullopt;
        const auto text = units ? ByteReader(*units).readArray<std::uint16_t>(*length) : std::nullopt;
        if (text) {
            label.name = text::utf8FromUtf16(*text);
        }
    } else {
        label.id = name.name;
    }
    label.language = firstLanguage(name).language;
    return label;
}

// The numbered entries of the icon images' name directory, by number; of entries with the same
// number the first as stored, as a walk of the directory would find it.
class IconIndex {
public:
    explicit IconIndex(const std::vector<ResourceDirectoryEntry>& names) {
        for (const ResourceDirectoryEntry& entry : names) {
            // Images are asked for by a 16-bit number, so an entry with a name or a larger number
            // could never be found.
            if (!entry.named() && entry.name <= std::numeric_limits<std::uint16_t>::max()) {
                entries_.push_back(entry);
            }
        }
        std::ranges::stable_sort(entries_, {}, &ResourceDirectoryEntry::name);
    }
    IconIndex() = default;

    // Needs the order set up by the constructor. The search stops at the first entry not below the
    // number, which may be a larger one, hence the second comparison. The pointer leads into this
    // index and is good only as long as the index is neither changed nor destroyed.
    const ResourceDirectoryEntry* find(std::uint16_t id) const {
        const auto found =
            std::ranges::lower_bound(entries_, std::uint32_t{id}, {}, &ResourceDirectoryEntry::name);
        return found != entries_.end() && found->name == id ? &*found : nullptr;
    }

private:
    std::vector<ResourceDirectoryEntry> entries_;
};

// The groups and the image index of one kind.
struct KindResources {
    std::vector<ResourceDirectoryEntry> groups;
    IconIndex images;
};

// Answers from the name entries collected beforehand and asks the tree for the rest on each call.
// An index past the last group gives an empty place or label, and so does not need checking by the
// caller.
class PeIconResources final : public IconResources {
public:
    PeIconResources(const ByteSource& source, ResourceTree tree, PerKind<KindResources> kinds)
        : IconResources(source), tree_(std::move(tree)), kinds_(std::move(kinds)) {}

    std::size_t groupCount(GroupKind kind) const override { return groupsOf(kind).size(); }

    std::optional<ResourcePlace> groupPlace(GroupKind kind, std::size_t index) const override {
        const auto& groups = groupsOf(kind);
        return index < groups.size() ? tree_.firstLanguage(groups[index]).place : std::nullopt;
    }

    GroupLabel groupLabel(GroupKind kind, std::size_t index) const override {
        const auto& groups = groupsOf(kind);
        return index < groups.size() ? tree_.labelOf(groups[index]) : GroupLabel{};
    }

    std::optional<ResourcePlace> imagePlace(GroupKind kind, std::uint16_t id) const override {
        const ResourceDirectoryEntry* entry = kinds_[kind].images.find(id);
        return entry != nullptr ? tree_.firstLanguage(*entry).place : std::nullopt;
    }

private:
    const std::vector<ResourceDirectoryEntry>& groupsOf(GroupKind kind) const { return kinds_[kind].groups; }

    ResourceTree tree_;
    PerKind<KindResources> kinds_;
};
}  // namespace

namespace {
// The name directory of the type numbered `type`, among the entries of the type directory.
std::optional<std::vector<ResourceDirectoryEntry>> namesOfType(const ResourceTree& tree,
                                                               std::span<const ResourceDirectoryEntry> types,
                                                               std::uint32_t type) {
    const auto entry = std::ranges::find_if(
        types, [type](const ResourceDirectoryEntry& e) { return !e.named() && e.name == type; });
    // The type's entry must lead to a directory; one that points straight at data has no names to
    // list.
    return entry != types.end() && entry->subdirectory() ? tree.directory(entry->offset()) : std::nullopt;
}

// The resource types that hold a kind's groups and its images.
struct PeKindTypes {
    std::uint32_t groups = 0;
    std::uint32_t images = 0;
};
// Icons first, then cursors. The numbers stand without a flag bit, since here the top bit marks an
// entry that has a name.
constexpr PerKind<PeKindTypes> kPeKindTypes{PeKindTypes{kGroupIconResourceType, kIconResourceType},
                                            PeKindTypes{kGroupCursorResourceType, kCursorResourceType}};
}  // namespace

// The steps depend on each other: the headers give the tree its root and sections, the root
// directory lists the types, and each type leads to its names. Gives null if the headers, the root
// directory or the group directories of both kinds cannot be read.
std::unique_ptr<IconResources> readPeIconResources(const ByteSource& source, std::uint64_t headerOffset) {
    auto file = PeFile::read(source, headerOffset);
    if (!file) {
        return nullptr;
    }
    ResourceTree tree(source, std::move(*file));
    const auto types = tree.directory(0);
    if (!types) {
        return nullptr;
    }
    PerKind<KindResources> kinds;
    bool anyGroups = false;
    for (const GroupKind kind : kGroupKinds) {
        const PeKindTypes& type = kPeKindTypes[kind];
        auto groups = namesOfType(tree, *types, type.groups);
        if (!groups) {
            // A kind without a groups directory stays empty, and its images are not indexed, as no
            // group could refer to them.
            continue;
        }
        // Set even if the directory holds no entries, so a result other than null can still have a
        // group count of 0 for both kinds.
        anyGroups = true;
        // A file whose images cannot be found still has its groups; each image is then missing.
        const auto images = namesOfType(tree, *types, type.images);
        kinds[kind] = KindResources{std::move(*groups), images ? IconIndex(*images) : IconIndex()};
    }
    if (!anyGroups) {
        return nullptr;
    }
    return std::make_unique<PeIconResources>(source, std::move(tree), std::move(kinds));
}

}  // namespace quillbeck
