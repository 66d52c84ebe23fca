/*
 * Applies a parsed definition to a form: the form's own properties first, then one control per
 * child object, then whatever needs all the controls to exist. Properties are matched by name, and
 * an unknown name or a value of the wrong kind raises the same error as malformed text. While
 * controls are being read, links to other controls and tab positions are only collected; they are
 * resolved at the end, so a definition may mention a control before it appears. Control classes
 * supply their own property setters, which reach back into the reading for handlers and links.
 */
#include "platform/forms/FormReader.h"

#include "platform/forms/ControlRegistry.h"
#include "platform/forms/TForm.h"
#include "platform/graphics/ScreenFacts.h"
#include "platform/text/qt/Fonts.h"
#include "platform/text/qt/QtStrings.h"

#include <QApplication>
#include <QIcon>
#include <QMetaProperty>
#include <algorithm>
#include <map>
#include <set>

namespace quillbeck::platform {

namespace {

const std::string& requireString(const DefinitionValue& value) {
    if (value.kind != DefinitionValue::Kind::String) {
        throwMalformedDefinition();
    }
    return value.text;
}

// Takes the colour from the application's palette at the moment of reading, so the result is a
// fixed colour and does not follow later palette changes.
QColor namedColor(const std::string& name) {
    const QPalette palette = QApplication::palette();
    if (name == "clBtnFace") {
        return palette.color(QPalette::Button);
    }
    if (name == "clWindow") {
        return palette.color(QPalette::Base);
    }
    if (name == "clWindowText") {
        return palette.color(QPalette::WindowText);
    }
    if (name == "clBlack") {
        return Qt::black;
    }
    if (name == "clWhite") {
        return Qt::white;
    }
    throwMalformedDefinition();
}

void setFontStyle(QFont& font, const std::vector<std::string>& styles) {
    // The set states the whole style and adds nothing to the old one: [fsBold] on an italic font
    // gives bold without italic, and [] clears all four.
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    for (const std::string& style : styles) {
        if (style == "fsBold") {
            font.setBold(true);
        } else if (style == "fsItalic") {
            font.setItalic(true);
        } else if (style == "fsUnderline") {
            font.setUnderline(true);
        } else if (style == "fsStrikeOut") {
            font.setStrikeOut(true);
        } else {
            throwMalformedDefinition();
        }
    }
}

// Font.Name, Font.Height, ... on a window or a control. The font starts from the one in force,
// so a control that sets any part of it has a font of its own from then on.
bool applyFontProperty(QWidget& widget, std::string_view name, const DefinitionValue& value) {
    // False means the name is not a font property and the caller should go on trying. A name with
    // the prefix but an unknown remainder raises instead, so it cannot be taken for something
    // else.
    constexpr std::string_view kPrefix = "Font.";
    if (!name.starts_with(kPrefix)) {
        return false;
    }
    name.remove_prefix(kPrefix.size());
    installFontSubstitutes();
    QFont font = widget.font();
    if (name == "Name") {
        font.setFamily(QString::fromUtf8(requireString(value)));
    } else if (name == "Height") {
        setFontHeight(font, integerValue(value));
    } else if (name == "Style") {
        if (value.kind != DefinitionValue::Kind::Set) {
            throwMalformedDefinition();
        }
        setFontStyle(font, value.items);
    } else if (name == "Color") {
        const QColor color = namedColor(identifierValue(value));
        QPalette palette = widget.palette();
        // Qt draws text on windows, in entry fields and on buttons with different roles; setting
        // all three makes the colour work whichever kind of widget this is.
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(role, color);
        }
        widget.setPalette(palette);
    } else if (name == "Charset") {
        // Qt chooses glyphs by the text itself; the character set only has to be a known one.
        if (!identifierValue(value).ends_with("_CHARSET")) {
            throwMalformedDefinition();
        }
    } else {
        throwMalformedDefinition();
    }
    widget.setFont(font);
    return true;
}

}  // namespace

// One reading of a definition into a form.
class FormReading : public DefinitionContext {
public:
    explicit FormReading(TForm& form) : form_(form) {}

    std::function<void(QObject*)> handler(std::string_view name) override {
        const QMetaObject& meta = *form_.metaObject();
        // The handler must be invokable through Qt's meta-object with exactly this parameter:
        // Button1Click is looked up as "Button1Click(QObject*)". A missing handler is found while
        // the form is read, not when the event fires.
        const std::string signature = std::string(name) + "(QObject*)";
        const int index = meta.indexOfMethod(signature.c_str());
        if (index < 0) {
            throwMalformedDefinition();
        }
        TForm* form = &form_;
        // Called through the form's own generated dispatch, so that an exception from the
        // handler travels only through the program's code to whoever guards the event.
        return [form, index](QObject* sender) {
            // Qt's calling convention: the first slot is for the return value, null because none
            // is wanted, and the following ones point to the arguments. The closure holds a plain
            // pointer to the form, so it must not be called after the form is gone.
            void* arguments[] = {nullptr, &sender};
            form->qt_metacall(QMetaObject::InvokeMetaMethod, index, arguments);
        };
    }

    // Stores the link instead of looking the control up, since the named control may come later in
    // the definition. resolveLinks calls `assign` once all of them exist.
    void whenCreated(std::string name, std::function<void(QWidget&)> assign) override {
        fixups_.push_back({std::move(name), std::move(assign)});
    }

    void readForm(const DefinitionObject& root) {
        for (const DefinitionProperty& property : root.properties) {
            applyFormProperty(property);
        }
        for (const DefinitionObject& child : root.children) {
            readControl(child);
        }
        // Links and tab order come last because both work on the complete set of controls.
        resolveLinks();
        applyTabOrder();
    }

private:
    struct Fixup {
        std::string name;
        std::function<void(QWidget&)> assign;
    };

    void applyFormProperty(const DefinitionProperty& property) {
        const std::string& name = property.name;
        const DefinitionValue& value = property.value;
        // Font properties are tried first; what remains must match one of the names below.
        // Position and size go into designedBounds_ as separate edges, and moving a QRect keeps
        // its size, so Left, Top, Width and Height may be written in any order.
        if (applyFontProperty(form_, name, value)) {
            return;
        }
        if (name == "Left") {
            form_.designedBounds_.moveLeft(integerValue(value));
        } else if (name == "Top") {
            form_.designedBounds_.moveTop(integerValue(value));
        } else if (name == "Width") {
            form_.designedBounds_.setWidth(integerValue(value));
        } else if (name == "Height") {
            form_.designedBounds_.setHeight(integerValue(value));
        } else if (name == "Caption") {
            form_.setWindowTitle(text::toQString(textValue(value)));
        } else if (name == "BorderStyle") {
            // Only this one value is accepted; it is checked and changes nothing on the form.
            // Position below is treated the same way.
            requireIdentifier(value, "bsSizeable");
        } else if (name == "Position") {
            requireIdentifier(value, "poDesigned");
        } else if (name == "BorderIcons") {
            applyBorderIcons(value);
        } else if (name == "Color") {
            QPalette palette = form_.palette();
            palette.setColor(QPalette::Window, namedColor(identifierValue(value)));
            form_.setPalette(palette);
        } else if (name == "Icon") {
            applyIcon(value);
        } else if (name == "OnActivate") {
            form_.onActivate = handler(identifierValue(value));
        } else if (name == "PixelsPerInch") {
            form_.designedPixelsPerInch_ = positiveValue(value);
        } else if (name == "TextHeight") {
            form_.designedTextHeight_ = positiveValue(value);
        } else if (name == "Scaled") {
            form_.scaled_ = booleanValue(value);
        } else if (name == "AutoScroll") {
            form_.setAutoScroll(booleanValue(value));
        } else if (name == "OldCreateOrder" || name == "Visible") {
            // Only checked to be truth values. OldCreateOrder decides when OnCreate runs, and a
            // window without that handler has nothing to order; Visible is left to the
            // application, which shows its windows itself and never while one is being read.
            booleanValue(value);
        } else {
            throwMalformedDefinition();
        }
    }

    static void requireIdentifier(const DefinitionValue& value, std::string_view expected) {
        if (identifierValue(value) != expected) {
            throwMalformedDefinition();
        }
    }

    static int positiveValue(const DefinitionValue& value) {
        const int number = integerValue(value);
        if (number <= 0) {
            throwMalformedDefinition();
        }
        return number;
    }

    void applyBorderIcons(const DefinitionValue& value) {
        if (value.kind != DefinitionValue::Kind::Set) {
            throwMalformedDefinition();
        }
        const std::set<std::string> icons(value.items.begin(), value.items.end());
        // CustomizeWindowHint turns off Qt's default caption buttons, leaving those asked for
        // here. [biSystemMenu, biMinimize] gives close and minimise, while [biMinimize] alone
        // gives a title without buttons.
        Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        for (const std::string& icon : icons) {
            if (icon != "biSystemMenu" && icon != "biMinimize" && icon != "biMaximize") {
                throwMalformedDefinition();
            }
        }
        // Without the system menu there are no buttons in the caption at all.
        if (icons.contains("biSystemMenu")) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (icons.contains("biMinimize")) {
                flags |= Qt::WindowMinimizeButtonHint;
            }
            if (icons.contains("biMaximize")) {
                flags |= Qt::WindowMaximizeButtonHint;
            }
        }
        // Qt hides a window whose flags are changed, so this belongs before the form is shown.
        form_.setWindowFlags(flags);
    }

    void applyIcon(const DefinitionValue& value) {
        const QString path = QString::fromUtf8(requireString(value));
        const QIcon icon(path);
        // An icon made from a file name is not null even when the file cannot be read; the list of
        // available sizes shows whether an image was found.
        if (icon.isNull() || icon.availableSizes().isEmpty()) {
            throwMalformedDefinition();
        }
        form_.setWindowIcon(icon);
    }

    void readControl(const DefinitionObject& object) {
        const ControlClass* controlClass = findControlClass(object.className);
        // The class is tested first because it is dereferenced below. Controls cannot contain
        // other objects here, and a repeated name is refused because links and fields find
        // controls by name.
        if (controlClass == nullptr || !object.children.empty() || !names_.insert(object.name).second) {
            throwMalformedDefinition();
        }
        QWidget* control = controlClass->create(form_.clientArea());
        // resolveLinks searches by this object name.
        control->setObjectName(QString::fromStdString(object.name));
        form_.controls_.push_back({control, controlClass->heightFollowsFont, controlClass->loaded});
        for (const DefinitionProperty& property : object.properties) {
            applyControlProperty(*control, *controlClass, property);
        }
        bindField(object.name, *control);
    }

    void applyControlProperty(QWidget& control, const ControlClass& controlClass,
                              const DefinitionProperty& property) {
        const std::string& name = property.name;
        const DefinitionValue& value = property.value;
        // The class's own setters take precedence over the common names below, so a class can give
        // a name such as Height its own meaning. The reading is passed along as the context
        // through which a setter asks for handlers and links.
        if (const auto own = controlClass.properties.find(name); own != controlClass.properties.end()) {
            own->second(control, value, *this);
            return;
        }
        if (applyFontProperty(control, name, value)) {
            return;
        }
        if (name == "Left") {
            // Changes one coordinate and keeps the other, so the order of Left and Top does not
            // matter; Width and Height work likewise.
            control.move(integerValue(value), control.y());
        } else if (name == "Top") {
            control.move(control.x(), integerValue(value));
        } else if (name == "Width") {
            control.resize(integerValue(value), control.height());
        } else if (name == "Height") {
            control.resize(control.width(), integerValue(value));
        } else if (name == "Visible") {
            control.setVisible(booleanValue(value));
        } else if (name == "ParentFont") {
            if (booleanValue(value)) {
                // A default QFont has no attributes set, so the control takes its parent's font
                // again. The order of lines matters: ParentFont = True after Font.Height = -15
                // undoes the height. False leaves the font alone.
                control.setFont(QFont());
            }
        } else if (name == "AccessibleName") {
            // What a screen reader calls the control; a caption names a control by itself.
            control.setAccessibleName(text::toQString(textValue(value)));
        } else if (name == "TabOrder") {
            tabOrder_.emplace_back(integerValue(value), &control);
        } else {
            throwMalformedDefinition();
        }
    }

    // The form's published field of that name, if it has one, now refers to the control.
    void bindField(const std::string& name, QWidget& control) {
        const QMetaObject& meta = *form_.metaObject();
        const int index = meta.indexOfProperty(name.c_str());
        // A control without a matching field is allowed; it is still reachable by its object name.
        if (index < 0) {
            return;
        }
        // The write fails when the control cannot be converted to the field's type, which makes
        // the definition malformed.
        if (!meta.property(index).write(&form_, QVariant::fromValue(static_cast<QObject*>(&control)))) {
            throwMalformedDefinition();
        }
    }

    void resolveLinks() {
        for (const Fixup& fixup : fixups_) {
            // Only direct children of the client area are searched, so a widget nested inside a
            // control cannot be picked by accident.
            auto* target = form_.clientArea()->findChild<QWidget*>(QString::fromStdString(fixup.name),
                                                                   Qt::FindDirectChildrenOnly);
            if (target == nullptr) {
                throwMalformedDefinition();
            }
            fixup.assign(*target);
        }
    }

    // A control given a place in the tab order is one the user can tab to.
    void applyTabOrder() {
        // Compares the numbers alone and keeps ties in the order written: positions 2, 0, 0 give
        // the two zeros as they stand in the definition, then the 2.
        std::stable_sort(tabOrder_.begin(), tabOrder_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QWidget* previous = nullptr;
        for (const auto& [order, control] : tabOrder_) {
            if ((control->focusPolicy() & Qt::TabFocus) == 0) {
                control->setFocusPolicy(Qt::StrongFocus);
            }
            // Links each control to the one before it, so A, B, C are chained as A to B, then B to
            // C. This relies on the sorting above.
            if (previous != nullptr) {
                QWidget::setTabOrder(previous, control);
            }
            form_.tabOrder_.emplace_back(control);
            previous = control;
        }
    }

    TForm& form_;
    std::set<std::string> names_;
    std::vector<Fixup> fixups_;
    // Pairs of the written TabOrder and its control, in definition order until applyTabOrder sorts
    // them.
    std::vector<std::pair<int, QWidget*>> tabOrder_;
};

void FormReader::read(TForm& form, const DefinitionObject& root) {
    // The reading lasts only for this call. The handlers it made may live on in the form, which is
    // why they capture the form and not the reading.
    FormReading(form).readForm(root);
}

}  // namespace quillbeck::platform
