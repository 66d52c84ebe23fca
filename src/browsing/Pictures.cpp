/*
 * Draws the small folder and drive pictures in code. The shapes go through `paint`, which supplies
 * a cleared image and a painter with the dark outline pen and hard edges; later shapes cover
 * earlier ones, so the order of calls matters. `folder` and `drive` build their whole set at the
 * first call and return references that stay good until the program ends.
 */
#include "browsing/Pictures.h"

#include <QPainter>
#include <QPolygonF>
#include <array>
#include <functional>

namespace quillbeck::pictures {

namespace {

const QColor kOutline(64, 64, 64);
const QColor kFolderBack(204, 160, 32);
const QColor kFolderFront(255, 216, 96);
const QColor kShadedFront(176, 176, 176);
const QColor kCaseGrey(192, 192, 192);
const QColor kLight(0, 200, 0);

QImage paint(const std::function<void(QPainter&)>& draw) {
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised; without this, garbage would show around the
    // drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(kOutline);
    draw(painter);
    return image;
}

void drawFolderBack(QPainter& p) {
    p.setBrush(kFolderBack);
    p.drawPolygon(QPolygonF({{1, 3}, {6, 3}, {7, 4}, {14, 4}, {14, 13}, {1, 13}}));
}

QImage closedFolder() {
    return paint([](QPainter& p) {
        drawFolderBack(p);
        p.setBrush(kFolderFront);
        // The one-pixel pen adds a column and a row: this covers columns 1 to 14 and rows 6 to 13,
        // ending level with the folder's back.
        p.drawRect(1, 6, 13, 7);
    });
}

QImage openFolder(const QColor& front) {
    return paint([&front](QPainter& p) {
        drawFolderBack(p);
        p.setBrush(front);
        p.drawPolygon(QPolygonF({{3, 7}, {15, 7}, {13, 13}, {1, 13}}));
    });
}

QImage shadedOpenFolder() {
    QImage image = openFolder(kShadedFront);
    QPainter painter(&image);
    painter.setPen(QColor(128, 128, 128));
    // Five strokes, each leaning one pixel left: the first runs from (4, 9) to (3, 12), the last
    // from (12, 9) to (11, 12).
    for (int x = 4; x < 14; x += 2) {
        painter.drawLine(x, 9, x - 1, 12);  // the shading strokes on the front flap
    }
    return image;
}

// `bottom` is the row the lower outline lands on: 5 and 11 give a case seven rows high.
void drawCase(QPainter& p, int top, int bottom) {
    p.setBrush(kCaseGrey);
    p.drawRect(1, top, 13, bottom - top);
}

QImage fixedDrive() {
    return paint([](QPainter& p) {
        drawCase(p, 5, 11);
        p.fillRect(11, 8, 2, 2, kLight);
    });
}

QImage removableDrive() {
    return paint([](QPainter& p) {
        p.setBrush(QColor(48, 80, 176));
        p.drawRect(2, 1, 11, 13);
        p.fillRect(5, 2, 5, 4, QColor(220, 220, 220));  // the shutter
        p.fillRect(4, 9, 7, 4, Qt::white);              // the label
    });
}

QImage cdRomDrive() {
    return paint([](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(QColor(224, 224, 240));
        p.drawEllipse(QRectF(1, 1, 13, 13));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6, 6, 3, 3));
    });
}

QImage ramDrive() {
    return paint([](QPainter& p) {
        p.setBrush(QColor(0, 112, 64));
        p.drawRect(1, 4, 13, 7);
        for (int x = 2; x < 14; x += 3) {
            p.fillRect(x, 12, 2, 2, QColor(200, 170, 40));  // the contacts
        }
        p.fillRect(4, 6, 3, 3, Qt::black);
        p.fillRect(9, 6, 3, 3, Qt::black);
    });
}

QImage networkDrive() {
    return paint([](QPainter& p) {
        drawCase(p, 2, 8);
        p.fillRect(11, 4, 2, 2, kLight);
        p.drawLine(7, 9, 7, 12);
        p.drawLine(2, 13, 13, 13);  // the cable to the server
    });
}

}  // namespace

const QImage& folder(Folder kind) {
    // The images stand in the order of `Folder`'s values, which index them; `at` throws for a
    // value outside the enum.
    static const std::array<QImage, 3> images = {openFolder(kFolderFront), shadedOpenFolder(),
                                                 closedFolder()};
    return images.at(static_cast<std::size_t>(kind));
}

const QImage& drive(platform::DriveKind kind) {
    static const std::array<QImage, 5> images = {removableDrive(), fixedDrive(), cdRomDrive(), ramDrive(),
                                                 networkDrive()};
    return images.at(static_cast<std::size_t>(kind));
}

}  // namespace quillbeck::pictures
