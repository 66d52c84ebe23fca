#include "platform/text/qt/LocaleSort.h"

#include "platform/text/qt/QtStrings.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <numeric>
#include <thread>

namespace quillbeck::platform {

namespace {

// Below this many names a second thread costs more than it saves.
constexpr std::size_t kNamesWorthASecondThread = 20000;

// ASCII text lower-cases byte by byte in either code page, and is its own UTF-8.
void appendKey(std::string& keys, std::string_view name) {
    const std::size_t start = keys.size();
    keys.append(name);
    for (std::size_t i = start; i < keys.size(); ++i) {
        const char c = keys[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            keys.resize(start);
            keys += caseInsensitiveKey(name);
            return;
        }
        if (c >= 'A' && c <= 'Z') {
            keys[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
}

// A name's place in the sort: its key, led by the key's first sixteen bytes as two numbers, so
// that most comparisons look at no more than the entry itself.
struct SortEntry {
    std::uint64_t head;  // big-endian, zero-padded: keys hold no NUL byte
    std::uint64_t next;  // the eight bytes after those
    const char* key;
    std::uint32_t keyLength;
    std::uint32_t name;  // index of the name
};

std::uint64_t eightBytesAt(std::string_view key, std::size_t from) {
    std::uint64_t value = 0;
    for (std::size_t i = from; i < from + sizeof value; ++i) {
        value = (value << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
    }
    return value;
}

constexpr std::size_t kHeadBytes = 2 * sizeof(std::uint64_t);

// By key, then by the name's bytes.
class EntryOrder {
public:
    explicit EntryOrder(const std::vector<std::string>& names) : names_(names) {}
    bool operator()(const SortEntry& a, const SortEntry& b) const {
        if (a.head != b.head) {
            return a.head < b.head;
        }
        if (a.next != b.next) {
            return a.next < b.next;
        }
        const int byKey = restOfKey(a).compare(restOfKey(b));
        return byKey != 0 ? byKey < 0 : names_[a.name] < names_[b.name];
    }

private:
    static std::string_view restOfKey(const SortEntry& entry) {
        const std::string_view key(entry.key, entry.keyLength);
        return key.size() > kHeadBytes ? key.substr(kHeadBytes) : std::string_view();
    }

    const std::vector<std::string>& names_;
};

// The names from `from` to `to`, each with its key, sorted. The keys live in one block.
struct SortedPart {
    std::string keys;
    std::vector<SortEntry> entries;
};

void sortPart(const std::vector<std::string>& names, std::size_t from, std::size_t to, SortedPart& part) {
    std::size_t nameBytes = 0;
    for (std::size_t i = from; i < to; ++i) {
        nameBytes += names[i].size();
    }
    part.keys.reserve(nameBytes);
    part.entries.reserve(to - from);
    // The block may move while it grows: until it is whole, an entry's second number holds
    // where its key ends.
    for (std::size_t i = from; i < to; ++i) {
        appendKey(part.keys, names[i]);
        part.entries.push_back({0, part.keys.size(), nullptr, 0, static_cast<std::uint32_t>(i)});
    }
    std::size_t keyStart = 0;
    for (SortEntry& entry : part.entries) {
        const std::size_t keyEnd = entry.next;
        const std::string_view key = std::string_view(part.keys).substr(keyStart, keyEnd - keyStart);
        entry = {eightBytesAt(key, 0), eightBytesAt(key, sizeof(std::uint64_t)), key.data(),
                 static_cast<std::uint32_t>(key.size()), entry.name};
        keyStart = keyEnd;
    }
    std::sort(part.entries.begin(), part.entries.end(), EntryOrder(names));
}

// The names in the order of the entries of two sorted parts, merged as they are taken.
std::vector<std::string> inOrder(std::vector<std::string>& names, const std::vector<SortEntry>& first,
                                 const std::vector<SortEntry>& second) {
    // The names are taken in an order unrelated to where they lie: asking for each a few
    // steps ahead hides most of the wait for memory.
    constexpr std::size_t kAhead = 8;
    const EntryOrder before(names);
    std::vector<std::string> sorted;
    sorted.reserve(first.size() + second.size());
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < first.size() || b < second.size()) {
        const bool fromFirst = b == second.size() || (a < first.size() && !before(second[b], first[a]));
        const SortEntry& entry = fromFirst ? first[a++] : second[b++];
        if (a + kAhead < first.size()) {
            __builtin_prefetch(&names[first[a + kAhead].name]);
        }
        if (b + kAhead < second.size()) {
            __builtin_prefetch(&names[second[b + kAhead].name]);
        }
        sorted.push_back(std::move(names[entry.name]));
    }
    return sorted;
}

// Keys are made and sorted in two halves at once where the list is long, then merged.
std::vector<std::string> sortByCaseInsensitiveKeys(std::vector<std::string> names) {
    const std::size_t count = names.size();
    if (count < kNamesWorthASecondThread || std::thread::hardware_concurrency() < 2) {
        SortedPart whole;
        sortPart(names, 0, count, whole);
        return inOrder(names, whole.entries, {});
    }
    const std::size_t half = count / 2;
    SortedPart first;
    SortedPart second;
    std::exception_ptr failure;
    std::thread helper([&] {
        try {
            sortPart(names, 0, half, first);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        sortPart(names, half, count, second);
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return inOrder(names, first.entries, second.entries);
}

std::vector<std::string> sortWithCollator(std::vector<std::string> names, const QCollator& collator) {
    std::vector<QCollatorSortKey> keys;
    keys.reserve(names.size());
    for (const std::string& name : names) {
        keys.push_back(collator.sortKey(text::toQString(name)));
    }
    std::vector<std::uint32_t> order(names.size());
    std::iota(order.begin(), order.end(), 0U);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int byKey = keys[a].compare(keys[b]);
        return byKey != 0 ? byKey < 0 : names[a] < names[b];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const std::uint32_t index : order) {
        sorted.push_back(std::move(names[index]));
    }
    return sorted;
}

}  // namespace

std::string caseInsensitiveKey(std::string_view name) {
    std::string lower = text::lowerCase(name);
    if (text::systemCodePage() == text::CodePage::Utf8) {
        return lower;
    }
    const QByteArray utf8 = text::toQString(lower).toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// The C locale has no collation of its own: text compares by its characters, ignoring case.
SortedNames sortNames(std::vector<std::string> names) {
    const QLocale locale;
    if (locale.language() == QLocale::C) {
        return {sortByCaseInsensitiveKeys(std::move(names)), true};
    }
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return {sortWithCollator(std::move(names), collator), false};
}

std::vector<DisplayName> sortForDisplay(std::vector<std::string> names) {
    std::vector<DisplayName> result;
    for (std::string& name : sortNames(std::move(names)).names) {
        QString text = text::toQString(name);
        result.push_back({std::move(name), std::move(text)});
    }
    return result;
}

}  // namespace quillbeck::platform
