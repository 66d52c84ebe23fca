/*
 * Builds icon files in memory, writes them to a temporary directory and checks how TIcon loads,
 * chooses, decodes and owns them. Work is split in two: loadFromFile checks the header and keeps a
 * file image, while handle() later picks the entry that suits the screen, decodes it and holds the
 * result. Errors therefore surface at different calls, and width() and height() give the system
 * size until decoding succeeds. Entries are painted in distinct colours so a pixel reveals the
 * choice, and the count of live icons shows who destroys a handle.
 */
#include "icons/IconFileReader.h"
#include "icons/TIcon.h"
#include "platform/files/FileFaults.h"
#include "platform/system/Exceptions.h"
#include "platform/text/Messages.h"
#include "support/ForeignLock.h"
#include "support/IconFileBuilder.h"
#include "support/Raises.h"
#include "support/TempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quillbeck {
namespace {

using platform::Bgra;
using platform::IconHandle;
using platform::kNoIcon;
using platform::ScopedScreenFacts;
using platform::Size;
using namespace quillbeck::testing;

// The icon size and depth that most tests assume, whatever screen the tests run on.
class TIconTest : public ::testing::Test {
protected:
    // Returns the full path, ready for loadFromFile. Writing a name again replaces the file, which
    // the loops over cases rely on.
    std::string write(std::string_view name, const Bytes& bytes) {
        return dir_.writeFile(name, asString(bytes)).native();
    }
    // The bytes, then a hole up to 4 GiB that takes no room on disk: a file far too large to read
    // whole, of which only the parts that decoding needs may be read.
    std::string writeLarge(std::string_view name, const Bytes& bytes) {
        const std::string path = write(name, bytes);
        // Growing a file with truncate fills the new part with zeros. A test that uses this must
        // expect zeros, not the end of the file, after its bytes.
        EXPECT_EQ(truncate(path.c_str(), kFourGiB), 0);
        return path;
    }

    // Widened before the shift, since 1 << 32 does not fit an int. At 2^32 bytes, every offset a
    // 32-bit directory field can state lies inside the file.
    static constexpr off_t kFourGiB = off_t{1} << 32;

    TempDir dir_;
    // Tests that need another size or depth lay a second ScopedScreenFacts over this one and pass
    // nullopt for the fact they leave alone.
    ScopedScreenFacts screen_{Size{32, 32}, 32};
};

// Distinct colours, so that a test can tell from the icon's pixels which entry was chosen.
std::uint32_t entryColor(std::size_t index) {
    // Index 0 gives 0xFF102030, 1 gives 0xFF204060 and 2 gives 0xFF306090. Up to index 14 the
    // product stays within the 24 colour bits; from 15 on it would run into the alpha byte.
    return 0xFF000000u | static_cast<std::uint32_t>(0x102030 * (index + 1));
}

// A stated size of 0 still needs an image with pixels, so 8 is used for it: 0 x 16 in the
// directory would lead to an 8 x 16 image. The image's length and offset keep their defaults;
// tests that need false ones build the IconEntry themselves.
IconEntry solidEntry(std::uint8_t width, std::uint8_t height, std::uint16_t colorCount, std::uint32_t argb) {
    return IconEntry{.width = width,
                     .height = height,
                     .colorCount = colorCount,
                     .image = solidImage(width == 0 ? 8 : width, height == 0 ? 8 : height, argb)};
}

// Falls back to an all-zero pixel when there is no icon or no colour bitmap, so that a failed
// decoding shows up as a wrong colour and not as a crash.
Bgra topLeftPixel(IconHandle icon) {
    const platform::IconImage* image = platform::iconImage(icon);
    return image != nullptr && !image->color.empty() ? image->color.pixel(0, 0) : Bgra{};
}

// An empty path means that the message carries none; otherwise the expected text is built with the
// path in it. The label only names the failing case in the output.
template <typename Exception>
void expectFailure(const std::function<void()>& action, std::string_view utf8Message,
                   const std::string& label, const std::string& path = {}) {
    const std::string expected =
        path.empty() ? messages::localText(utf8Message) : messages::withPath(utf8Message, path);
    EXPECT_THAT(action, Raises<Exception>(expected)) << label;
}

// One icon is loaded and decoded first, then every bad file is loaded into the same object. After
// each failure it must still hold that handle, so one failing load that cleared the object would
// also fail the cases after it.
TEST_F(TIconTest, LoadFailuresRaiseTheirMessageAndKeepWhatTheObjectHeld) {
    const std::string held = write("held.ico", iconFile({solidEntry(16, 16, 0, 0xFF0000FF)}));
    const std::string locked = write("locked.ico", iconFile({solidEntry(16, 16, 0, 0xFF0000FF)}));
    // Has to stay in scope while the cases run, as the file itself is a valid icon and only the
    // lock keeps it from opening.
    const ForeignLock writer(locked, F_WRLCK);
    ASSERT_TRUE(writer.locked());
    const std::string readFault = write("unreadable.ico", iconFile({solidEntry(16, 16, 0, 0xFF0000FF)}));
    // Only the path is fixed here, because the fault below compares against it; the file is
    // written later, in the table.
    const std::string largeReadFault = (dir_.path() / "large-unreadable.ico").native();
    const std::string denied = write("denied.ico", iconFile({solidEntry(16, 16, 0, 0xFF0000FF)}));
    // The fault goes by path, so held.ico still loads while it is active, and writing the
    // remaining files is not disturbed. It refers to the path strings above, which must therefore
    // outlive it.
    platform::ScopedFileFault fault([&](platform::FileOperation operation, std::string_view path) {
        if (operation == platform::FileOperation::OpenForReading && path == denied) {
            return EACCES;
        }
        return operation == platform::FileOperation::Read && (path == readFault || path == largeReadFault)
                   ? EIO
                   : 0;
    });
    // Six bytes, exactly a header, so reading succeeds and the type decides. Bytes 2 and 3 give
    // 0x003E here and 0x0090 for the program file, neither of which is an icon's type.
    Bytes bitmapFile{std::byte{'B'}, std::byte{'M'}, std::byte{0x3E},
                     std::byte{0},   std::byte{0},   std::byte{0}};
    Bytes programFile{std::byte{'M'}, std::byte{'Z'}, std::byte{0x90},
                      std::byte{0},   std::byte{3},   std::byte{0}};

    struct Case {
        std::string label;
        std::string path;
        // Selects both the exception type and its message in the loop; of the three, only Open
        // puts the path into the text.
        enum { Open, Read, Invalid } kind;
    };
    std::vector<Case> cases = {
        {"missing", (dir_.path() / "gone.ico").native(), Case::Open},
        {"held open for writing by another program", locked, Case::Open},
        {"no access", denied, Case::Open},
        {"read fails", readFault, Case::Read},
        {"cursor", write("cursor.ico", iconFile({solidEntry(32, 32, 0, 0xFF000000)}, 2)), Case::Invalid},
        {"type 0xFFFF", write("odd.ico", iconFile({}, 0xFFFF)), Case::Invalid},
        {"a bitmap file", write("bitmap.ico", bitmapFile), Case::Invalid},
        {"a program file", write("program.ico", programFile), Case::Invalid},
        {"read fails in a large file", writeLarge("large-unreadable.ico", {}), Case::Read},
        {"a large cursor", writeLarge("large-cursor.ico", iconFile({}, 2)), Case::Invalid},
    };
    // Lengths 0 to 5 all fall short of the 6-byte header. That is a read error, although the zeros
    // present might pass for the start of a header of type 0.
    for (std::size_t length = 0; length < 6; ++length) {
        cases.push_back({std::to_string(length) + " bytes",
                         write("short" + std::to_string(length) + ".ico", Bytes(length, std::byte{0})),
                         Case::Read});
    }

    TIcon icon;
    icon.loadFromFile(held);
    // Decodes held.ico now, so that there is a handle to lose and the stated 16 is in force
    // instead of the system's 32.
    const IconHandle handle = icon.handle();
    for (const Case& c : cases) {
        auto load = [&] { icon.loadFromFile(c.path); };
        switch (c.kind) {
            case Case::Open:
                expectFailure<EFOpenError>(load, messages::kCannotOpenFile, c.label, c.path);
                break;
            case Case::Read:
                expectFailure<EReadError>(load, messages::kStreamReadError, c.label);
                break;
            case Case::Invalid:
                expectFailure<EInvalidGraphic>(load, messages::kInvalidIcon, c.label);
                break;
        }
        // heldHandle() is asked because it doesn't decode; handle() could hide a lost handle by
        // making a new one.
        EXPECT_EQ(icon.heldHandle(), handle) << c.label;
        EXPECT_EQ(icon.width(), 16) << c.label;
        // The object might keep the number of an icon it had already destroyed, so the icon itself
        // is looked up as well.
        EXPECT_NE(platform::iconImage(handle), nullptr) << c.label;
    }
}

TEST_F(TIconTest, ThePathInTheOpenMessageIsTheBytesAsPassed) {
    // The bytes E4 and FF don't form valid UTF-8 here, so any conversion of the path on its way
    // into the message would change it.
    const std::string path = (dir_.path() / "n\xE4me \xFF.ico").native();
    TIcon icon;
    expectFailure<EFOpenError>([&] { icon.loadFromFile(path); }, messages::kCannotOpenFile, "raw bytes",
                               path);
    // The same name now exists, which shows that the bytes reach the file system unchanged too.
    dir_.writeFile("n\xE4me \xFF.ico", asString(iconFile({solidEntry(16, 16, 0, 0xFF00FF00)})));
    icon.loadFromFile(path);
    EXPECT_NE(icon.handle(), kNoIcon);
}

// Plain ints hold colour counts such as 300, which need more than a byte. The index chosen counts
// from 0 in file order.
struct ChoiceCase {
    const char* name;
    std::vector<std::array<int, 3>> entries;  // width, height, colour count, in file order
    std::size_t chosen;
};

// Entry i is painted with entryColor(i), so the choice can be told even between entries of equal
// size and colour count.
void expectChoices(const std::vector<ChoiceCase>& cases, const TempDir& dir) {
    for (const ChoiceCase& c : cases) {
        std::vector<IconEntry> entries;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const auto& [width, height, colors] = c.entries[i];
            entries.push_back(solidEntry(static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(height),
                                         static_cast<std::uint16_t>(colors), entryColor(i)));
        }
        const auto path = dir.writeFile("choice.ico", asString(iconFile(entries))).native();
        TIcon icon;
        icon.loadFromFile(path);
        // This check must stay first: its call of handle() decodes the file, and only then do
        // width() and height() report the chosen entry and not the system size.
        EXPECT_EQ(topLeftPixel(icon.handle()), bgraOf(entryColor(c.chosen))) << c.name;
        EXPECT_EQ(icon.width(), c.entries[c.chosen][0]) << c.name;
        EXPECT_EQ(icon.height(), c.entries[c.chosen][1]) << c.name;
    }
}

TEST_F(TIconTest, ChoosesTheImageThatSuitsTheScreenBest) {
    // A later entry takes over only if its size is no worse and its colours are no fewer, so file
    // order matters. Distance from 32 is compared first: 16 and 48 are both 16 away, and the
    // smaller then counts as better. A colour count of 0 ranks above the others. Counts are not
    // cut to a byte: 300 would become 44 and 256 would become 0, and the second entry would win.
    expectChoices(
        {
            {"the target size among equal colours", {{16, 16, 16}, {32, 32, 16}, {48, 48, 16}}, 1},
            {"more colours", {{32, 32, 16}, {32, 32, 0}}, 1},
            {"fewer colours never replace more", {{32, 32, 0}, {32, 32, 16}}, 0},
            {"the later of equal candidates", {{32, 32, 0}, {16, 16, 4}, {32, 32, 0}}, 2},
            {"a larger image never replaces a smaller one", {{16, 16, 0}, {48, 48, 0}}, 0},
            {"equally far, the smaller wins", {{48, 48, 0}, {16, 16, 0}}, 1},
            {"both above, the nearer wins", {{64, 64, 0}, {48, 48, 0}}, 1},
            {"both above, the nearer stays", {{48, 48, 0}, {64, 64, 0}}, 0},
            {"fewer colours even at the target size", {{16, 16, 0}, {32, 32, 16}}, 0},
            {"more colours only at an equal or better size", {{32, 32, 16}, {16, 16, 0}}, 0},
            {"a colour count above 255 counts whole", {{32, 32, 300}, {32, 32, 256}}, 0},
            {"width and height are judged apart", {{32, 16, 0}, {16, 32, 0}}, 0},
        },
        dir_);
}

TEST_F(TIconTest, AtEightBitsPerPixelImagesOfMoreColoursThanTheScreenAreSkipped) {
    // Depth 8 allows 2^8 = 256 colours, and a stated 0 counts as more than that. The limit applies
    // to entries that would replace the choice, not to the first one, which is taken as it comes.
    // The size stays at the fixture's 32 x 32.
    ScopedScreenFacts eightBits(std::nullopt, 8);
    expectChoices(
        {
            {"the first stays chosen", {{32, 32, 16}, {32, 32, 0}}, 0},
            {"the first is never held against the limit", {{32, 32, 0}, {32, 32, 16}}, 0},
            {"256 colours fit", {{32, 32, 16}, {32, 32, 256}}, 1},
            {"257 do not", {{32, 32, 16}, {32, 32, 257}}, 0},
            {"size still decides among what fits", {{48, 48, 16}, {32, 32, 0}, {32, 32, 16}}, 2},
        },
        dir_);
    // Laid over the 8-bit facts until the test ends. The limit is now 2^4 = 16, so the entry of 16
    // colours replaces that of 2 and the one of 17 is passed over.
    ScopedScreenFacts fourBits(std::nullopt, 4);
    expectChoices({{"16 colours fit on a 4-bit screen", {{32, 32, 2}, {32, 32, 16}, {32, 32, 17}}, 1}}, dir_);
}

TEST_F(TIconTest, WidthAndHeightAreTheSystemSizeUntilDecodedThenTheStatedSize) {
    const std::string path = write("mixed.ico", iconFile({solidEntry(16, 16, 0, 0xFF112233)}));
    TIcon icon;
    EXPECT_EQ(icon.width(), 32);
    icon.loadFromFile(path);
    // Loading alone does not change the size: the file states 16, but nothing has been decoded.
    EXPECT_EQ(icon.width(), 32);
    EXPECT_EQ(icon.height(), 32);
    {
        // Changes the system size for this block only, to show that no size was stored at loading.
        ScopedScreenFacts large(Size{48, 48}, std::nullopt);
        EXPECT_EQ(icon.width(), 48) << "asked of the system at every use";
    }
    const IconHandle handle = icon.handle();
    ASSERT_NE(handle, kNoIcon);
    EXPECT_EQ(icon.width(), 16);
    EXPECT_EQ(icon.height(), 16);
    EXPECT_EQ(platform::iconImage(handle)->color.width(), 16);
}

TEST_F(TIconTest, ThreeSizesAtTheSystemSizeOf48ChooseTheLargest) {
    ScopedScreenFacts large(Size{48, 48}, std::nullopt);
    TIcon icon;
    icon.loadFromFile(write("three.ico", iconFile({solidEntry(16, 16, 0, 1), solidEntry(32, 32, 0, 2),
                                                   solidEntry(48, 48, 0, 3)})));
    // Called for its effect alone, as the stated size is learned by decoding. The distances from
    // 48 are 32, 16 and 0, so each entry replaces the one before.
    icon.handle();
    EXPECT_EQ(icon.width(), 48);
    EXPECT_EQ(icon.height(), 48);
}

TEST_F(TIconTest, DecodesOnceAndOwnsTheHandleUntilDetached) {
    // Counts are compared with this starting value, since the number of live icons is not kept per
    // object.
    const std::size_t before = platform::liveIconCount();
    const std::string path = write("icon.ico", iconFile({solidEntry(32, 32, 0, 0xFF445566)}));
    IconHandle detached = kNoIcon;
    {
        TIcon icon;
        icon.loadFromFile(path);
        const IconHandle first = icon.handle();
        EXPECT_EQ(icon.handle(), first);
        EXPECT_EQ(platform::liveIconCount(), before + 1);

        // From here the test owns the icon and has to destroy it, while the TIcon keeps its file
        // image and the size it learned.
        detached = icon.detachHandle();
        EXPECT_EQ(detached, first);
        EXPECT_EQ(icon.heldHandle(), kNoIcon);
        EXPECT_EQ(icon.width(), 32) << "the stored size stays";
        // With its file image still there, asking again decodes a new handle.
        const IconHandle second = icon.handle();
        EXPECT_NE(second, detached);
        // Two live icons: the detached one and the one just decoded, which the end of this block
        // destroys.
        EXPECT_EQ(platform::liveIconCount(), before + 2);
    }
    EXPECT_EQ(platform::liveIconCount(), before + 1) << "the object destroyed only the handle it held";
    EXPECT_TRUE(platform::destroyIcon(detached));
    EXPECT_EQ(platform::liveIconCount(), before);
}

// Each way of dropping a handle gets a fresh object with a decoded icon. Loading belongs here too,
// because it discards the old handle at once and decodes no new one until asked.
TEST_F(TIconTest, ReplacingOrReleasingDestroysTheHeldHandle) {
    const std::string path = write("icon.ico", iconFile({solidEntry(32, 32, 0, 0xFF445566)}));
    const std::size_t before = platform::liveIconCount();
    struct Case {
        const char* name;
        std::function<void(TIcon&)> replace;
    };
    const Case cases[] = {
        {"load", [&](TIcon& icon) { icon.loadFromFile(path); }},
        {"assign none", [](TIcon& icon) { icon.assignHandle(kNoIcon); }},
        {"release", [](TIcon& icon) { icon.release(); }},
    };
    for (const Case& c : cases) {
        TIcon icon;
        icon.loadFromFile(path);
        const IconHandle held = icon.handle();
        c.replace(icon);
        // A lookup that finds nothing means the icon is destroyed; the two checks after it show
        // that the object forgot it and that nothing else was left alive.
        EXPECT_EQ(platform::iconImage(held), nullptr) << c.name;
        EXPECT_EQ(icon.heldHandle(), kNoIcon) << c.name;
        EXPECT_EQ(platform::liveIconCount(), before) << c.name;
    }
}

// Three sizes are kept apart on purpose: 48 for the assigned icon, 16 in the file loaded before
// and 32 for the system. A width of 32 thus shows that neither of the others was picked up.
TEST_F(TIconTest, AnAssignedHandleIsOwnedAndNeverDecoded) {
    const std::size_t before = platform::liveIconCount();
    const IconHandle made =
        platform::createIcon({*platform::Bitmap::create(48, 48), *platform::Mask::create(48, 48), false});
    TIcon icon;
    icon.loadFromFile(write("icon.ico", iconFile({solidEntry(16, 16, 0, 1)})));
    icon.assignHandle(made);
    // Assigning drops the file image, so nothing remains from which handle() could decode another
    // icon.
    EXPECT_FALSE(icon.fileImage().has_value());
    EXPECT_EQ(icon.handle(), made);
    EXPECT_EQ(icon.width(), 32) << "the object does not learn the icon's size";
    EXPECT_EQ(icon.height(), 32);
    // Destroying the old handle before taking the new one would kill the icon here, as both are
    // the same.
    icon.assignHandle(made);
    EXPECT_NE(platform::iconImage(made), nullptr) << "assigning the handle it holds keeps it alive";

    TIcon none;
    none.assignHandle(kNoIcon);
    EXPECT_EQ(none.handle(), kNoIcon);
    EXPECT_EQ(none.width(), 32);
    // The test never destroys the icon it made; the count returns to its start only if release()
    // does so for the owner.
    icon.release();
    EXPECT_EQ(platform::liveIconCount(), before);
}

TEST_F(TIconTest, TypeZeroIsTheSharedStandardIconThatSurvivesDestruction) {
    const IconHandle standard = platform::standardApplicationIcon();
    TIcon icon;
    // A header of type 0 needs no entries: it leads to the standard icon, and its size is reported
    // as the system's.
    icon.loadFromFile(write("standard.ico", iconFile({}, 0)));
    EXPECT_EQ(icon.handle(), standard);
    EXPECT_EQ(icon.width(), 32);
    EXPECT_EQ(icon.height(), 32);
    icon.release();
    // Destroying the shared icon reports success yet leaves it alive, so other holders of the same
    // handle are not affected.
    EXPECT_TRUE(platform::destroyIcon(standard));
    EXPECT_NE(platform::iconImage(standard), nullptr);
}

// These headers all have an icon's type, so loading succeeds; what is wrong lies in the directory
// or the image and shows only when handle() follows them.
TEST_F(TIconTest, MalformedFilesFailAtDecodingAndKeepTheirFileImage) {
    const Bytes image = solidImage(32, 32, 0xFF000000);
    const auto fileWith = [&](IconEntry entry) { return iconFile({entry}); };
    struct Case {
        const char* name;
        Bytes file;
    };
    // The offsets are chosen to fail in a 4 GiB file as well. From 0xFFFFFFF0 only 16 bytes remain
    // before 2^32, so adding a longer image wraps in 32 bits. A length of 0xFFFFFFFF ends beyond
    // 2^32 from any offset above 1. Offset 100000 lands in the zeros of the hole, which are no
    // image.
    const Case cases[] = {
        {"no entries", iconFile({})},
        {"directory beyond the end", iconFile({}, 1, 3)},
        {"image beyond the end", fileWith({.image = image, .imageOffset = 100000})},
        {"image offset wrapping", fileWith({.image = image, .imageOffset = 0xFFFFFFF0})},
        {"image longer than stated", fileWith({.image = image, .bytesInResource = 100})},
        {"image stated longer than the file", fileWith({.image = image, .bytesInResource = 0xFFFFFFFF})},
        {"image data that is no image", fileWith({.image = Bytes(64, std::byte{0x55})})},
    };
    // A large file is read only in parts; what is missing from them must fail the same way.
    for (const bool large : {false, true}) {
        for (const Case& c : cases) {
            const std::string label = std::string(c.name) + (large ? ", 4 GiB file" : "");
            TIcon icon;
            icon.loadFromFile(large ? writeLarge("broken.ico", c.file) : write("broken.ico", c.file));
            EXPECT_EQ(icon.width(), 32) << label;
            expectFailure<EInvalidGraphic>([&] { icon.handle(); }, messages::kInvalidIcon, label);
            // The file image outlives the failure, so the object holds bytes but no handle and
            // still reports the system size.
            EXPECT_TRUE(icon.fileImage().has_value()) << label;
            EXPECT_EQ(icon.heldHandle(), kNoIcon) << label;
            EXPECT_EQ(icon.width(), 32) << label;
        }
    }
}

// A file named .ico is read as the system's loader reads an icon file: by its header's type,
// whatever its reserved field says, and with every entry of the directory the header states, of
// which only the first kMostIconEntries are candidates.
TEST_F(TIconTest, AFileIsReadAsAnIconFileByItsTypeAndItsWholeDirectory) {
    const Bytes twoSizes =
        iconFile({solidEntry(16, 16, 0, entryColor(0)), solidEntry(32, 32, 0, entryColor(1))});
    // Changes the first two bytes of a copy and leaves the type alone. The value 0x5A4D is stored
    // low byte first, as 4D 5A, which reads MZ.
    const auto withReserved = [&](std::uint16_t reserved) {
        Bytes file = twoSizes;
        patchU16(file, 0, reserved);
        return file;
    };
    // All entries but the last are 16 x 16 with equal colour counts, so the latest candidate wins:
    // index kMostIconEntries - 1, with a colour of its own. The entry at the very end fits 32 x 32
    // exactly and would win if it were considered, which is how reading too many would show.
    std::vector<IconEntry> longDirectory(300, solidEntry(16, 16, 0, entryColor(0)));
    longDirectory[kMostIconEntries - 1] = solidEntry(16, 16, 0, entryColor(2));
    longDirectory.back() = solidEntry(32, 32, 0, entryColor(1));
    // 260 entries of a header that states 300, each leading to one small image after them: the
    // candidates are all there, the directory is not.
    const Bytes dot = solidImage(1, 1, entryColor(0));
    // All 260 entries share one offset just past them, 6 + 260 x 16 = 4166. A directory of 300
    // would need 6 + 300 x 16 = 4806 bytes.
    std::vector<IconEntry> shortDirectory(
        260, IconEntry{.width = 1,
                       .height = 1,
                       .bytesInResource = static_cast<std::uint32_t>(dot.size()),
                       .imageOffset = kIconFileHeaderSize + 260 * kIconDirectoryEntrySize});
    // Only the first entry carries the bytes, so the image is stored once, right where the shared
    // offset points.
    shortDirectory.front().image = dot;
    const Bytes cutDirectory = iconFile(shortDirectory, 1, 300);

    enum class Shown { Entry, StandardIcon, Invalid };
    struct Case {
        const char* name;
        Bytes file;
        Shown shown;
        std::uint32_t color;
        // Whether the case also runs with the file grown to 4 GiB.
        bool alsoLarge;  // a large file's zeros would complete a directory cut short
    };
    const Case cases[] = {
        {"a reserved field of 1", withReserved(1), Shown::Entry, entryColor(1), true},
        {"a reserved field that reads MZ", withReserved(0x5A4D), Shown::Entry, entryColor(1), true},
        {"MZ, then type 0",
         Bytes{std::byte{'M'}, std::byte{'Z'}, std::byte{0}, std::byte{0}, std::byte{1}, std::byte{0}},
         Shown::StandardIcon, 0, true},
        {"the last candidate of a longer directory", iconFile(longDirectory), Shown::Entry, entryColor(2),
         true},
        {"a directory cut short after its candidates", cutDirectory, Shown::Invalid, 0, false},
    };
    for (const bool large : {false, true}) {
        for (const Case& c : cases) {
            if (large && !c.alsoLarge) {
                continue;
            }
            const std::string label = std::string(c.name) + (large ? ", 4 GiB file" : "");
            TIcon icon;
            // Loading must succeed even for the case marked Invalid; its error is expected from
            // handle() below.
            icon.loadFromFile(large ? writeLarge("named.ico", c.file) : write("named.ico", c.file));
            switch (c.shown) {
                case Shown::Entry:
                    EXPECT_EQ(topLeftPixel(icon.handle()), bgraOf(c.color)) << label;
                    break;
                case Shown::StandardIcon:
                    EXPECT_EQ(icon.handle(), platform::standardApplicationIcon()) << label;
                    break;
                case Shown::Invalid:
                    expectFailure<EInvalidGraphic>([&] { icon.handle(); }, messages::kInvalidIcon, label);
                    break;
            }
        }
    }
}

TEST_F(TIconTest, ALargeFileIsReadOnlyWhereItsChosenImageLies) {
    // Three images; the one that fits 32 x 32 lies at the very end of a 4 GiB file, the others
    // right after the directory.
    const Bytes chosen = solidImage(32, 32, entryColor(1));
    // 2^32 less the image's length is below 2^32, so it fits the 32-bit offset field, and the
    // image ends exactly at the end of the file.
    const auto chosenOffset = static_cast<std::uint32_t>(kFourGiB - static_cast<off_t>(chosen.size()));
    // The middle entry has no image of its own, just an offset and a length, so its bytes have to
    // be written separately below.
    const Bytes head = iconFile({solidEntry(16, 16, 0, entryColor(0)),
                                 IconEntry{.width = 32,
                                           .height = 32,
                                           .bytesInResource = static_cast<std::uint32_t>(chosen.size()),
                                           .imageOffset = chosenOffset},
                                 solidEntry(48, 48, 0, entryColor(2))});
    const std::string path = (dir_.path() / "sparse.ico").native();
    {
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(pwrite(file, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        // Writing far past the end leaves a hole between the two parts, so the file takes little
        // room on disk.
        ASSERT_EQ(pwrite(file, chosen.data(), chosen.size(), chosenOffset),
                  static_cast<ssize_t>(chosen.size()));
        close(file);
    }
    TIcon icon;
    icon.loadFromFile(path);
    ASSERT_TRUE(icon.fileImage().has_value());
    // The sum is what the directory and all three images take together, so a smaller file image
    // must have left something out.
    EXPECT_LT(icon.fileImage()->size(), head.size() + chosen.size()) << "only the chosen image is kept";
    EXPECT_EQ(topLeftPixel(icon.handle()), bgraOf(entryColor(1)));
    EXPECT_EQ(icon.width(), 32);
    EXPECT_EQ(icon.height(), 32);
}

TEST_F(TIconTest, AnIconThatCannotBeMadeIsOutOfResourcesAndCanBeTriedAgain) {
    TIcon icon;
    icon.loadFromFile(write("icon.ico", iconFile({solidEntry(16, 16, 0, 0xFF010203)})));
    {
        // Bitmaps can't be made while this is in scope. The file is sound, so the error is about
        // resources and not an invalid icon.
        platform::ScopedBitmapFailure failing;
        expectFailure<EOutOfResources>([&] { icon.handle(); }, messages::kOutOfResources, "no bitmap");
    }
    EXPECT_EQ(icon.width(), 32);
    // The failed attempt left the file image in place and stored no size, so the same call now
    // succeeds and the width changes from 32 to the stated 16.
    EXPECT_NE(icon.handle(), kNoIcon);
    EXPECT_EQ(icon.width(), 16);
}

// Each side is treated by itself. The width states 0, so the icon takes the image's 5 and the
// object reports the system's 32; the height states 20, so the 7 rows are stretched to 20 and 20
// is reported.
TEST_F(TIconTest, AStatedZeroIsMadeAtTheImagesOwnSizeButReportsTheSystemSize) {
    TIcon icon;
    icon.loadFromFile(write(
        "zero.ico", iconFile({IconEntry{.width = 0, .height = 20, .image = solidImage(5, 7, 0xFF0A0B0C)}})));
    const IconHandle handle = icon.handle();
    ASSERT_NE(handle, kNoIcon);
    EXPECT_EQ(platform::iconImage(handle)->color.width(), 5);
    EXPECT_EQ(platform::iconImage(handle)->color.height(), 20);
    EXPECT_EQ(icon.width(), 32);
    EXPECT_EQ(icon.height(), 20);
}

TEST_F(TIconTest, PngEntriesAreDecoded) {
    QImage png(64, 64, QImage::Format_ARGB32);
    png.fill(qRgba(200, 100, 50, 255));
    // One fully transparent corner in an opaque image, to show that alpha ends up in the icon's
    // mask.
    png.setPixel(0, 0, qRgba(0, 0, 0, 0));
    TIcon icon;
    // The entry states 32 x 32 for a PNG of 64 x 64, so decoding has to shrink it to the stated
    // size.
    icon.loadFromFile(
        write("png.ico", iconFile({IconEntry{.width = 32, .height = 32, .image = pngImage(png)}})));
    const platform::IconImage* image = platform::iconImage(icon.handle());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->color.width(), 32);
    // Bgra lists blue first, so red 200, green 100 and blue 50 appear in reverse order.
    EXPECT_EQ(image->color.pixel(31, 31), (Bgra{50, 100, 200, 255}));
    EXPECT_TRUE(image->mask.transparent(0, 0));
    EXPECT_FALSE(image->mask.transparent(31, 31));
}

TEST_F(TIconTest, KeptBytesStandBesideTheHandleAndChangeNoSize) {
    TIcon icon;
    const IconHandle made =
        platform::createIcon({*platform::Bitmap::create(32, 32), *platform::Mask::create(32, 32), false});
    icon.assignHandle(made);
    // Unlike loading, this leaves the held handle alone. The bytes describe a 16 x 16 icon, so a
    // width of 16 would mean that they had been decoded.
    icon.keepFileImage(iconFile({solidEntry(16, 16, 0, 1)}));
    EXPECT_EQ(icon.handle(), made);
    EXPECT_EQ(icon.width(), 32);
    ASSERT_TRUE(icon.fileImage().has_value());
}

}  // namespace
}  // namespace quillbeck
