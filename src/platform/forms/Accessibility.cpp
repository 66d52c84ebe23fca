#include "platform/forms/Accessibility.h"

#include "platform/forms/TForm.h"
#include "platform/forms/TImage.h"
#include "platform/forms/TLabel.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>

namespace quillbeck::platform {

namespace {

// A label's caption is its name, as long as the label is shown: a hidden label still holds a
// caption (its design-time one, or a value that no longer applies) that nobody sees.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(TLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        if (widget()->isHidden()) {
            return {};
        }
        if (kind == QAccessible::Name) {
            const QString named = widget()->accessibleName();
            return named.isEmpty() ? static_cast<const TLabel*>(widget())->text() : named;
        }
        return QAccessibleWidget::text(kind);
    }
};

// Qt names a combo box on Linux by its current entry and leaves what it is for to a label that
// points at it; a combo box with no such label but a name of its own is called by that name, and
// its entry is its value. Without a name it is called by its entry, as Qt calls it. Its one
// child is the list it drops down, as in Qt's own description.
class NamedComboBoxAccessible : public QAccessibleWidget {
public:
    explicit NamedComboBoxAccessible(QComboBox* comboBox)
        : QAccessibleWidget(comboBox, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        const QString named = widget()->accessibleName();
        if (kind == QAccessible::Value || (kind == QAccessible::Name && named.isEmpty())) {
            return comboBox()->currentText();
        }
        return kind == QAccessible::Name ? named : QAccessibleWidget::text(kind);
    }

    int childCount() const override { return 1; }

    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(comboBox()->view()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == comboBox()->view() ? 0 : -1;
    }

private:
    QComboBox* comboBox() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* layerAccessible(const QString& className, QObject* object) {
    Q_UNUSED(className);
    if (auto* form = qobject_cast<TForm*>(object)) {
        // Qt's plain widget is a "filler"; a window is a frame, which reads its caption.
        return new QAccessibleWidget(form, QAccessible::Window);
    }
    if (auto* image = qobject_cast<TImage*>(object)) {
        return new QAccessibleWidget(image, QAccessible::Graphic);
    }
    if (auto* label = qobject_cast<TLabel*>(object)) {
        return new LabelAccessible(label);
    }
    // An editable one is Qt's: its name and value are its edit field's.
    if (auto* comboBox = qobject_cast<QComboBox*>(object); comboBox != nullptr && !comboBox->isEditable()) {
        return new NamedComboBoxAccessible(comboBox);
    }
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(layerAccessible);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace quillbeck::platform
