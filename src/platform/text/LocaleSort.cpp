#include "platform/text/LocaleSort.h"

#include "platform/text/Text.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <cstdint>
#include <numeric>

namespace quillbeck::platform {

namespace {

std::vector<DisplayName> withDisplayTexts(std::vector<std::string> names) {
    std::vector<DisplayName> result;
    result.reserve(names.size());
    for (std::string& name : names) {
        QString text = text::toQString(name);
        result.push_back({std::move(name), std::move(text)});
    }
    return result;
}

// Sorts by one key per name, computed once: comparing keys is far cheaper than comparing
// names through the collator, which matters for directories of 100,000 files.
template <typename Key, typename Compare>
std::vector<DisplayName> sortByKeys(std::vector<DisplayName> names, const std::vector<Key>& keys,
                                    Compare compare) {
    std::vector<std::uint32_t> order(names.size());
    std::iota(order.begin(), order.end(), 0U);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int byKey = compare(keys[a], keys[b]);
        return byKey != 0 ? byKey < 0 : names[a].bytes < names[b].bytes;
    });
    std::vector<DisplayName> sorted;
    sorted.reserve(names.size());
    for (const std::uint32_t index : order) {
        sorted.push_back(std::move(names[index]));
    }
    return sorted;
}

// The C locale has no collation of its own: text compares by its characters. Qt's sort keys
// for it would ignore the case setting, so case-folded text is the key there.
std::vector<DisplayName> sortInCLocale(std::vector<DisplayName> names) {
    std::vector<QString> keys;
    keys.reserve(names.size());
    for (const DisplayName& name : names) {
        keys.push_back(name.text.toCaseFolded());
    }
    return sortByKeys(std::move(names), keys,
                      [](const QString& a, const QString& b) { return a.compare(b); });
}

std::vector<DisplayName> sortWithCollator(std::vector<DisplayName> names, const QCollator& collator) {
    std::vector<QCollatorSortKey> keys;
    keys.reserve(names.size());
    for (const DisplayName& name : names) {
        keys.push_back(collator.sortKey(name.text));
    }
    return sortByKeys(std::move(names), keys,
                      [](const QCollatorSortKey& a, const QCollatorSortKey& b) { return a.compare(b); });
}

}  // namespace

std::vector<DisplayName> sortForDisplay(std::vector<std::string> names) {
    std::vector<DisplayName> named = withDisplayTexts(std::move(names));
    const QLocale locale;
    if (locale.language() == QLocale::C) {
        return sortInCLocale(std::move(named));
    }
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return sortWithCollator(std::move(named), collator);
}

}  // namespace quillbeck::platform
