/*
 * Lists the mounted drives on first show and keeps the entry in step with a directory list, both
 * ways. A user's choice runs through changeDrive to the list's setDirectory; the list's
 * directoryChanged comes back to followDirectory, which looks up the drive holding the new
 * directory. Both paths record the result in currentDrive_ before showing it.
 */
#include "browsing/DriveComboBox.h"

#include "browsing/DirectoryListBox.h"
#include "browsing/DriveEntryText.h"
#include "browsing/Pictures.h"
#include "platform/files/Directory.h"
#include "platform/files/SystemMounts.h"
#include "platform/forms/EventGuard.h"
#include "platform/text/qt/QtStrings.h"

#include <QPixmap>

namespace quillbeck {

TDriveComboBox::TDriveComboBox(QWidget* parent)
    : QComboBox(parent),
      driveSource_(platform::mountedDrives),
      directory_(platform::currentDirectory().value_or("/")) {
    setEditable(false);
    setIconSize(QSize(pictures::kPictureSize, pictures::kPictureSize));
    // activated is emitted for the user's choices only, so the setCurrentIndex call in
    // showCurrentDrive does not lead back here.
    connect(this, qOverload<int>(&QComboBox::activated), this, &TDriveComboBox::chooseDrive);
}

TDriveComboBox::~TDriveComboBox() = default;

void TDriveComboBox::setDirList(TDirectoryListBox* dirList) {
    // Without this, a list set earlier would go on moving the entry shown.
    disconnect(dirListConnection_);
    dirList_ = dirList;
    if (dirList) {
        dirListConnection_ = connect(dirList, &TDirectoryListBox::directoryChanged, this,
                                     [this](const std::string& directory) { followDirectory(directory); });
    }
}

void TDriveComboBox::setDriveSource(DriveSource source) {
    driveSource_ = std::move(source);
}

void TDriveComboBox::chooseDrive(int index) {
    platform::runGuarded([&] { changeDrive(index); });
}

// A drive that cannot be entered stays chosen, the lists where they were: choosing it again
// does nothing, choosing another drive and then this one tries again.
void TDriveComboBox::changeDrive(int index) {
    if (index < 0 || index >= static_cast<int>(drives_.size()) || currentDrive_ == index) {
        return;
    }
    // Set before the list moves, because directoryChanged arrives during setDirectory and the
    // drive followDirectory finds must have the last word.
    currentDrive_ = index;
    showCurrentDrive();
    if (dirList_) {
        dirList_->setDirectory(drives_[static_cast<std::size_t>(index)].mountPoint);
    }
}

void TDriveComboBox::showEvent(QShowEvent* event) {
    platform::runGuarded([this] {
        if (!built_) {
            buildList();
        }
    });
    QComboBox::showEvent(event);
}

void TDriveComboBox::buildList() {
    // Must be set before followDirectory below, which otherwise only stores the directory and
    // returns.
    built_ = true;
    drives_ = driveSource_ ? driveSource_() : std::vector<platform::Drive>();
    clear();
    for (const platform::Drive& drive : drives_) {
        addItem(QPixmap::fromImage(pictures::drive(drive.kind)), text::toQString(driveEntryText(drive)));
    }
    // Adding to an empty combo box makes the first item current, so the right entry is chosen once
    // all are in.
    followDirectory(dirList_ ? dirList_->directory() : directory_);
}

void TDriveComboBox::followDirectory(const std::string& directory) {
    directory_ = directory;
    if (!built_) {
        return;
    }
    const auto holding = platform::driveHolding(drives_, directory);
    // When no drive holds the directory, the index becomes -1 and no entry is shown as current.
    currentDrive_ = holding ? std::optional<int>(static_cast<int>(*holding)) : std::nullopt;
    showCurrentDrive();
}

void TDriveComboBox::showCurrentDrive() {
    setCurrentIndex(currentDrive_.value_or(-1));
}

}  // namespace quillbeck

// moc's code for the class, compiled here rather than in a file of its own (see
// cmake/CompiledTargets.cmake).
#include "moc_DriveComboBox.cpp"  // NOLINT(bugprone-suspicious-include)
