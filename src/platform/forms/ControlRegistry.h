#pragma once

#include "platform/forms/FormDefinition.h"

#include <QObject>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <string_view>

// The control classes a window definition can name, created by class name, with the
// properties each one understands besides those every control has (place, size, font,
// visibility, tab order, the name assistive technology reads).
namespace quillbeck::platform {

// What a property setter may ask of the reading in progress.
class DefinitionContext {
public:
    virtual ~DefinitionContext() = default;
    // The form's handler of that name, to be called with the sender; raises EReadError when
    // the form publishes none.
    virtual std::function<void(QObject* sender)> handler(std::string_view name) = 0;
    // Calls `assign` with the control of that name once every control exists; the reading
    // fails when there is none.
    virtual void whenCreated(std::string name, std::function<void(QWidget& control)> assign) = 0;
};

using PropertySetter =
    std::function<void(QWidget& control, const DefinitionValue& value, DefinitionContext& context)>;

struct ControlClass {
    std::string name;
    std::function<QWidget*(QWidget* parent)> create;
    std::map<std::string, PropertySetter, std::less<>> properties;
    // Called once the whole definition has been read and adapted to the screen.
    std::function<void(QWidget& control)> loaded;
    // A control whose height its font decides (a combo box): rescaled, its height is not
    // scaled but follows its font's text height, keeping the room around the text.
    bool heightFollowsFont = false;
};

// Adds a class, or replaces the one of the same name. The layer's own controls (TLabel,
// TImage, TCheckBox) are there from the start.
void registerControlClass(ControlClass controlClass);
const ControlClass* findControlClass(std::string_view name);

// Reading values; a value of the wrong kind raises EReadError.
int integerValue(const DefinitionValue& value);
bool booleanValue(const DefinitionValue& value);
// A string's bytes, converted from the definition's UTF-8 into the system code page.
std::string textValue(const DefinitionValue& value);
const std::string& identifierValue(const DefinitionValue& value);

template <typename Control>
ControlClass controlClass(std::string name) {
    ControlClass result;
    result.name = std::move(name);
    result.create = [](QWidget* parent) -> QWidget* { return new Control(parent); };
    return result;
}

template <typename Control>
Control& controlAs(QWidget& control) {
    return static_cast<Control&>(control);
}

template <typename Control>
PropertySetter integerProperty(void (Control::*set)(int)) {
    return [set](QWidget& control, const DefinitionValue& value, DefinitionContext&) {
        (controlAs<Control>(control).*set)(integerValue(value));
    };
}

template <typename Control>
PropertySetter booleanProperty(void (Control::*set)(bool)) {
    return [set](QWidget& control, const DefinitionValue& value, DefinitionContext&) {
        (controlAs<Control>(control).*set)(booleanValue(value));
    };
}

template <typename Control>
PropertySetter textProperty(void (Control::*set)(std::string)) {
    return [set](QWidget& control, const DefinitionValue& value, DefinitionContext&) {
        (controlAs<Control>(control).*set)(textValue(value));
    };
}

// A link to another control of the form, by name; the other control must be of class Target.
void requireClass(QWidget& control, const QMetaObject& target);
template <typename Control, typename Target>
PropertySetter referenceProperty(void (Control::*set)(Target*)) {
    return [set](QWidget& control, const DefinitionValue& value, DefinitionContext& context) {
        Control* source = &controlAs<Control>(control);
        context.whenCreated(identifierValue(value), [source, set](QWidget& target) {
            requireClass(target, Target::staticMetaObject);
            (source->*set)(static_cast<Target*>(&target));
        });
    };
}

// An event of a control: the member that holds its handler.
template <typename Control>
using ControlEvent = std::function<void()> Control::*;

// An event of the control bound to a handler of the form; the control is the sender.
template <typename Control>
PropertySetter eventProperty(ControlEvent<Control> event) {
    return [event](QWidget& control, const DefinitionValue& value, DefinitionContext& context) {
        Control* source = &controlAs<Control>(control);
        source->*event = [source, handler = context.handler(identifierValue(value))] { handler(source); };
    };
}

}  // namespace quillbeck::platform
