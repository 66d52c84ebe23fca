// Writes the image of an icon file as a PNG: the program's icon for the desktop's icon theme.
#include <QImage>
#include <cstdio>
#include <span>

int main(int argc, char** argv) {
    const std::span arguments(argv, static_cast<std::size_t>(argc));
    if (arguments.size() != 3) {
        static_cast<void>(std::fputs("usage: export_icon ICON_FILE PNG_FILE\n", stderr));
        return 2;
    }
    const QImage image(QString::fromLocal8Bit(arguments[1]), "ico");
    if (image.isNull() || !image.save(QString::fromLocal8Bit(arguments[2]), "png")) {
        static_cast<void>(std::fprintf(stderr, "export_icon: cannot convert %s\n", arguments[1]));
        return 1;
    }
    return 0;
}
