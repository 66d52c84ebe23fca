#pragma once

#include <QWidget>

namespace quillbeck {

class TDirectoryListBox;

// The drive selector. Placeholder of the final class: the browsing work fills it in.
class TDriveComboBox : public QWidget {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    void setDirList(TDirectoryListBox* dirList);
};

}  // namespace quillbeck
