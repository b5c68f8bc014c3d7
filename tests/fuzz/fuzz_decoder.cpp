// The decoder on any capture: four bytes a pulse (mark 1..65536 us, space up to 262 ms), at
// most the 999 the board reports. It ends, reads the same twice, and names only what the
// protocol table decodes.

#include "fuzz_check.h"
#include "ir_decoder.h"
#include "protocol_table.h"

#include <algorithm>

using namespace qmx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int32_t carrier = (data[0] | (data[1] << 8)) % 1000;
    std::vector<PulsePair> pulses;
    for (size_t i = 2; i + 3 < size && pulses.size() < 999; i += 4) {
        const int32_t hi = 1 + (data[i] | (data[i + 1] << 8));
        const int32_t space = 4 * (data[i + 2] | (data[i + 3] << 8));
        pulses.push_back({hi, hi + space});
    }
    const std::optional<irdecode::Decoded> d = irdecode::decodePulses(pulses, carrier);
    FUZZ_CHECK(irdecode::decodePulses(pulses, carrier) == d);
    if (d) {
        const std::vector<irtable::Entry> &all = irtable::entries();
        FUZZ_CHECK(std::any_of(all.begin(), all.end(), [&d](const irtable::Entry &e) {
            return !e.decodedAs.empty() && e.decodedAs == d->protocol;
        }));
        FUZZ_CHECK(d->subdevice >= -1);
    }
    return 0;
}
