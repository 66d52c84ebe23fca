// quillbeck-thumbnailer -s SIZE INPUT OUTPUT: the icon of a Windows program or library file as
// a PNG thumbnail, for file managers that follow the freedesktop.org thumbnailer convention.

#include "thumbnailer/Thumbnailer.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const quillbeck::ThumbnailerOutcome outcome = quillbeck::runThumbnailer(arguments);
    if (!outcome.message.empty()) {
        std::fputs((outcome.message + "\n").c_str(), outcome.exitCode == 0 ? stdout : stderr);
    }
    return outcome.exitCode;
}
