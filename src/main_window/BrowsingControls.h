#pragma once

namespace quillbeck {

// Makes the drive selector, the directory list and the file list known to the reader of
// window definitions, with the properties the window's definition gives them.
void registerBrowsingControls();

}  // namespace quillbeck
