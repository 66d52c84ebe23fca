#pragma once

#include "main_window/Quillbeck1.h"

#include <QApplication>
#include <QFontMetrics>
#include <memory>

namespace quillbeck::testing {

// The program's window read from its definition, as the application creates it.
inline std::unique_ptr<TForm1> readForm1() {
    auto form = std::make_unique<TForm1>(nullptr);
    form->buildFromDefinition();
    return form;
}

// Every control of the window by its name in the definition.
inline QWidget* controlNamed(const TForm1& form, const char* name) {
    return form.clientArea()->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
}

// A label sizes itself to its text in its own font.
inline QSize labelTextSize(const TLabel& label) {
    const QFontMetrics metrics(label.font());
    return {metrics.horizontalAdvance(label.text()), metrics.height()};
}

}  // namespace quillbeck::testing
