// quillbeck-extract INPUT OUTPUT: the icons and cursors of a Windows program or library file, an
// icon or cursor file or an animated cursor, every image of a group as the file stores it, as an
// icon or cursor file or one image as PNG; --list lists the groups.

#include "command_line/ProgramMain.h"
#include "extractor/Extractor.h"

int main(int argc, char** argv) {
    return quillbeck::runAsProgram(argc, argv, quillbeck::runExtractor);
}
