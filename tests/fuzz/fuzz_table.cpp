// The table file reader on any bytes, and its round trip: a table that was read, written and
// read again holds the same rows, except where the writer says it stored a text differently.

#include "fuzz_check.h"

#include "table_file.h"

#include <algorithm>
#include <string>

namespace {

using qmx::LearnEntry;
using qmx::LearnRow;
using qmx::LearnTable;

std::string trimmedText(const std::string &text)
{
    const auto kept = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u != 0x7F;
    };
    const auto begin = std::find_if(text.begin(), text.end(), kept);
    const auto end = std::find_if(text.rbegin(), text.rend(), kept).base();
    return begin < end ? std::string(begin, end) : std::string();
}

// The words the file holds: symbols past the count are not written (and `twf` never is).
bool sameStoredEntry(const LearnEntry &a, const LearnEntry &b)
{
    const int count = std::clamp(a.dataCount, 0, LearnEntry::kMaxSymbols);
    return a.carrier == b.carrier && a.dataCount == b.dataCount && a.repeat == b.repeat &&
           a.hiWidth == b.hiWidth && a.wiWidth == b.wiWidth &&
           std::equal(a.symbols.begin(), a.symbols.begin() + count, b.symbols.begin());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes = qmx::fuzz::asText(data, size);
    // Either way of accepting the header; the fuzzer finds the header from the seeds.
    const qmx::TableReadResult first = qmx::parseTableFile(bytes, size % 2 == 0);
    if (!first.loaded()) {
        FUZZ_CHECK(first.table == LearnTable{});
        FUZZ_CHECK(!first.message.empty());
        return 0;
    }

    std::vector<qmx::TableTextChange> changes;
    const std::string written = qmx::tableFileBytes(first.table, &changes);
    const qmx::TableReadResult second = qmx::parseTableFile(written, false);
    FUZZ_CHECK(second.loaded());

    size_t change = 0;
    for (int r = 1; r <= LearnTable::kRows; ++r) {
        const LearnRow &before = first.table.row(r);
        const LearnRow &after = second.table.row(r);
        FUZZ_CHECK(sameStoredEntry(before.entry, after.entry));
        int column = 0;
        for (const auto member :
             {&LearnRow::carry, &LearnRow::frames, &LearnRow::comments, &LearnRow::result}) {
            ++column;
            std::string expected = trimmedText(before.*member);
            if (change < changes.size() && changes[change].row == r &&
                changes[change].column == column) {
                FUZZ_CHECK(changes[change].original == before.*member);
                expected = changes[change].stored;
                ++change;
            }
            FUZZ_CHECK(after.*member == expected);
        }
    }
    FUZZ_CHECK(change == changes.size());

    // Writing what was read back gives the very same bytes.
    FUZZ_CHECK(qmx::tableFileBytes(second.table) == written);
    return 0;
}
