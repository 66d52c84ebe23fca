/*
 * Describes three browsing controls as classes that a window definition can name, pairing property
 * names with the setters or event behind them. The builders only fill in descriptions, and
 * registerBrowsingControls hands each one to the registry.
 */
#include "main_window/BrowsingControls.h"

#include "browsing/DirectoryListBox.h"
#include "browsing/DriveComboBox.h"
#include "browsing/FileListBox.h"
#include "platform/forms/ControlRegistry.h"

namespace quillbeck {

namespace {

platform::ControlClass driveComboBoxClass() {
    auto drives = platform::controlClass<TDriveComboBox>("TDriveComboBox");
    // The value is a reference to another control, passed to the setter; FileList on the directory
    // list is bound the same way.
    drives.properties.emplace("DirList", platform::referenceProperty(&TDriveComboBox::setDirList));
    drives.heightFollowsFont = true;
    return drives;
}

platform::ControlClass directoryListBoxClass() {
    auto directories = platform::controlClass<TDirectoryListBox>("TDirectoryListBox");
    directories.properties.emplace("FileList", platform::referenceProperty(&TDirectoryListBox::setFileList));
    directories.properties.emplace("ItemHeight",
                                   platform::integerProperty(&TDirectoryListBox::setItemHeight));
    return directories;
}

platform::ControlClass fileListBoxClass() {
    auto files = platform::controlClass<TFileListBox>("TFileListBox");
    files.properties.emplace("ItemHeight", platform::integerProperty(&TFileListBox::setItemHeight));
    files.properties.emplace("OnClick", platform::eventProperty(&TFileListBox::onClick));
    return files;
}

}  // namespace

void registerBrowsingControls() {
    // A local static is initialised once, even with concurrent callers, so later calls register
    // nothing again. If a registration throws, the next call starts over from the first class.
    static const bool registered = [] {
        platform::registerControlClass(driveComboBoxClass());
        platform::registerControlClass(directoryListBoxClass());
        platform::registerControlClass(fileListBoxClass());
        return true;
    }();
    (void)registered;
}

}  // namespace quillbeck
