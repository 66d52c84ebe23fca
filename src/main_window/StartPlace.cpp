#include "main_window/StartPlace.h"

#include "browsing/FullPath.h"
#include "main_window/FileExtension.h"
#include "main_window/Quillbeck1.h"
#include "platform/files/Directory.h"
#include "platform/forms/EventGuard.h"
#include "platform/system/Diagnostics.h"
#include "platform/system/SystemErrorText.h"

#include <QTimer>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace quillbeck {

namespace {

struct PathInFolder {
    std::string folder;
    std::string name;
};

// "/a/b.ico" is b.ico in /a, "/b.ico" is b.ico in /; a relative path is taken from the current
// directory, the folder the program was started in.
PathInFolder splitAtLastSlash(const std::string& path) {
    std::string absolute = path;
    if (!path.starts_with('/')) {
        if (const std::optional<std::string> current = platform::currentDirectory()) {
            absolute = fullPath(*current, path);
        }
    }
    const std::size_t slash = absolute.rfind('/');
    if (slash == std::string::npos) {
        return {".", absolute};
    }
    return {slash == 0 ? std::string("/") : absolute.substr(0, slash), absolute.substr(slash + 1)};
}

// Why a name is not in the list: the list holds every regular file not named with a leading
// "." unless the folder could not be read (a folder that may be entered but not listed).
std::string whyNotListed(const TFileListBox& list) {
    if (const int unread = list.listingError(); unread != 0) {
        return "the folder's names could not be read (" + platform::oneLine(std::strerror(unread)) + ")";
    }
    return "only regular files whose names do not begin with '.' are listed";
}

void selectListedFile(TForm1& form, const std::string& name) {
    const std::vector<std::string>& listed = form.FileListBox1->items();
    const auto row = std::find(listed.begin(), listed.end(), name);
    if (row == listed.end()) {
        platform::writeDiagnostic("'" + platform::oneLine(name) + "' is not in the file list of '" +
                                  platform::oneLine(form.FileListBox1->directory()) +
                                  "': " + whyNotListed(*form.FileListBox1));
        return;
    }
    form.FileListBox1->clickItem(static_cast<int>(row - listed.begin()));
    // The desktop may offer the program for files of a type the window does not preview (a
    // screen saver or a control panel item is a program file too); the window alone would not
    // say why it shows no icon.
    if (form.Image1->isHidden()) {
        platform::writeDiagnostic(platform::quotedName(form.FileListBox1->fileName()) +
                                  " is selected, but no icon is shown: only " + previewedExtensionsText() +
                                  " files are previewed");
    }
}

}  // namespace

StartPlace startPlaceOf(const std::string& path) {
    // A path on a share that does not answer is kept as it is: entering it reports that.
    const platform::PathStatus status = platform::statusOf(path);
    if (!status.seen() || S_ISDIR(status.mode)) {
        return {path, std::nullopt};
    }
    PathInFolder split = splitAtLastSlash(path);
    return {std::move(split.folder), std::move(split.name)};
}

void openAtStart(TForm1& form, const std::string& path) {
    const StartPlace place = startPlaceOf(path);
    // A folder that is entered but cannot be listed is reported, and is still where the
    // window starts: the lists show it, so the file is looked for there.
    const std::string before = form.DirectoryListBox1->directory();
    bool completed = false;
    platform::runGuarded([&] {
        form.DirectoryListBox1->setDirectory(place.folder);
        completed = true;
    });
    const bool entered = completed || form.DirectoryListBox1->directory() != before;
    if (!entered || !place.name) {
        return;
    }
    // Queued now, run once the loop runs: after the window has been shown and activated.
    QTimer::singleShot(0, &form, [&form, name = *place.name] { selectListedFile(form, name); });
}

}  // namespace quillbeck
