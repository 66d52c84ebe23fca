#pragma once

#include "platform/files/Mounts.h"

#include <QComboBox>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillbeck {

class TDirectoryListBox;

// The drive selector: one entry per mounted file system a user browses, in mount-point order,
// built once, when it is first shown. Choosing another drive moves its directory list to the
// drive's mount point; the entry shown follows the directory list to the drive that holds it.
class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    using DriveSource = std::function<std::vector<platform::Drive>()>;

    explicit TDriveComboBox(QWidget* parent = nullptr);
    ~TDriveComboBox() override;

    void setDirList(TDirectoryListBox* dirList);

    // Where the entries come from when they are built; tests give their own drives.
    void setDriveSource(DriveSource source);
    const std::vector<platform::Drive>& drives() const { return drives_; }
    // The current drive's entry, or none.
    std::optional<int> currentDrive() const { return currentDrive_; }
    // Chooses a drive as the user does; a failure goes to the application's error handling.
    void chooseDrive(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void changeDrive(int index);
    void buildList();
    void followDirectory(const std::string& directory);
    void showCurrentDrive();

    DriveSource driveSource_;
    std::vector<platform::Drive> drives_;
    bool built_ = false;
    std::string directory_;  // the directory the current drive is taken from until the list is built
    std::optional<int> currentDrive_;
    QPointer<TDirectoryListBox> dirList_;
    QMetaObject::Connection dirListConnection_;
};

}  // namespace quillbeck
