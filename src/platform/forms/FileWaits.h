#pragma once

namespace quillbeck::platform {

// Makes the calling thread, the one that runs the windows, wait for files as errands
// (Errands.h), its windows answering meanwhile: they repaint and take every event but the user's
// input, which waits until the file system has answered or been given up on, as input waits
// while a handler runs. Until a window is shown (while the windows are made) nothing is taken.
void keepWindowsAnsweringWhileFilesWait();

}  // namespace quillbeck::platform
