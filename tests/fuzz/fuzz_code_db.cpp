// Code database files (CSV: name, protocol, device, subdevice, function): any text is read or
// refused with a line, and every button read is either rendered or says why not.

#include "code_import.h"
#include "fuzz_check.h"

using namespace qmx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text = fuzz::asText(data, size);
    const codes::ParsedCodes parsed = codes::parseCodes(text, codes::CodeFormat::Irdb);
    if (!parsed.ok) {
        FUZZ_CHECK(!parsed.error.empty());
        FUZZ_CHECK(parsed.errorLine >= 0);
        return 0;
    }
    int previous = 1; // the header line comes first
    size_t rendered = 0;
    for (const codes::CodeSignal &b : parsed.buttons) {
        FUZZ_CHECK(b.line > previous);
        previous = b.line;
        FUZZ_CHECK(b.code.has_value() == b.unsupported.empty());
        // A few presses per input keep the run fast; each must give pulses the board reports.
        if (b.code && rendered++ < 3) {
            const std::vector<PulsePair> pairs = codes::pressPairs(b);
            FUZZ_CHECK(!pairs.empty());
            for (const PulsePair &p : pairs)
                FUZZ_CHECK(p.hi > 0 && p.wi > p.hi);
        }
    }
    return 0;
}
