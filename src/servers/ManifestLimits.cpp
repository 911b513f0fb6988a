#include "ManifestLimits.h"

#include "platform/Exceptions.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

void ParseManifestBytes(const char* data, std::size_t size, pugi::xml_document& document, unsigned options,
                        pugi::xml_encoding encoding)
{
    (void)budgetInstalled;
    CheckManifestSize(static_cast<int64_t>(std::min<std::size_t>(size, INT64_MAX)));
    pugi::xml_parse_result result;
    {
        TBudgetScope budget(size * ManifestParseBytesPerByte + ManifestParseFloor);
        // The document's own copy, taken from the budget; the parser works in it and frees it.
        void* copy = pugi::get_memory_allocation_function()(size + 1);
        if (copy) {
            std::memcpy(copy, data, size);
            result = document.load_buffer_inplace_own(copy, size, options, encoding);
        } else {
            result.status = pugi::status_out_of_memory;
        }
    }
    if (result.status == pugi::status_out_of_memory) {
        document.reset();
        throw Exception(QStringLiteral("The manifest has too many elements to read"));
    }
    if (!result)
        throw Exception(QStringLiteral("%1 (at byte %2)").arg(QString::fromUtf8(result.description())).arg(result.offset));
}
