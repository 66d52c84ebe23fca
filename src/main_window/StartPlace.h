#pragma once

#include <optional>
#include <string>

namespace quillbeck {

class TForm1;

// Where the window starts when the program is given a path on its command line.
struct StartPlace {
    // The folder the lists start in: the path itself when it is a folder, else the folder that
    // holds it. A path that leads nowhere is kept as it is, so that entering it fails as it
    // does when the user opens such a folder.
    std::string folder;
    // The file to select in the folder's file list, for a path that is no folder.
    std::optional<std::string> name;
};

StartPlace startPlaceOf(const std::string& path);

// Enters the start place's folder with the directory list before the window is first shown, as
// opening it there does; a folder that cannot be entered is reported as it is there, and the
// window starts in the current directory. Once the window is shown (and has hidden its preview
// on its first activation), the file is selected in the file list as the user's click on its row
// selects it, the save box unticked as at every start. A file the list does not show (a hidden
// name, a FIFO, a device) is named on standard error and nothing is selected.
void openAtStart(TForm1& form, const std::string& path);

}  // namespace quillbeck
