#pragma once

#include <QWidget>

// A control's place and size, each set on its own and in plain pixels, as the program's code
// sets them at run time (never rescaled).
namespace quillbeck::platform {

inline void setLeft(QWidget& control, int left) {
    control.move(left, control.y());
}
inline void setTop(QWidget& control, int top) {
    control.move(control.x(), top);
}
inline void setWidth(QWidget& control, int width) {
    control.resize(width, control.height());
}
inline void setHeight(QWidget& control, int height) {
    control.resize(control.width(), height);
}

}  // namespace quillbeck::platform
