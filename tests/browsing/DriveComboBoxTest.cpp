/*
 * Exercises a drive selector together with the directory list and the file list chained behind it,
 * over temporary directories that pose as drives. A choice in the selector moves the directory
 * list, which takes the file list and the working directory with it; a move made in the directory
 * list comes back as a new current entry in the selector. The fixture counts requests for drives
 * and clicks in the file list, so tests can also check what must not happen. The text of an entry
 * is tested on its own, from plain values.
 */
#include "browsing/BrowsingFixture.h"
#include "browsing/DirectoryListBox.h"
#include "browsing/DriveComboBox.h"
#include "browsing/DriveEntryText.h"
#include "browsing/FileListBox.h"
#include "platform/files/FileFaults.h"
#include "platform/text/qt/QtStrings.h"

#include <QTest>

namespace quillbeck {
namespace {

using platform::Drive;
using platform::DriveKind;

// Mount point, label and share are all lower-cased, beyond ASCII too: \xC3\x84 becomes \xC3\xA4. A
// removable drive ends at its colon, a network drive shows its share without brackets, and the
// other kinds show their label in brackets, which stay when it is empty. A network drive without a
// share also gets the empty brackets.
TEST(DriveEntryTextTest, EntriesReadAsTheirKindAsks) {
    struct Case {
        Drive drive;
        std::string expected;
    };
    const Case cases[] = {
        {{"/", DriveKind::Fixed, "System Disk", ""}, "/: [system disk]"},
        {{"/media/Ann/USB STICK", DriveKind::Removable, "", ""}, "/media/ann/usb stick:"},
        {{"/media/cdrom", DriveKind::CdRom, "", ""}, "/media/cdrom: []"},
        {{"/media/DVD", DriveKind::CdRom, "FILMS_2", ""}, "/media/dvd: [films_2]"},
        {{"/tmp", DriveKind::Ram, "", ""}, "/tmp: []"},
        {{"/mnt/share", DriveKind::Network, "", "//NAS/Public"}, "/mnt/share: //nas/public"},
        {{"/mnt/nfs", DriveKind::Network, "", "files.example:/Export"}, "/mnt/nfs: files.example:/export"},
        {{"/mnt/gone", DriveKind::Network, "", ""}, "/mnt/gone: []"},
        {{"/data", DriveKind::Fixed, "\xC3\x84rger", ""}, "/data: [\xC3\xA4rger]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(driveEntryText(c.drive), c.expected) << c.drive.mountPoint;
    }
}

// A drive selector over drives made of temporary directories, chained to the two lists and
// started inside the RAM drive.
class DriveComboBoxTest : public testing::BrowsingTest {
protected:
    DriveComboBoxTest() {
        ram = tree.makeDirectory("ram").native();
        stick = tree.makeDirectory("stick").native();
        net = tree.makeDirectory("net").native();
        tree.makeDirectory("ram/inside");
        tree.writeFile("stick/photo.ico", "x");
        tree.writeFile("ram/inside/a.ico", "x");
        // "/" holds every path, so the order and the nesting matter: ram/inside lies under both
        // entry 0 and entry 2, and the tests expect the closer one, 2.
        drives = {{"/", DriveKind::Fixed, "Root", ""},
                  {net, DriveKind::Network, "", "//nas/Share"},
                  {ram, DriveKind::Ram, "", ""},
                  {stick, DriveKind::Removable, "", ""}};

        combo.setDriveSource([this] {
            ++builds;
            return drives;
        });
        files.onClick = [this] { ++fileClicks; };
        combo.setDirList(&dirs);
        dirs.setFileList(&files);
        // Comes after both links are made, so this one call reaches the file list as well as the
        // selector.
        dirs.setDirectory(ram + "/inside");
    }

    void showAll() {
        window.resize(600, 400);
        combo.setParent(&window);
        dirs.setParent(&window);
        files.setParent(&window);
        window.show();
    }

    void expectListsAt(const std::string& directory) {
        EXPECT_EQ(dirs.directory(), directory);
        EXPECT_EQ(files.directory(), directory);
        EXPECT_EQ(cwd(), directory);
    }

    std::string ram, stick, net;
    std::vector<Drive> drives;
    int builds = 0;
    int fileClicks = 0;
    // Declared before the three widgets that become its children. Members are destroyed in reverse
    // order, so each child leaves the window before the window's destructor runs; the other way
    // round it would delete children that were never allocated with new.
    QWidget window;
    TDriveComboBox combo;
    TDirectoryListBox dirs;
    TFileListBox files;
};

TEST_F(DriveComboBoxTest, EntriesAreBuiltOnceWhenFirstShown) {
    EXPECT_EQ(combo.count(), 0);
    showAll();
    // The second show would raise `builds` to 2 if the entries were built at every show.
    window.hide();
    window.show();
    EXPECT_EQ(builds, 1);
    ASSERT_EQ(combo.count(), 4);
    for (int i = 0; i < 4; ++i) {
        const Drive& drive = drives[static_cast<std::size_t>(i)];
        EXPECT_EQ(combo.itemText(i), text::toQString(driveEntryText(drive)));
        EXPECT_FALSE(combo.itemIcon(i).isNull());
    }
    EXPECT_EQ(combo.currentIndex(), 2) << "the drive that holds the directory shown";
}

TEST_F(DriveComboBoxTest, ChoosingADriveMovesBothListsToIt) {
    showAll();
    combo.setFocus();
    QTest::keyClick(&combo, Qt::Key_Down);  // the user moves to the next entry
    EXPECT_EQ(combo.currentIndex(), 3);
    expectListsAt(stick);
    EXPECT_EQ(files.items(), std::vector<std::string>{"photo.ico"});
    // Arriving on a drive selects no file, so the click handler has not run either.
    EXPECT_EQ(files.itemIndex(), std::nullopt);
    EXPECT_EQ(fileClicks, 0);
    EXPECT_TRUE(reported.empty());

    combo.chooseDrive(3);  // the drive chosen already: nothing at all
    // The parent of `stick` is the temporary tree itself, which lies in none of the three drives
    // made inside it, so only "/" is left to hold it.
    dirs.setDirectory(stick + "/..");
    EXPECT_EQ(combo.currentIndex(), 0) << "follows the directory list to the drive that holds it";
}

TEST_F(DriveComboBoxTest, ADriveThatCannotBeEnteredStaysChosenAndTheListsStay) {
    showAll();
    const std::string inside = ram + "/inside";
    // Only entering `net` fails; every other operation gets 0, no fault. The fault lasts until the
    // end of the test, so the second try at entry 1 meets it again.
    platform::ScopedFileFault noMedium([&](platform::FileOperation operation, std::string_view path) {
        return operation == platform::FileOperation::ChangeDirectory && path == net ? ENOMEDIUM : 0;
    });
    combo.chooseDrive(1);
    EXPECT_EQ(reported, std::vector<std::string>{"I/O エラー (21)"});
    EXPECT_EQ(combo.currentIndex(), 1);
    expectListsAt(inside);
    EXPECT_EQ(files.items(), std::vector<std::string>{"a.ico"});

    combo.chooseDrive(1);  // the same entry again: nothing
    EXPECT_EQ(reported.size(), 1U);
    // This choice succeeds and moves the lists to "/", which is why the second failure leaves them
    // there and not at ram/inside.
    combo.chooseDrive(0);
    combo.chooseDrive(1);  // another one, then this one: tried again
    EXPECT_EQ(reported.size(), 2U);
    EXPECT_EQ(combo.currentIndex(), 1);
    expectListsAt("/");
}

}  // namespace
}  // namespace quillbeck
