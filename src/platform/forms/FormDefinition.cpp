/*
 * Looks up the text of a window definition and turns it into a tree of objects. The parser works
 * line by line: a header opens an object, "end" closes it, and other lines become properties,
 * whose values are sorted into kinds by their first character. Malformed input leaves through one
 * shared exception, so callers get either a complete tree or nothing. The lookup is separate from
 * the parsing and asks a process-wide table of overrides before the compiled-in resources.
 */
#include "platform/forms/FormDefinition.h"

#include "platform/system/Exceptions.h"
#include "platform/text/Messages.h"

#include <QFile>
#include <charconv>
#include <map>

namespace quillbeck::platform {

void throwMalformedDefinition() {
    throw EReadError(messages::localText(messages::kStreamReadError));
}

namespace {

// Carriage returns count as blanks, so text with CRLF line ends parses the same as text with LF.
// The result is a view into the argument and holds no copy.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool isIdentifierStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isIdentifierChar(char c) {
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

bool isIdentifier(std::string_view text) {
    if (text.empty() || !isIdentifierStart(text.front())) {
        return false;
    }
    for (char c : text) {
        if (!isIdentifierChar(c)) {
            return false;
        }
    }
    return true;
}

// A property name: identifiers joined by dots.
bool isPropertyName(std::string_view text) {
    // Checks one piece per round: "Font.Height" passes as "Font" and then "Height". An empty
    // piece, as in "Font." or "a..b", fails because an empty text is no identifier.
    while (true) {
        const auto dot = text.find('.');
        if (!isIdentifier(text.substr(0, dot))) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        text.remove_prefix(dot + 1);
    }
}

int parseInteger(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes a minus sign but no plus sign or leading blank, and reports overflow as an
    // error. It stops quietly at the first foreign character, so "12px" is caught only by
    // comparing the end pointer.
    if (error != std::errc() || end != text.data() + text.size()) {
        throwMalformedDefinition();
    }
    return value;
}

std::string parseString(std::string_view text) {
    // text starts with a quote; '' inside stands for one quote.
    std::string result;
    std::size_t i = 1;
    while (true) {
        if (i >= text.size()) {
            throwMalformedDefinition();
        }
        // A quote is either the first of a pair or the closing one, which must be the last
        // character. 'It''s' gives It's, while 'a'b is malformed, as is a string that runs out
        // before its closing quote.
        if (text[i] == '\'') {
            if (i + 1 < text.size() && text[i + 1] == '\'') {
                result += '\'';
                i += 2;
                continue;
            }
            if (i + 1 != text.size()) {
                throwMalformedDefinition();
            }
            return result;
        }
        result += text[i];
        ++i;
    }
}

std::vector<std::string> parseSet(std::string_view text) {
    if (text.size() < 2 || text.back() != ']') {
        throwMalformedDefinition();
    }
    // "[]" gives an empty list, because the loop below is then skipped.
    std::string_view inside = trimmed(text.substr(1, text.size() - 2));
    std::vector<std::string> items;
    while (!inside.empty()) {
        const auto comma = inside.find(',');
        const std::string_view item = trimmed(inside.substr(0, comma));
        if (!isIdentifier(item)) {
            throwMalformedDefinition();
        }
        items.emplace_back(item);
        if (comma == std::string_view::npos) {
            break;
        }
        // A comma promises another item, so "[a,]" is refused here; "[,a]" is refused above, since
        // its first item is empty.
        inside = trimmed(inside.substr(comma + 1));
        if (inside.empty()) {
            throwMalformedDefinition();
        }
    }
    return items;
}

DefinitionValue parseValue(std::string_view text) {
    DefinitionValue value;
    if (text.empty()) {
        throwMalformedDefinition();
    }
    if (text.front() == '\'') {
        value.kind = DefinitionValue::Kind::String;
        value.text = parseString(text);
    } else if (text.front() == '[') {
        // The kinds cannot overlap: an identifier starts with a letter or underscore, so "-15"
        // falls through to the integer branch, which also refuses whatever fits no kind.
        value.kind = DefinitionValue::Kind::Set;
        value.items = parseSet(text);
    } else if (isIdentifier(text)) {
        value.kind = DefinitionValue::Kind::Identifier;
        value.text = std::string(text);
    } else {
        value.kind = DefinitionValue::Kind::Integer;
        value.integer = parseInteger(text);
    }
    return value;
}

// Consumes the text from the front through one shared cursor, rest_, so nested calls each carry on
// where the last one stopped. It is a view: the text must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : rest_(text) {}

    DefinitionObject parseRoot() {
        std::string_view line;
        if (!nextLine(line)) {
            throwMalformedDefinition();
        }
        DefinitionObject root = parseObject(line, 1);
        // After the root's "end" only blank lines and comments may follow; a second root object is
        // malformed.
        if (nextLine(line)) {
            throwMalformedDefinition();
        }
        return root;
    }

private:
    // The next line that is neither blank nor a comment, trimmed.
    bool nextLine(std::string_view& line) {
        while (!rest_.empty()) {
            const auto end = rest_.find('\n');
            line = trimmed(rest_.substr(0, end));
            // The last line may lack a newline; the cursor then moves to the end of the text,
            // which ends the loop.
            rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
            if (!line.empty() && line.front() != '#') {
                return true;
            }
        }
        return false;
    }

    // `header` is the line "object Name: Class".
    DefinitionObject parseObject(std::string_view header, int depth) {
        // The root has depth 1, so sixteen levels are accepted and the seventeenth is refused
        // before it recurses further.
        if (depth > kMaxDefinitionDepth) {
            throwMalformedDefinition();
        }
        DefinitionObject object = parseHeader(header);
        std::string_view line;
        while (nextLine(line)) {
            if (line == "end") {
                return object;
            }
            if (line.starts_with("object ")) {
                // The recursive call consumes the lines up to and including the child's own "end",
                // so the next "end" seen here belongs to this object.
                object.children.push_back(parseObject(line, depth + 1));
            } else {
                object.properties.push_back(parseProperty(line));
            }
        }
        throwMalformedDefinition();
    }

    DefinitionObject parseHeader(std::string_view header) {
        constexpr std::string_view kKeyword = "object ";
        if (!header.starts_with(kKeyword)) {
            throwMalformedDefinition();
        }
        header.remove_prefix(kKeyword.size());
        const auto colon = header.find(':');
        if (colon == std::string_view::npos) {
            throwMalformedDefinition();
        }
        DefinitionObject object;
        object.name = std::string(trimmed(header.substr(0, colon)));
        object.className = std::string(trimmed(header.substr(colon + 1)));
        if (!isIdentifier(object.name) || !isIdentifier(object.className)) {
            throwMalformedDefinition();
        }
        return object;
    }

    DefinitionProperty parseProperty(std::string_view line) {
        // Only the first equals sign separates, so Caption = 'a = b' keeps the second one in its
        // value.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            throwMalformedDefinition();
        }
        DefinitionProperty property;
        property.name = std::string(trimmed(line.substr(0, equals)));
        if (!isPropertyName(property.name)) {
            throwMalformedDefinition();
        }
        property.value = parseValue(trimmed(line.substr(equals + 1)));
        return property;
    }

    std::string_view rest_;
};

// An entry holding nullopt means "report this definition as absent", which differs from having no
// entry. std::less<> lets a string_view be looked up without building a string.
std::map<std::string, std::optional<std::string>, std::less<>>& definitionOverrides() {
    static std::map<std::string, std::optional<std::string>, std::less<>> overrides;
    return overrides;
}

}  // namespace

DefinitionObject parseDefinition(std::string_view text) {
    return Parser(text).parseRoot();
}

std::optional<std::string> findDefinition(std::string_view name) {
    if (auto found = definitionOverrides().find(name); found != definitionOverrides().end()) {
        // An override that holds nullopt is returned as it is, without falling back to the
        // resource.
        return found->second;
    }
    QFile file(QStringLiteral(":/forms/") +
               QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

ScopedFormDefinition::ScopedFormDefinition(std::string name, std::optional<std::string> text)
    : name_(std::move(name)) {
    auto& overrides = definitionOverrides();
    const auto found = overrides.find(name_);
    // Kept apart from previous_, because the replaced override may itself have been nullopt.
    hadPrevious_ = found != overrides.end();
    if (hadPrevious_) {
        previous_ = found->second;
    }
    overrides[name_] = std::move(text);
}

// Puts back what the constructor found. Overrides of the same name must therefore end in the
// reverse order of their making, as nested scopes do.
ScopedFormDefinition::~ScopedFormDefinition() {
    if (hadPrevious_) {
        definitionOverrides()[name_] = previous_;
    } else {
        definitionOverrides().erase(name_);
    }
}

}  // namespace quillbeck::platform
