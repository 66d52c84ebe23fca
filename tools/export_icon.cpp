// Writes the image of an icon file as a PNG: the program's icon for the desktop's icon theme.
#include <QImage>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: export_icon ICON_FILE PNG_FILE\n");
        return 2;
    }
    const QImage image(QString::fromLocal8Bit(argv[1]), "ico");
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[2]), "png")) {
        std::fprintf(stderr, "export_icon: cannot convert %s\n", argv[1]);
        return 1;
    }
    return 0;
}
