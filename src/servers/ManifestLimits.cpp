#include "ManifestLimits.h"

#include "platform/Exceptions.h"
#include "shell/UiLanguages.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The parser's allocations on this thread are counted against a budget while a manifest is parsed.
// Frees are not counted: the sum of what was taken bounds the peak.
struct TParseBudget {
    std::size_t Left = 0;
};
thread_local TParseBudget* currentBudget = nullptr;

void* BudgetedAllocate(std::size_t size)
{
    if (TParseBudget* budget = currentBudget) {
        if (size > budget->Left)
            return nullptr;  // the parser reports that it ran out of memory
        budget->Left -= size;
    }
    return std::malloc(size);
}

// Installed before main, while no other thread can be using the parser; the functions are those
// the parser has by default besides the count, so documents made before stay compatible.
const bool budgetInstalled = [] {
    pugi::set_memory_management_functions(BudgetedAllocate, std::free);
    return true;
}();

class TBudgetScope final {
public:
    explicit TBudgetScope(std::size_t bytes) : FPrevious(currentBudget) { FBudget.Left = bytes; currentBudget = &FBudget; }
    ~TBudgetScope() { currentBudget = FPrevious; }
    TBudgetScope(const TBudgetScope&) = delete;
    TBudgetScope& operator=(const TBudgetScope&) = delete;

private:
    TParseBudget FBudget;
    TParseBudget* FPrevious;
};

}  // namespace

void CheckManifestSize(int64_t size)
{
    if (size > ManifestSizeLimit)
        throw Exception(QStringLiteral("The manifest is larger than %1 MiB").arg(ManifestSizeLimit >> 20));
}

namespace {

void LoadWithinBudget(const void* data, std::size_t bytes, int64_t manifestSize, pugi::xml_document& document,
                      unsigned options, pugi::xml_encoding encoding)
{
    (void)budgetInstalled;
    CheckManifestSize(manifestSize);
    pugi::xml_parse_result result;
    {
        TBudgetScope budget(static_cast<std::size_t>(manifestSize * ManifestParseBytesPerByte + ManifestParseFloor));
        result = document.load_buffer(data, bytes, options, encoding);
    }
    if (result.status == pugi::status_out_of_memory) {
        document.reset();
        throw Exception(Translate(QStringLiteral("The manifest has too many elements to read")));
    }
    if (!result)
        throw Exception(QStringLiteral("%1 (at byte %2)").arg(QString::fromUtf8(result.description())).arg(result.offset));
}

}  // namespace

void ParseManifestText(QStringView text, pugi::xml_document& document, unsigned options)
{
    LoadWithinBudget(text.utf16(), static_cast<std::size_t>(text.size()) * sizeof(char16_t), text.size(), document, options,
                     pugi::encoding_utf16);
}

void ParseManifestBytes(const char* data, std::size_t size, pugi::xml_document& document, unsigned options,
                        pugi::xml_encoding encoding)
{
    LoadWithinBudget(data, size, static_cast<int64_t>(std::min<std::size_t>(size, INT64_MAX)), document, options, encoding);
}
