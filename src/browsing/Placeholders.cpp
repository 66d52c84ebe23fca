/*
 * Lets the three browsing controls be created as plain child widgets that hold no state: the
 * setters ignore what they are given, and the names read back are empty strings.
 */
#include "browsing/DirectoryListBox.h"
#include "browsing/DriveComboBox.h"
#include "browsing/FileListBox.h"

// Bodies of the placeholder controls; the browsing work replaces this file.
namespace quillbeck {

TFileListBox::TFileListBox(QWidget* parent) : QWidget(parent) {}
std::string TFileListBox::fileName() const { return {}; }
std::string TFileListBox::directory() const { return {}; }
void TFileListBox::setDirectory(const std::string&) {}
void TFileListBox::setItemHeight(int) {}

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QWidget(parent) {}
std::string TDirectoryListBox::directory() const { return {}; }
void TDirectoryListBox::setDirectory(const std::string&) {}
// The pointer is not kept, so this control sets no condition on the list's lifetime.
void TDirectoryListBox::setFileList(TFileListBox*) {}
void TDirectoryListBox::setItemHeight(int) {}

TDriveComboBox::TDriveComboBox(QWidget* parent) : QWidget(parent) {}
void TDriveComboBox::setDirList(TDirectoryListBox*) {}

}  // namespace quillbeck
