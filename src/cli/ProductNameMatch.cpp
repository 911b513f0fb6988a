/*
 * Finds the product a typed name means: an exact item or display text first, then a single
 * case-insensitive match, and otherwise the display texts of near names, leaving no index. A match
 * compares the case-folded typed name with both texts of each product by containment or by edit
 * distance.
 */
#include "ProductNameMatch.h"

#include <algorithm>
#include <vector>

namespace {

constexpr qsizetype ShortestContainedName = 3;

// How many letters a name may differ by and still be near: one in a short name, up to three in a
// long one.
int NearDistance(const QString& name)
{
    // An 8-letter name allows 2, a 2-letter name 1 (0 clamped up), a 20-letter name 3 (5 clamped
    // down).
    return std::clamp(static_cast<int>(name.size() / 4), 1, 3);
}

bool Near(const QString& wanted, const QString& name)
{
    const QString a = wanted.trimmed().toCaseFolded();
    const QString b = name.toCaseFolded();
    if (a.isEmpty())
        return false;
    // Containment counts either way, but only when the contained text has at least three letters,
    // so "ab" is never near by containment.
    if ((a.size() >= ShortestContainedName && b.contains(a)) || (b.size() >= ShortestContainedName && a.contains(b)))
        return true;
    // A typo in the whole name, or in the start of a long name that was cut short.
    return EditDistance(a, b) <= NearDistance(b) ||
           (a.size() > ShortestContainedName && a.size() < b.size() && EditDistance(a, b.left(a.size())) <= NearDistance(a));
}

}  // namespace

int EditDistance(const QString& from, const QString& to)
{
    // Two rows of the Levenshtein table; "kitten" to "sitting" gives 3.
    std::vector<int> previous(static_cast<size_t>(to.size()) + 1);
    std::vector<int> current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= from.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= to.size(); ++j) {
            const int substitution = previous[j - 1] + (from[i - 1] == to[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    // After the last swap previous holds the final row; an empty from returns the length of to.
    return previous.back();
}

TProductMatch MatchProductName(const QString& wanted, const QList<TProductName>& products)
{
    TProductMatch match;
    for (int i = 0; i < products.size(); ++i) {
        if (products[i].ItemText == wanted || products[i].DisplayText == wanted) {
            match.Index = i;
            return match;
        }
    }
    // Two products equal ignoring case make the name ambiguous, so it falls through to near names,
    // where both appear.
    int equalIgnoringCase = -1;
    int equalCount = 0;
    for (int i = 0; i < products.size(); ++i) {
        if (products[i].ItemText.compare(wanted, Qt::CaseInsensitive) == 0 ||
            products[i].DisplayText.compare(wanted, Qt::CaseInsensitive) == 0) {
            equalIgnoringCase = i;
            ++equalCount;
        }
    }
    if (equalCount == 1) {
        match.Index = equalIgnoringCase;
        return match;
    }
    for (const TProductName& product : products) {
        if (Near(wanted, product.ItemText) || Near(wanted, product.DisplayText))
            match.NearNames << product.DisplayText;
    }
    return match;
}
