/*
 * Checks how mount records become the list of drives a user can browse, and which drive holds a
 * given path. The records come from parseMountInfo over literal tables; drivesOf asks a MountFacts
 * object for what the table cannot tell. FakeMountFacts answers from sets that a test fills
 * beforehand, and notes which mount points it was asked about, so a test can also prove that a
 * question was not asked. The last test alone takes its drives from mountedDrives, with no fake
 * behind it.
 */
#include "platform/files/Mounts.h"
#include "platform/files/SystemMounts.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace quillbeck::platform {
namespace {

// The answers a machine with the sample's devices would give.
class FakeMountFacts : public MountFacts {
public:
    // A path that is not in this set counts as a directory, so a fake left unfilled turns no mount
    // away here.
    std::set<std::string> notDirectories;
    std::set<std::string> removableSources;
    std::map<std::string, std::string> labelsBySource;
    // Mutable because the questions are const member functions and still have to note that they
    // were asked.
    mutable std::set<std::string> labelAskedFor;
    mutable std::set<std::string> askedAbout;  // every mount point that any question touched
    mutable std::set<std::string> lookedAt;    // the mount points looked at themselves

    // The one question that goes to the mount point itself, so it is noted in lookedAt as well as
    // in askedAbout.
    bool isDirectory(const std::string& path) const override {
        askedAbout.insert(path);
        lookedAt.insert(path);
        return !notDirectories.contains(path);
    }
    // The answer goes by the source, such as /dev/sdb1, but the note is of the mount point, since
    // that is how the tests name a mount.
    bool isRemovable(const MountRecord& mount) const override {
        askedAbout.insert(mount.mountPoint);
        return removableSources.contains(mount.source);
    }
    // The question is noted before the lookup, so one that finds no label counts as asked too.
    std::optional<std::string> label(const MountRecord& mount) const override {
        askedAbout.insert(mount.mountPoint);
        labelAskedFor.insert(mount.mountPoint);
        const auto found = labelsBySource.find(mount.source);
        // A source without an entry has no label; the drive made from it is expected to carry an
        // empty string, as /boot/efi does below.
        return found == labelsBySource.end() ? std::nullopt : std::optional(found->second);
    }
};

// A desktop with a disk, a USB stick, a disc, network shares, and the system's own mounts.
constexpr std::string_view kDesktopMountInfo =
    "22 28 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
    "23 28 0:22 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "24 28 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8000000k,mode=755\n"
    "25 24 0:23 / /dev/pts rw,nosuid,noexec,relatime shared:3 - devpts devpts rw,gid=5,mode=620\n"
    "26 28 0:24 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1600000k,mode=755\n"
    "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    "29 24 0:26 / /dev/shm rw,nosuid,nodev shared:4 - tmpfs tmpfs rw\n"
    "31 22 0:28 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw\n"
    "40 28 8:1 / /boot/efi rw,relatime shared:30 - vfat /dev/sda1 rw,fmask=0077,dmask=0077\n"
    "41 28 0:35 / /tmp rw,nosuid,nodev shared:31 - tmpfs tmpfs rw\n"
    "42 26 0:36 / /run/user/1000 rw,nosuid,nodev,relatime shared:320 - tmpfs tmpfs "
    "rw,size=1600000k,mode=700\n"
    "43 28 8:17 / /media/ann/USB\\040STICK rw,nosuid,nodev,relatime shared:340 - vfat /dev/sdb1 rw\n"
    "44 28 11:0 / /media/ann/DISC_1 ro,nosuid,nodev,relatime shared:350 - iso9660 /dev/sr0 ro\n"
    "45 28 0:40 / /mnt/nfs rw,relatime shared:360 - nfs4 files.example:/export/home rw,vers=4.2\n"
    "46 28 0:41 / /mnt/share rw,relatime shared:370 - cifs //nas/Public rw,vers=3.1.1\n"
    "47 28 0:42 / /mnt/ssh rw,nosuid,nodev,relatime shared:380 - fuse.sshfs ann@host:/srv rw\n"
    "48 28 0:43 / /mnt/portal rw,nosuid,nodev,relatime shared:390 - fuse.portal portal rw\n"
    "49 28 8:2 /etc/hostname /etc/hostname rw,relatime - ext4 /dev/sda2 rw\n"
    "50 23 0:44 / /proc/sys/fs/binfmt_misc rw,relatime shared:400 - binfmt_misc binfmt_misc rw\n";

TEST(MountsTest, MakesOneDrivePerBrowsableMountInMountPointOrder) {
    FakeMountFacts facts;
    // This mount is a single file bound from the root disk. Its type and source look like any
    // disk's, so only this answer keeps it off the list.
    facts.notDirectories = {"/etc/hostname"};
    facts.removableSources = {"/dev/sdb1"};
    // The stick has a label here, yet its drive is expected to show none, because the label of a
    // removable medium must not be asked for.
    facts.labelsBySource = {{"/dev/sda2", "System Disk"}, {"/dev/sdb1", "USB STICK"}, {"/dev/sr0", "DISC_1"}};

    const auto drives = drivesOf(parseMountInfo(kDesktopMountInfo), facts);

    struct Expected {
        std::string mountPoint;
        DriveKind kind;
        std::string label;
        std::string remoteName;
    };
    // Nineteen lines give eight drives, sorted by mount point and not in table order: /tmp stands
    // before /media in the table and comes last here. The type alone does not decide what is
    // dropped: /tmp, /run and /dev/shm are all tmpfs, and only /tmp is a drive.
    const std::vector<Expected> expected = {
        {"/", DriveKind::Fixed, "System Disk", ""},
        {"/boot/efi", DriveKind::Fixed, "", ""},
        {"/media/ann/DISC_1", DriveKind::CdRom, "DISC_1", ""},
        {"/media/ann/USB STICK", DriveKind::Removable, "", ""},
        {"/mnt/nfs", DriveKind::Network, "", "files.example:/export/home"},
        {"/mnt/share", DriveKind::Network, "", "//nas/Public"},
        {"/mnt/ssh", DriveKind::Network, "", "ann@host:/srv"},
        {"/tmp", DriveKind::Ram, "", ""},
    };
    // The loop indexes drives by the length of the expected list, so a shorter result has to stop
    // the test here.
    ASSERT_EQ(drives.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(drives[i].mountPoint, expected[i].mountPoint);
        EXPECT_EQ(drives[i].kind, expected[i].kind) << expected[i].mountPoint;
        EXPECT_EQ(drives[i].label, expected[i].label) << expected[i].mountPoint;
        EXPECT_EQ(drives[i].remoteName, expected[i].remoteName) << expected[i].mountPoint;
    }
    // A removable medium is not touched beyond finding out that it is removable.
    EXPECT_FALSE(facts.labelAskedFor.contains("/media/ann/USB STICK"));
}

// A share whose server has gone away blocks every question about it: network drives come from
// the mount table alone, even where asking would have said the mount point is no directory.
TEST(MountsTest, NetworkDrivesAreListedWithoutAskingAboutTheirMounts) {
    FakeMountFacts facts;
    const std::set<std::string> network = {"/mnt/nfs", "/mnt/share", "/mnt/ssh", "/mnt/dav"};
    facts.notDirectories = network;
    // The desktop table ends in a newline, so the added text starts a line of its own. It brings a
    // FUSE type whose source is a URL, unlike the host:/path and //host/share forms already there.
    const std::string mountInfo = std::string(kDesktopMountInfo) +
                                  "51 28 0:45 / /mnt/dav rw,relatime - fuse.curlftpfs ftp://host/ rw\n";

    const auto drives = drivesOf(parseMountInfo(mountInfo), facts);

    // Comparing sets finds a missing network drive and an unexpected one alike, whatever the order
    // of the list.
    std::set<std::string> listed;
    for (const Drive& drive : drives) {
        if (drive.kind == DriveKind::Network) {
            listed.insert(drive.mountPoint);
            EXPECT_TRUE(drive.label.empty()) << drive.mountPoint;
        }
    }
    EXPECT_EQ(listed, network);
    for (const std::string& mountPoint : network) {
        EXPECT_FALSE(facts.askedAbout.contains(mountPoint)) << mountPoint;
    }
}

// A FUSE file system's server is a program that may hang, whatever its mount names as its
// source: a drive that ntfs-3g or exfat serves (fuseblk, a device as its source) is listed without
// looking at its mount point; only the system's records of its device are read.
TEST(MountsTest, DrivesThatFuseServesAreListedWithoutLookingAtTheirMounts) {
    // Only /dev/sde1 is removable, so of the four drives just the card may come out as Removable.
    // The other three fall back to Fixed, even where the device is unknown to the fake.
    FakeMountFacts facts;
    facts.removableSources = {"/dev/sde1"};
    const std::set<std::string> served = {"/media/ann/WINDOWS", "/media/ann/CARD", "/mnt/flaky",
                                          "/mnt/plain"};
    // If a mount point were looked at after all, the answer would be that it is no directory, and
    // its drive would be missing from the list below.
    facts.notDirectories = served;
    const std::string mountInfo =
        "1 0 8:49 / /media/ann/WINDOWS rw - fuseblk /dev/sdd1 rw,user_id=0,group_id=0,allow_other\n"
        "2 0 8:65 / /media/ann/CARD rw - fuse /dev/sde1 rw,user_id=0,group_id=0\n"
        "3 0 0:50 / /mnt/flaky rw - fuse.flaky /dev/sdz9 rw,user_id=0,group_id=0\n"
        "4 0 0:51 / /mnt/plain rw - fuse /dev/sdz8 rw,user_id=0,group_id=0\n";

    const auto drives = drivesOf(parseMountInfo(mountInfo), facts);

    std::map<std::string, DriveKind> listed;
    for (const Drive& drive : drives) {
        listed.emplace(drive.mountPoint, drive.kind);
    }
    const std::map<std::string, DriveKind> expected = {{"/media/ann/WINDOWS", DriveKind::Fixed},
                                                       {"/media/ann/CARD", DriveKind::Removable},
                                                       {"/mnt/flaky", DriveKind::Fixed},
                                                       {"/mnt/plain", DriveKind::Fixed}};
    EXPECT_EQ(listed, expected);
    // The message is only evaluated when the expectation fails, and then the set has a first
    // element to print.
    EXPECT_TRUE(facts.lookedAt.empty()) << *facts.lookedAt.begin();
    for (const char* type : {"fuse", "fuseblk", "fuse.sshfs", "fuse.flaky", "nfs4", "cifs"}) {
        EXPECT_TRUE(mayNotAnswer(type)) << type;
    }
    // "fusectl" starts with the same letters as the FUSE types but must not be taken for one, so a
    // test for the bare prefix "fuse" would be too wide.
    for (const char* type : {"ext4", "vfat", "tmpfs", "overlay", "fusectl"}) {
        EXPECT_FALSE(mayNotAnswer(type)) << type;
    }
}

TEST(MountsTest, KindsOfFileSystems) {
    struct Case {
        // No value means that the mount is not a drive at all.
        std::optional<DriveKind> kind;
        const char* line;
    };
    FakeMountFacts facts;
    facts.removableSources = {"/dev/sdc"};
    // Several pairs differ only in the mount point. A tmpfs on /run/lock is no drive while one on
    // /devices is, so a system folder such as /dev has to match as a whole path component and not
    // as leading text. An overlay counts at / but not deeper down. An iso9660 image on a loop
    // device is a CdRom by its type, fuse.cddfs is one with /dev/sr0 as its source.
    const Case cases[] = {
        {DriveKind::Fixed, "1 0 8:2 / /data rw - xfs /dev/sda3 rw"},
        {DriveKind::Fixed, "1 0 0:31 / /home rw - btrfs /dev/nvme0n1p2 rw"},
        {DriveKind::Removable, "1 0 8:32 / /media/card rw - exfat /dev/sdc rw"},
        {DriveKind::CdRom, "1 0 11:0 / /media/dvd ro - udf /dev/sr1 ro"},
        {DriveKind::CdRom, "1 0 11:0 / /media/audio ro - fuse.cddfs /dev/sr0 ro"},
        {DriveKind::CdRom, "1 0 7:0 / /media/image ro - iso9660 /dev/loop0 ro"},
        {DriveKind::Ram, "1 0 0:40 / /mnt/scratch rw - ramfs ramfs rw"},
        {std::nullopt, "1 0 0:40 / /run/lock rw - tmpfs tmpfs rw"},
        {DriveKind::Ram, "1 0 0:40 / /devices rw - tmpfs tmpfs rw"},
        {DriveKind::Network, "1 0 0:41 / /mnt/old rw - nfs old.example:/srv rw"},
        {DriveKind::Network, "1 0 0:42 / /mnt/smb rw - smb3 //nas/x rw"},
        {DriveKind::Fixed, "1 0 0:43 / / rw - overlay overlay rw,lowerdir=/a"},
        {std::nullopt, "1 0 0:43 / /var/lib/containers/x/merged rw - overlay overlay rw"},
        {std::nullopt, "1 0 0:44 / /sys/kernel/debug rw - debugfs debugfs rw"},
        {std::nullopt, "1 0 0:45 / /dev/mqueue rw - mqueue mqueue rw"},
        {std::nullopt, "1 0 0:46 / /run/user/1000/doc rw - fuse.portal portal rw"},
    };
    for (const Case& c : cases) {
        const auto records = parseMountInfo(c.line);
        ASSERT_EQ(records.size(), 1U) << c.line;
        // Asks for the kind directly, so the sorting and the directory check of drivesOf play no
        // part in the result.
        EXPECT_EQ(driveKindOf(records[0], facts), c.kind) << c.line;
    }
}

// In a chroot the mount table names only what is mounted inside it; its root is a folder of a
// file system mounted outside, and still the root drive.
TEST(MountsTest, TheRootIsADriveWhereNoMountNamesIt) {
    FakeMountFacts facts;
    // Neither line names /, so withTheRoot has to add a record for it. The proc mount is no drive,
    // which leaves the added root and /mnt/data.
    const auto drives =
        drivesOf(withTheRoot(parseMountInfo("60 59 0:50 / /proc rw - proc proc rw\n"
                                            "61 59 8:33 / /mnt/data rw - ext4 /dev/sdc1 rw\n")),
                 facts);
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].mountPoint, "/");
    EXPECT_EQ(drives[0].kind, DriveKind::Fixed);
    EXPECT_EQ(drives[1].mountPoint, "/mnt/data");
    // /home/ann is not below /mnt/data, so the added root at index 0 is what holds it.
    EXPECT_EQ(driveHolding(drives, "/home/ann"), 0u);
    EXPECT_EQ(withTheRoot(parseMountInfo(kDesktopMountInfo)).size(), parseMountInfo(kDesktopMountInfo).size())
        << "a root the table names is not added again";
}

TEST(MountsTest, StackedMountsShowTheLastOne) {
    FakeMountFacts facts;
    // A later mount on the same point hides the earlier one. On /mnt/stack the tmpfs covers the
    // ext4, so the drive is Ram. On /mnt/hidden a proc mount is on top and is no drive, and the
    // ext4 beneath must not reappear in its place. Stacks therefore have to be resolved before the
    // mounts that are no drives are dropped; the other order would list two drives.
    const auto drives = drivesOf(parseMountInfo("1 0 8:33 / /mnt/stack rw - ext4 /dev/sdc1 rw\n"
                                                "2 1 0:50 / /mnt/stack rw - tmpfs tmpfs rw\n"
                                                "3 0 8:34 / /mnt/hidden rw - ext4 /dev/sdc2 rw\n"
                                                "4 3 0:51 / /mnt/hidden rw - proc proc rw\n"),
                                 facts);
    ASSERT_EQ(drives.size(), 1U);
    EXPECT_EQ(drives[0].mountPoint, "/mnt/stack");
    EXPECT_EQ(drives[0].kind, DriveKind::Ram);
}

TEST(MountsTest, TheDriveHoldingAPathIsTheLongestMountPointAboveIt) {
    // The cases below expect indexes into this list: 0 for the root, 1 for /home, 2 for the share.
    const std::vector<Drive> drives = {{"/", DriveKind::Fixed, "", ""},
                                       {"/home", DriveKind::Fixed, "", ""},
                                       {"/home/ann/net", DriveKind::Network, "", "x:/y"}};
    struct Case {
        std::string path;
        std::optional<std::size_t> drive;
    };
    // "/homework" begins with the text "/home" but is not inside that folder, so it belongs to the
    // root: a match has to end at a slash or at the end of the path. A mount point holds itself,
    // as "/home" shows. "/home/ann/net/a" lies below all three, and the longest wins. A relative
    // path is below none.
    const Case cases[] = {
        {"/", 0},
        {"/usr/lib", 0},
        {"/home", 1},
        {"/homework", 0},
        {"/home/ann", 1},
        {"/home/ann/net/a", 2},
        {"relative", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(driveHolding(drives, c.path), c.drive) << c.path;
    }
    // With no drives there is no answer even for the root.
    EXPECT_EQ(driveHolding({}, "/"), std::nullopt);
}

TEST(MountsTest, TheRunningSystemHasTheRootDrive) {
    const auto drives = mountedDrives();
    // Calling front() on an empty vector is undefined, so the test must stop here if there are
    // none.
    ASSERT_FALSE(drives.empty());
    // In mount point order the root comes first, since each absolute path begins with its slash.
    EXPECT_EQ(drives.front().mountPoint, "/");
}

}  // namespace
}  // namespace quillbeck::platform
