#pragma once

#include <QWidget>
#include <string>

namespace quillbeck {

class TFileListBox;

// The directory list. Placeholder of the final class: the browsing work fills it in.
class TDirectoryListBox : public QWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    std::string directory() const;
    void setDirectory(const std::string& directory);
    void setFileList(TFileListBox* fileList);
    void setItemHeight(int height);
};

}  // namespace quillbeck
