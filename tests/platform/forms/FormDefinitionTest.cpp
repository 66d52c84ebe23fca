/*
 * Exercises the reader of textual form definitions. parseDefinition turns the text into a tree of
 * objects, each with its properties and children, or raises EReadError when any part is malformed.
 * The last test is about where definitions come from: findDefinition looks one up by class name,
 * and a ScopedFormDefinition overrides the answer for as long as it lives.
 */
#include "platform/forms/FormDefinition.h"
#include "platform/system/Exceptions.h"

#include <gtest/gtest.h>

namespace quillbeck::platform {
namespace {

TEST(FormDefinitionTest, ReadsObjectsPropertiesAndEveryKindOfValue) {
    // The text mixes in a comment, a blank line and one line ending in \r\n, whose carriage return
    // must not become part of the class name TLabel. Within a string a doubled quote stands for
    // one, so 'It''s' reads as It's.
    const DefinitionObject root = parseDefinition(
        "# a comment\n"
        "object Form1: TForm1\n"
        "  Left = -323\n"
        "\n"
        "  Caption = 'It''s ＳａｖｅＩｃｏｎ'\n"
        "  Font.Style = [fsBold, fsItalic]\n"
        "  Font.Charset = SHIFTJIS_CHARSET\n"
        "  Icons = []\n"
        "  object Label1: TLabel\r\n"
        "    Caption = ''\n"
        "  end\n"
        "end\n");
    EXPECT_EQ(root.name, "Form1");
    EXPECT_EQ(root.className, "TForm1");
    // Five and not six: the second Caption belongs to Label1, which is a child with properties of
    // its own.
    ASSERT_EQ(root.properties.size(), 5u);
    EXPECT_EQ(root.properties[0].name, "Left");
    EXPECT_EQ(root.properties[0].value.kind, DefinitionValue::Kind::Integer);
    EXPECT_EQ(root.properties[0].value.integer, -323);
    EXPECT_EQ(root.properties[1].value.kind, DefinitionValue::Kind::String);
    EXPECT_EQ(root.properties[1].value.text, "It's ＳａｖｅＩｃｏｎ");
    // A dotted name stays one string; it is not split into an object and its property.
    EXPECT_EQ(root.properties[2].name, "Font.Style");
    EXPECT_EQ(root.properties[2].value.items, (std::vector<std::string>{"fsBold", "fsItalic"}));
    EXPECT_EQ(root.properties[3].value.kind, DefinitionValue::Kind::Identifier);
    EXPECT_EQ(root.properties[3].value.text, "SHIFTJIS_CHARSET");
    // Empty brackets still make a set, with no items, and not a missing value.
    EXPECT_EQ(root.properties[4].value.kind, DefinitionValue::Kind::Set);
    EXPECT_TRUE(root.properties[4].value.items.empty());
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].className, "TLabel");
    EXPECT_EQ(root.children[0].properties[0].value.text, "");
}

// Builds objects each inside the one before, with as many "end" lines as headers: nested(2) opens
// A0 and A1, then closes both. The text is well formed, so nothing but its depth can be refused.
std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "object A" + std::to_string(i) + ": TThing\n";
    }
    for (int i = 0; i < depth; ++i) {
        text += "end\n";
    }
    return text;
}

TEST(FormDefinitionTest, MalformedTextRaisesReadError) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Most texts are a small valid object with one thing broken, so the case name tells which rule
    // refused it. 99999999999 is more than 32 bits hold, and "[a, ]" fails though "[]" is a valid
    // set.
    const Case cases[] = {
        {"empty", ""},
        {"no end", "object A: TA\n  Left = 1\n"},
        {"a second root", "object A: TA\nend\nobject B: TB\nend\n"},
        {"end without object", "end\n"},
        {"header without class", "object A\nend\n"},
        {"name that is no identifier", "object 1A: TA\nend\n"},
        {"property without value", "object A: TA\n  Left =\nend\n"},
        {"line that is no property", "object A: TA\n  Left 1\nend\n"},
        {"property name with an empty part", "object A: TA\n  Font..Height = 1\nend\n"},
        {"unterminated string", "object A: TA\n  Caption = 'abc\nend\n"},
        {"text after a string", "object A: TA\n  Caption = 'abc' x\nend\n"},
        {"integer too large", "object A: TA\n  Left = 99999999999\nend\n"},
        {"not an integer", "object A: TA\n  Left = 1.5\nend\n"},
        {"unclosed set", "object A: TA\n  Style = [a, b\nend\n"},
        {"set with an empty item", "object A: TA\n  Style = [a, ]\nend\n"},
        {"set of numbers", "object A: TA\n  Style = [1]\nend\n"},
        {"nesting too deep", nested(kMaxDefinitionDepth + 1)},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(parseDefinition(c.text), EReadError) << c.name;
    }
    // The greatest depth allowed still parses, while one more level is refused above; together
    // they fix the limit exactly.
    EXPECT_NO_THROW(parseDefinition(nested(kMaxDefinitionDepth)));
}

TEST(FormDefinitionTest, TestsCanReplaceOrRemoveACompiledInDefinition) {
    EXPECT_FALSE(findDefinition("TNOSUCHFORM").has_value());
    {
        ScopedFormDefinition replaced("TNOSUCHFORM", "object A: TA\nend\n");
        EXPECT_EQ(findDefinition("TNOSUCHFORM"), "object A: TA\nend\n");
        {
            // An override without text hides the one around it, so the lookup finds nothing. When
            // it ends, the outer text is back, and after that the state from before both.
            ScopedFormDefinition removed("TNOSUCHFORM", std::nullopt);
            EXPECT_FALSE(findDefinition("TNOSUCHFORM").has_value());
        }
        EXPECT_TRUE(findDefinition("TNOSUCHFORM").has_value());
    }
    EXPECT_FALSE(findDefinition("TNOSUCHFORM").has_value());
}

}  // namespace
}  // namespace quillbeck::platform
