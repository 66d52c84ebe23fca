// The peer of the start-up benchmark: the least a Qt Widgets program does to show a window of
// the same size, so that the program's own start-up cost can be told from Qt's.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setGeometry(323, 191, 574, 475);
    window.show();
    return QApplication::exec();
}
