// The second peer of the start-up benchmark: the bare window with one line of text in it. Text
// is what makes a Qt window read the system's fonts before it is shown, and a label's text
// starts Qt's accessibility support, which connects to the session bus (starting one of its own
// when there is none). The bare window does both only once it is shown, if at all.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("window with a label"));
    window.setGeometry(323, 191, 574, 475);
    QLabel label(QStringLiteral("Label1"), &window);
    label.move(24, 24);
    label.adjustSize();
    window.show();
    return QApplication::exec();
}
