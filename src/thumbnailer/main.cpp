// quillbeck-thumbnailer -s SIZE INPUT OUTPUT: the icon of a Windows program or library file as
// a PNG thumbnail, for file managers that follow the freedesktop.org thumbnailer convention.

#include "command_line/ProgramMain.h"
#include "thumbnailer/Thumbnailer.h"

int main(int argc, char** argv) {
    return quillbeck::runAsProgram(argc, argv, quillbeck::runThumbnailer);
}
