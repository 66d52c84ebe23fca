/*
 * Feeds mount table text in the form of Linux's mountinfo to parseMountInfo and compares the
 * records that come back, field by field or joined to one string by described(). A line that does
 * not parse must give no record and must not spoil its neighbours, so the table of cases pairs a
 * line with either a record or a null pointer. The last test covers a second escape scheme, the
 * hexadecimal one of udev's label names, which unescapeLabel undoes. The input is literal text, so
 * no real mount is needed.
 */
#include "platform/files/MountInfo.h"

#include <gtest/gtest.h>

namespace quillbeck::platform {
namespace {

TEST(MountInfoTest, ParsesFieldsAndUndoesOctalEscapes) {
    // Each doubled backslash puts a single one in the text, so the parser sees \040, octal for 32,
    // a space; \011 is a tab and \134 the backslash itself. In the third line \08 is no escape
    // because 8 is no octal digit, and \04 has only two digits before the field ends. That line
    // also lacks a final newline and must still count.
    const auto records = parseMountInfo(
        "43 28 8:17 / /media/ann/USB\\040STICK rw shared:340 master:1 - vfat /dev/sdb1 rw\n"
        "44 28 0:50 / /mnt/tab\\011and\\134slash rw - ext4 /dev/with\\040space rw\n"
        "45 28 0:51 / /mnt/not\\08octal\\04 rw - ext4 /dev/sdc1 rw");
    // Asserted, not just expected, because the checks below index up to 2 and would read past the
    // end of a shorter vector.
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].major, 8U);
    EXPECT_EQ(records[0].minor, 17U);
    EXPECT_EQ(records[0].mountPoint, "/media/ann/USB STICK");
    EXPECT_EQ(records[0].fileSystem, "vfat");
    EXPECT_EQ(records[0].source, "/dev/sdb1");
    EXPECT_EQ(records[1].mountPoint, "/mnt/tab\tand\\slash");
    EXPECT_EQ(records[1].source, "/dev/with space");
    EXPECT_EQ(records[2].mountPoint, "/mnt/not\\08octal\\04");  // not escapes: kept as they are
}

// Joins the values so that one comparison covers them all and a failure prints the whole record.
std::string described(const MountRecord& record) {
    return std::to_string(record.major) + ":" + std::to_string(record.minor) + "|" + record.mountPoint + "|" +
           record.fileSystem + "|" + record.source;
}

// Lines as machines wrote them (a virtual disk, bind mounts, a container's overlay, network
// shares, removable media, names with escapes), and lines that do not parse. What a line gives
// is written "major:minor|mount point|type|source".
TEST(MountInfoTest, EachLineGivesARecordOrNothing) {
    struct Case {
        const char* name;
        const char* line;
        const char* record;  // none: the line is skipped
    };
    // The optional fields before the lone dash vary in number: none for the bound file, one for
    // the NFS share, three for the USB stick. The type and the source can therefore only be found
    // by counting from the dash. The device number 99999999999 is refused because it is more than
    // 32 bits hold.
    const Case cases[] = {
        {"root on a virtual disk", "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard,resuid=65534",
         "254:0|/|ext4|/dev/vda"},
        {"a file bound over another", "49 28 8:2 /etc/hostname /etc/hostname rw,relatime - ext4 /dev/sda2 rw",
         "8:2|/etc/hostname|ext4|/dev/sda2"},
        {"a subtree bound elsewhere: the mount point, not the root, names it",
         "50 28 8:2 /home/ann/My\\040Files /srv/files rw,relatime shared:1 - ext4 /dev/sda2 rw",
         "8:2|/srv/files|ext4|/dev/sda2"},
        {"a container's overlay",
         "600 550 0:52 / / rw,relatime master:1 - overlay overlay "
         "rw,lowerdir=/var/lib/docker/overlay2/l/ABC:/var/lib/docker/overlay2/l/DEF,upperdir=/u,workdir=/w",
         "0:52|/|overlay|overlay"},
        {"an NFS share",
         "45 28 0:40 / /mnt/nfs rw,relatime shared:360 - nfs4 files.example:/export/home rw,vers=4.2",
         "0:40|/mnt/nfs|nfs4|files.example:/export/home"},
        {"an SMB share with a space in its name",
         "46 28 0:41 / /mnt/share rw,relatime shared:370 - cifs //nas/Public\\040Music rw,vers=3.1.1",
         "0:41|/mnt/share|cifs|//nas/Public Music"},
        {"an SSH file system",
         "47 28 0:42 / /mnt/ssh rw,nosuid,nodev shared:380 - fuse.sshfs ann@host:/srv rw",
         "0:42|/mnt/ssh|fuse.sshfs|ann@host:/srv"},
        {"a USB stick, three optional fields",
         "43 28 8:17 / /media/ann/USB\\040STICK rw shared:340 master:1 propagate_from:2 - vfat /dev/sdb1 rw",
         "8:17|/media/ann/USB STICK|vfat|/dev/sdb1"},
        {"a dash in a name is no separator", "51 28 8:18 / /mnt/a\\040-\\040b rw - exfat /dev/sdb2 rw",
         "8:18|/mnt/a - b|exfat|/dev/sdb2"},
        {"a newline in a name", "52 28 8:19 / /mnt/two\\012lines rw - ext4 /dev/sdb3 rw",
         "8:19|/mnt/two\nlines|ext4|/dev/sdb3"},
        {"a disc", "44 28 11:0 / /media/ann/DISC_1 ro,nosuid shared:350 - iso9660 /dev/sr0 ro",
         "11:0|/media/ann/DISC_1|iso9660|/dev/sr0"},
        {"empty", "", nullptr},
        {"no separator", "28 1 8:2 / / rw shared:1 ext4 /dev/sda2 rw", nullptr},
        {"nothing after the separator", "28 1 8:2 / / rw -", nullptr},
        {"no source", "28 1 8:2 / / rw - ext4", nullptr},
        {"device number without colon", "28 1 82 / / rw - ext4 /dev/sda2 rw", nullptr},
        {"device number not a number", "28 1 8:x / / rw - ext4 /dev/sda2 rw", nullptr},
        {"device number too large", "28 1 99999999999:2 / / rw - ext4 /dev/sda2 rw", nullptr},
        {"relative mount point", "28 1 8:2 / mnt rw - ext4 /dev/sda2 rw", nullptr},
        {"too few fields", "28 1 8:2 /", nullptr},
    };
    for (const Case& c : cases) {
        const auto records = parseMountInfo(c.line);
        if (c.record == nullptr) {
            // A skipped line has no records[0], so the case must end here.
            EXPECT_TRUE(records.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(records.size(), 1U) << c.name;
        EXPECT_EQ(described(records[0]), c.record) << c.name;
    }
    // A good line between bad ones: "junk" is dropped, the line for / is kept and the blank line
    // at the end adds nothing, which leaves one record.
    EXPECT_EQ(parseMountInfo("junk\n28 1 8:2 / / rw - ext4 /dev/sda2 rw\n\n").size(), 1U);
}

TEST(MountInfoTest, LabelsLoseTheirHexEscapes) {
    // A name in /dev/disk/by-label, and the label it stands for.
    const std::pair<const char*, const char*> labels[] = {
        {"USB\\x20STICK", "USB STICK"},
        {"a\\x2fb\\x5C", "a/b\\"},
        {"\\x41\\x42", "AB"},
        {"half\\x2", "half\\x2"},
        {"not\\xzz", "not\\xzz"},
        {"octal\\040", "octal\\040"},      // a mountinfo escape means nothing here
        {"\xC3\x84rger", "\xC3\x84rger"},  // udev keeps UTF-8 as it is
        {"trailing\\", "trailing\\"},
    };
    for (const auto& [name, label] : labels) {
        EXPECT_EQ(unescapeLabel(name), label) << name;
    }
}

}  // namespace
}  // namespace quillbeck::platform
