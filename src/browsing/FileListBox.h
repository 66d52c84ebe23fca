#pragma once

#include <QWidget>
#include <functional>
#include <string>

namespace quillbeck {

// The file list. Placeholder of the final class: the browsing work fills it in.
class TFileListBox : public QWidget {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget* parent = nullptr);

    // Full path of the selected item: the directory, "/" unless it ends in "/", then the
    // selected name as stored; empty text when no row is selected. Bytes, never re-encoded.
    std::string fileName() const;
    // The directory whose files are listed (bytes).
    std::string directory() const;
    void setDirectory(const std::string& directory);
    void setItemHeight(int height);

    // The OnClick event; the window binds its handler here. Called inside runGuarded.
    std::function<void()> onClick;
};

}  // namespace quillbeck
