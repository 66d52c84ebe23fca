/*
 * Keeps the process-wide table from class name to the recipe for creating and filling a control,
 * and turns parsed definition values into the C++ values that property setters take. The table is
 * built with the layer's own controls on first use, so a later registration is added to them or
 * replaces one. A value of the wrong kind and a link to a control of the wrong class both end in
 * the same EReadError.
 */
#include "platform/forms/ControlRegistry.h"

#include "platform/forms/TCheckBox.h"
#include "platform/forms/TImage.h"
#include "platform/forms/TLabel.h"
#include "platform/system/Exceptions.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"

namespace quillbeck::platform {

namespace {

[[noreturn]] void malformed() {
    throw EReadError(messages::localText(messages::kStreamReadError));
}

const DefinitionValue& requireKind(const DefinitionValue& value, DefinitionValue::Kind kind) {
    if (value.kind != kind) {
        malformed();
    }
    return value;
}

ControlClass labelClass() {
    ControlClass label = controlClass<TLabel>("TLabel");
    // Replaces the factory that controlClass supplies, so that beginLoading has run before any
    // property is set; the loaded hook below is its counterpart at the end of the reading.
    label.create = [](QWidget* parent) -> QWidget* {
        auto* control = new TLabel(parent);
        control->beginLoading();
        return control;
    };
    label.properties.emplace("Caption", textProperty(&TLabel::setCaption));
    label.properties.emplace("AutoSize", booleanProperty(&TLabel::setAutoSize));
    label.loaded = [](QWidget& control) { controlAs<TLabel>(control).loaded(); };
    return label;
}

ControlClass checkBoxClass() {
    ControlClass checkBox = controlClass<TCheckBox>("TCheckBox");
    checkBox.properties.emplace("Caption", textProperty(&TCheckBox::setCaption));
    checkBox.properties.emplace("Checked", booleanProperty<QAbstractButton>(&QAbstractButton::setChecked));
    return checkBox;
}

using Registry = std::map<std::string, ControlClass, std::less<>>;

Registry& registry() {
    static Registry classes = [] {
        Registry standard;
        // Taken by value because the elements of an initializer list are const: the copy can be
        // moved into the map.
        for (ControlClass control : {labelClass(), controlClass<TImage>("TImage"), checkBoxClass()}) {
            std::string name = control.name;
            standard.emplace(std::move(name), std::move(control));
        }
        return standard;
    }();
    return classes;
}

}  // namespace

void registerControlClass(ControlClass controlClass) {
    std::string name = controlClass.name;
    // Indexing and then assigning replaces a class of the same name, where emplace would keep the
    // old one.
    registry()[std::move(name)] = std::move(controlClass);
}

const ControlClass* findControlClass(std::string_view name) {
    const auto found = registry().find(name);
    return found != registry().end() ? &found->second : nullptr;
}

int integerValue(const DefinitionValue& value) {
    return requireKind(value, DefinitionValue::Kind::Integer).integer;
}

bool booleanValue(const DefinitionValue& value) {
    // The value must be an identifier, not a string, and its case counts: "true" raises
    // EReadError.
    const std::string& name = identifierValue(value);
    if (name == "True") {
        return true;
    }
    if (name != "False") {
        malformed();
    }
    return false;
}

std::string textValue(const DefinitionValue& value) {
    return text::fromUtf8(requireKind(value, DefinitionValue::Kind::String).text);
}

const std::string& identifierValue(const DefinitionValue& value) {
    return requireKind(value, DefinitionValue::Kind::Identifier).text;
}

void requireClass(QWidget& control, const QMetaObject& target) {
    // A class inherits itself here, so an exact match passes. referenceProperty relies on this
    // check before its static_cast.
    if (!control.metaObject()->inherits(&target)) {
        malformed();
    }
}

}  // namespace quillbeck::platform
