#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A window definition as text: a tree of objects, each with a name, a class and properties in
// the order written, for example
//
//   object Form1: TForm1
//     Caption = 'A window'
//     Font.Height = -15
//     BorderIcons = [biSystemMenu, biMinimize]
//     object Label1: TLabel
//       Left = 24
//     end
//   end
//
// Values are integers, strings in single quotes ('' stands for a quote; UTF-8), identifiers
// (True, False, names of colours, controls or handlers) and sets of identifiers. Lines that
// begin with # are comments.
namespace quillbeck::platform {

struct DefinitionValue {
    enum class Kind { Integer, String, Identifier, Set };
    Kind kind = Kind::Integer;
    int integer = 0;
    std::string text;                // a string's contents, or an identifier
    std::vector<std::string> items;  // a set's identifiers
};

struct DefinitionProperty {
    std::string name;  // may have a dotted path: Font.Height
    DefinitionValue value;
};

struct DefinitionObject {
    std::string name;
    std::string className;
    std::vector<DefinitionProperty> properties;
    std::vector<DefinitionObject> children;
};

// Objects nest no deeper than this, so that a broken definition cannot exhaust the stack.
inline constexpr int kMaxDefinitionDepth = 16;

// Parses a definition that holds exactly one root object. Anything malformed raises EReadError.
DefinitionObject parseDefinition(std::string_view text);

// Raises the EReadError that a malformed definition gives, whether its text or its values are.
[[noreturn]] void throwMalformedDefinition();

// The definition compiled in under `name` (":/forms/<name>"), or what a test put in its place.
std::optional<std::string> findDefinition(std::string_view name);

// Puts a definition (or, with nullopt, the absence of one) in place of the compiled-in one
// while it lives; for tests.
class ScopedFormDefinition {
public:
    ScopedFormDefinition(std::string name, std::optional<std::string> text);
    ~ScopedFormDefinition();
    ScopedFormDefinition(const ScopedFormDefinition&) = delete;
    ScopedFormDefinition& operator=(const ScopedFormDefinition&) = delete;

private:
    std::string name_;
    bool hadPrevious_;
    std::optional<std::string> previous_;
};

}  // namespace quillbeck::platform
