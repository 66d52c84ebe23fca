// Writes the image of an icon file as a PNG: the program's icon for the desktop's icon theme.
// Given a size, the image is enlarged by the largest whole factor that fits, each pixel a sharp
// block as the window's preview draws icons, and centred on a transparent square of that size:
// software centres and menus on scaled screens ask for more pixels than the icon has.
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <span>
#include <string_view>

int main(int argc, char** argv) {
    const std::span arguments(argv, static_cast<std::size_t>(argc));
    if (arguments.size() != 3 && arguments.size() != 4) {
        static_cast<void>(std::fputs("usage: export_icon ICON_FILE PNG_FILE [SIZE]\n", stderr));
        return 2;
    }
    QImage image(QString::fromLocal8Bit(arguments[1]), "ico");
    if (!image.isNull() && arguments.size() == 4) {
        int size = 0;
        const std::string_view sizeText(arguments[3]);
        std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
        const int factor = image.width() > 0 ? size / std::max(image.width(), image.height()) : 0;
        if (factor < 1) {
            static_cast<void>(
                std::fprintf(stderr, "export_icon: %s is larger than %s\n", arguments[1], arguments[3]));
            return 1;
        }
        const QImage enlarged =
            image.scaled(image.size() * factor, Qt::KeepAspectRatio, Qt::FastTransformation);
        QImage square(size, size, QImage::Format_ARGB32);
        square.fill(Qt::transparent);
        QPainter painter(&square);
        painter.drawImage((size - enlarged.width()) / 2, (size - enlarged.height()) / 2, enlarged);
        painter.end();
        image = square;
    }
    if (image.isNull() || !image.save(QString::fromLocal8Bit(arguments[2]), "png")) {
        static_cast<void>(std::fprintf(stderr, "export_icon: cannot convert %s\n", arguments[1]));
        return 1;
    }
    return 0;
}
