#pragma once

#include "platform/forms/FormDefinition.h"

namespace quillbeck {
class TForm;
}

namespace quillbeck::platform {

// Applies a parsed definition to a form: the window's properties, then each control in the
// order written, created by class name through the control registry with its properties,
// bound to the form's published field of the same name; links between controls are made once
// all exist, then the tab order. Anything the reader does not understand raises EReadError.
class FormReader {
public:
    static void read(TForm& form, const DefinitionObject& root);
};

}  // namespace quillbeck::platform
