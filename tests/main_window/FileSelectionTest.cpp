/*
 * Clicks prepared files in the real window's file list and checks what follows: the preview, its
 * size captions and description, the saved icon and the error reports. The fixture writes the
 * files and opens the window on their folder; select() clicks a row by name, and small helpers
 * then read the window's state. One window serves a whole test, so several loops first select a
 * known file, small.ico or notes.txt, to tell a real change from a leftover. The system icon size
 * is held at 32 by 32 unless a test overrides it for its own scope.
 */
#include "Form1Fixture.h"
#include "icons/TIcon.h"
#include "platform/files/FileFaults.h"
#include "platform/forms/EventGuard.h"
#include "platform/graphics/ScreenFacts.h"
#include "platform/system/Exceptions.h"
#include "platform/text/Messages.h"
#include "support/EscapedExceptions.h"
#include "support/ForeignLock.h"
#include "support/PeFileBuilder.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quillbeck::testing {
namespace {

using platform::Bgra;
using platform::Bitmap;

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
// What a drawn pixel compares equal to: blue, green and red in that order, then a fourth byte of
// 0, although the icons are built from ARGB words whose alpha is FF.
constexpr Bgra kRedPixel{0, 0, 255, 0};
constexpr Bgra kGreenPixel{0, 255, 0, 0};
constexpr Bgra kBluePixel{255, 0, 0, 0};

// The size must stay below 256: the cast would turn 256 into 0 in the entry while the image itself
// kept its full size.
Bytes iconFileOf(int size, std::uint32_t argb) {
    const auto side = static_cast<std::uint8_t>(size);
    return iconFile({IconEntry{.width = side, .height = side, .image = solidImage(size, size, argb)}});
}

Bytes programFileOf(std::uint32_t argb) {
    return programFile({.resources = iconGroup(numbered(1), {GroupImage{.image = solidImage(32, 32, argb)}})})
        .contiguous();
}

// The file does hold a resource, so it stands for a program that has resources but no icon group,
// not for one with an empty resource section.
Bytes programFileWithoutIcons() {
    return programFile({.resources = {Resource{.type = 6, .name = numbered(1), .data = Bytes(16)}}})
        .contiguous();
}

// The real window, showing a directory of prepared files, with the home directory (where
// icons are saved) in a directory of its own and every failure collected instead of shown.
class FileSelectionTest : public ::testing::Test {
protected:
    FileSelectionTest() {
        files_.writeFile("small.ico", asString(iconFileOf(16, kRed)));
        files_.writeFile("large.ico", asString(iconFileOf(48, kBlue)));
        files_.writeFile("green.exe", asString(programFileOf(kGreen)));
        files_.writeFile("red.exe", asString(programFileOf(kRed)));
        files_.writeFile("empty.dll", asString(programFileWithoutIcons()));
        files_.writeFile("corrupt.ico", "BM this is a bitmap");
        files_.writeFile("notes.txt", "text");
        // This file and "ico" hold valid icon data, so if the preview hides for them, the name
        // alone must be the cause.
        files_.writeFile("small.ico.bak", asString(iconFileOf(16, kRed)));
        files_.writeFile("ico", asString(iconFileOf(16, kRed)));
        files_.writeFile("LOUD.ICO", asString(iconFileOf(16, kRed)));
        files_.writeFile("LOUD.EXE", asString(programFileOf(kGreen)));
        files_.writeFile("Mixed.Dll", asString(programFileOf(kBlue)));
        files_.makeDirectory("x.ico");
        files_.writeFile("x.ico/inside", "no period in this name");
        form_ = readForm1();
        form_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        // Comes after the files are written, so that the listing contains them, and after the
        // window is exposed, so that rows have a place to be clicked.
        form_->FileListBox1->setDirectory(files_.bytes());
    }

    // Clicks the row that lists `name`, as a user does.
    void select(const std::string& name) {
        // A failed assertion here returns from this helper only; the calling test goes on.
        TFileListBox& list = *form_->FileListBox1;
        const QModelIndexList rows = list.model()->match(list.model()->index(0, 0), Qt::DisplayRole,
                                                         QString::fromStdString(name), 1, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1) << name << " is not listed";
        // A row outside the visible part of the list has no point in the viewport to click, so it
        // is brought into view first.
        list.scrollTo(rows.front());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(rows.front()).center());
    }

    // Refers to the live picture, which the next selection may redraw; a test that compares before
    // and after must take a copy. The picture must already hold a bitmap.
    const Bitmap& preview() const { return *form_->Image1->picture().bitmap()->pixels(); }
    std::pair<std::string, std::string> sizeCaptions() const {
        return {form_->Label1->caption(), form_->Label2->caption()};
    }
    bool previewShown() const {
        return form_->Image1->isVisible() && form_->Label1->isVisible() && form_->Label2->isVisible() &&
               form_->Label3->isVisible();
    }
    // Not the opposite of previewShown(): if only some of the four controls are hidden, both
    // return false. So a test for either state also catches a control that was forgotten.
    bool previewHidden() const {
        return form_->Image1->isHidden() && form_->Label1->isHidden() && form_->Label2->isHidden() &&
               form_->Label3->isHidden();
    }
    std::filesystem::path saveTarget() const { return home_.path() / "tmp.ico"; }
    void tickSaveIcon() { form_->CheckBox1->setChecked(true); }

    // Declared before the window, so that the icon size and the home directory are in place when
    // the constructor body creates it.
    platform::ScopedScreenFacts screen_{platform::Size{32, 32}, 32};
    TempDir files_;
    TempDir home_;
    // Reads home_, which therefore has to be declared above it.
    ScopedEnvironment homeVariable_{"HOME", home_.bytes()};
    ScopedEscapedExceptions escaped_;
    // Last, so that the window goes before the home directory and the collecting do.
    std::unique_ptr<TForm1> form_;
};

TEST_F(FileSelectionTest, AnIconFileIsEnlargedWithWhiteEdgesAndItsImageSize) {
    struct Case {
        const char* name;
        Bgra color;
        std::string size;
    };
    for (const Case& c : {Case{"small.ico", kRedPixel, "16"}, Case{"large.ico", kBluePixel, "48"}}) {
        select(c.name);
        ASSERT_TRUE(previewShown()) << c.name;
        // The captions give the size of the image in the file, yet both icons fill the same area
        // of the preview below, whatever that size is.
        EXPECT_EQ(sizeCaptions(), std::make_pair(c.size, c.size)) << c.name;
        const Bitmap& pixels = preview();
        EXPECT_EQ(pixels.pixel(0, 40), platform::kWhite) << c.name;
        EXPECT_EQ(pixels.pixel(40, 0), platform::kWhite) << c.name;
        EXPECT_EQ(pixels.pixel(1, 1), c.color) << c.name;
        // The edges fit 33 columns, 32 of icon and one of white, stretched over pixels 1 to 69:
        // the last column starts at 1 + 69 * 32 / 33, about 67.9, so pixel 67 is still coloured
        // and 68 is white.
        EXPECT_EQ(pixels.pixel(67, 67), c.color) << c.name;
        EXPECT_EQ(pixels.pixel(68, 40), platform::kWhite) << c.name;
        EXPECT_EQ(pixels.pixel(40, 69), platform::kWhite) << c.name;
    }
    EXPECT_TRUE(escaped_.messages().empty());
}

TEST_F(FileSelectionTest, AProgramFileReportsTheSystemIconSize) {
    select("green.exe");
    EXPECT_EQ(sizeCaptions(), std::make_pair(std::string("32"), std::string("32")));
    EXPECT_EQ(preview().pixel(30, 30), kGreenPixel);

    // The stored image is 32 by 32 in both programs, so a caption of 48 can come only from the
    // system size.
    const platform::ScopedScreenFacts larger(platform::Size{48, 48}, std::nullopt);
    select("red.exe");
    EXPECT_EQ(sizeCaptions(), std::make_pair(std::string("48"), std::string("48")));
    EXPECT_EQ(preview().pixel(68, 30), kRedPixel);  // 49 columns into 69: only the last one is white
    EXPECT_EQ(preview().pixel(69, 30), platform::kWhite);
}

TEST_F(FileSelectionTest, AFileWithoutIconsLeavesNoPixelOfTheEarlierIcon) {
    // Leaves red pixels and captions of 16 behind, so that both the white picture and the captions
    // of 32 must come from the file without icons.
    select("small.ico");
    select("empty.dll");
    EXPECT_TRUE(previewShown());
    EXPECT_EQ(preview(), *Bitmap::create(70, 70, platform::kWhite));
    EXPECT_EQ(sizeCaptions(), std::make_pair(std::string("32"), std::string("32")));
    EXPECT_TRUE(escaped_.messages().empty());
}

TEST_F(FileSelectionTest, OtherExtensionsHideThePreviewAndKeepItsPixelsAndCaptions) {
    for (const std::string name : {"notes.txt", "small.ico.bak", "ico"}) {
        select("small.ico");
        // A copy, since preview() refers to the picture that the next selection could change.
        const Bitmap shown = preview();
        select(name);
        EXPECT_TRUE(previewHidden()) << name;
        EXPECT_EQ(preview(), shown) << name;
        EXPECT_EQ(sizeCaptions(), std::make_pair(std::string("16"), std::string("16"))) << name;
    }
    form_->FileListBox1->setDirectory((files_.path() / "x.ico").native());
    select("inside");
    EXPECT_TRUE(previewHidden()) << "a name without a period inside a directory named x.ico";
}

// What a screen reader says of the preview follows what is shown: the size as the captions
// show it and the file's name, and nothing once the preview is hidden.
TEST_F(FileSelectionTest, ThePreviewIsDescribedByItsSizeCaptionsAndItsFile) {
    const platform::ScopedScreenFacts larger(platform::Size{48, 48}, std::nullopt);
    struct Case {
        const char* name;
        QString description;
    };
    // The order matters: notes.txt follows a described file, so its empty description shows that
    // the old one was cleared, and the last row shows that a description comes back.
    const Case cases[] = {
        {"small.ico", QStringLiteral("Icon Size 16 × 16, small.ico")},
        {"red.exe", QStringLiteral("Icon Size 48 × 48, red.exe")},
        {"notes.txt", QString()},
        {"Mixed.Dll", QStringLiteral("Icon Size 48 × 48, Mixed.Dll")},
    };
    for (const Case& c : cases) {
        select(c.name);
        EXPECT_EQ(form_->Image1->accessibleDescription(), c.description) << c.name;
    }
}

TEST_F(FileSelectionTest, ExtensionsMatchInAnyCase) {
    const std::pair<const char*, Bgra> cases[] = {
        {"LOUD.ICO", kRedPixel}, {"LOUD.EXE", kGreenPixel}, {"Mixed.Dll", kBluePixel}};
    for (const auto& [name, color] : cases) {
        // Hides the preview first, so that finding it shown is due to the name under test.
        select("notes.txt");
        select(name);
        EXPECT_TRUE(previewShown()) << name;
        EXPECT_EQ(preview().pixel(30, 30), color) << name;
    }
}

TEST_F(FileSelectionTest, OnlyProgramAndLibraryIconsAreSavedAndTheLastOneStays) {
    tickSaveIcon();
    select("small.ico");
    EXPECT_FALSE(std::filesystem::exists(saveTarget())) << "an icon file is never saved";

    select("green.exe");
    const std::string first = contentsOf(saveTarget());
    // 766 bytes fit an icon file with one 32 by 32 image in 16 colours: 6 + 16 of directory, 40 of
    // bitmap header, 64 of palette, 512 of pixels and 128 of mask.
    ASSERT_EQ(first.size(), 766u);
    // The length is given because the text holds null bytes, at the first of which the string
    // would otherwise end.
    EXPECT_EQ(first.substr(0, 8), std::string("\0\0\1\0\1\0\x20\x20", 8));

    select("red.exe");
    TIcon saved;
    saved.loadFromFile(saveTarget().native());
    const platform::IconImage* image = platform::iconImage(saved.handle());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->color.pixel(5, 5), (Bgra{0, 0, 255, 0}))
        << "the second program's icon replaced the first";
    EXPECT_EQ(contentsOf(saveTarget()).size(), 766u);

    form_->CheckBox1->setChecked(false);
    // The earlier save has to go, or the file would exist whether or not this selection saved one.
    std::filesystem::remove(saveTarget());
    select("green.exe");
    EXPECT_FALSE(std::filesystem::exists(saveTarget())) << "nothing is saved without the tick";
}

TEST_F(FileSelectionTest, AtAnIconSizeOf16TheSavedFileIs318Bytes) {
    const platform::ScopedScreenFacts small(platform::Size{16, 16}, std::nullopt);
    tickSaveIcon();
    select("green.exe");
    // The same sum for 16 by 16: 6 + 16 + 40 + 64, then 128 of pixels and 64 of mask.
    EXPECT_EQ(contentsOf(saveTarget()).size(), 318u);
}

TEST_F(FileSelectionTest, ACorruptIconFileLeavesThePreviousPreviewAndCaptions) {
    select("small.ico");
    const Bitmap shown = preview();
    select("corrupt.ico");
    ASSERT_EQ(escaped_.messages().size(), 1u);
    EXPECT_EQ(escaped_.messages().front(), messages::localText(messages::kInvalidIcon));
    // Unlike a file with another extension, an unreadable icon file does not hide the preview.
    EXPECT_TRUE(previewShown());
    EXPECT_EQ(preview(), shown);
    EXPECT_EQ(sizeCaptions(), std::make_pair(std::string("16"), std::string("16")));
}

TEST_F(FileSelectionTest, SaveFailuresReportAfterTheNewIconIsDrawnAndKeepTheOldCaptions) {
    struct Case {
        const char* name;
        const char* file;
        std::function<std::unique_ptr<platform::ScopedFileFault>()> fault;
        std::function<std::string()> expected;
    };
    // Makes a factory rather than a fault, so that the fault starts only when the loop calls it.
    // The fault gives the error for the one operation named and 0, no failure, for the others.
    auto failWith = [](platform::FileOperation operation, int error) {
        return [operation, error] {
            return std::make_unique<platform::ScopedFileFault>(
                [=](platform::FileOperation op, std::string_view) { return op == operation ? error : 0; });
        };
    };
    // Installs nothing: with empty.dll the save fails by itself, as there is no icon to write.
    auto none = [] { return std::unique_ptr<platform::ScopedFileFault>(); };
    const std::string target = saveTarget().native();
    const Case cases[] = {
        {"no permission", "green.exe", failWith(platform::FileOperation::OpenForWriting, EACCES),
         [&] { return messages::withPath(messages::kCannotCreateFile, target); }},
        {"disk full", "green.exe", failWith(platform::FileOperation::Write, ENOSPC),
         [] { return messages::localText(messages::kStreamWriteError); }},
        {"no icon to save", "empty.dll", none, [] { return messages::localText(messages::kInvalidIcon); }},
    };
    tickSaveIcon();
    for (const Case& c : cases) {
        select("small.ico");
        escaped_.messages().clear();
        // Installed after small.ico is selected and lifted at the end of each round, so it affects
        // only the file under test.
        const auto fault = c.fault();
        select(c.file);
        ASSERT_EQ(escaped_.messages().size(), 1u) << c.name;
        EXPECT_EQ(escaped_.messages().front(), c.expected()) << c.name;
        EXPECT_TRUE(previewShown()) << c.name;
        EXPECT_NE(preview().pixel(30, 30), kRedPixel) << c.name << ": the new icon is drawn";
        // Still the 16 of small.ico; had the captions been updated, they would read 32, the system
        // size. The failure thus falls between drawing and captions.
        EXPECT_EQ(sizeCaptions(), std::make_pair(std::string("16"), std::string("16"))) << c.name;
    }
}

TEST_F(FileSelectionTest, ASaveTargetHeldByAnotherProgramOrNoRegularFileFails) {
    tickSaveIcon();
    {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the lock is taken.
        std::ofstream(saveTarget()) << "held";
        ForeignLock other(saveTarget(), F_RDLCK);
        ASSERT_TRUE(other.locked());
        select("green.exe");
        other.release();
        ASSERT_EQ(escaped_.messages().size(), 1u);
        EXPECT_EQ(escaped_.messages().back(),
                  messages::withPath(messages::kCannotCreateFile, saveTarget().native()));
        // The old text survives, so a refused save must not have emptied the file first.
        EXPECT_EQ(contentsOf(saveTarget()), "held");
    }
    // A target that is no regular file, here a link to a device, is never written into.
    std::filesystem::remove(saveTarget());
    // Writes to this device fail for lack of space, which would give the write error of the disk
    // full case above. The report expected here is the one for a file that cannot be created, so
    // the target must be turned down before any write.
    std::filesystem::create_symlink("/dev/full", saveTarget());
    select("red.exe");
    // The reports are not cleared in between, so this counts the one from the locked file too.
    ASSERT_EQ(escaped_.messages().size(), 2u);
    EXPECT_EQ(escaped_.messages().back(),
              messages::withPath(messages::kCannotCreateFile, saveTarget().native()));
}

}  // namespace
}  // namespace quillbeck::testing
