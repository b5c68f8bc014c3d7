#include "ir_decoder.h"
#include "protocol_table.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qmx::irdecode {

namespace {

// A frame starts the capture or follows a space at least this long.
constexpr double kFrameStartGapUs = 4000.0;

// Marks and spaces of a capture: run 2k is the mark of pulse k, run 2k + 1 its space. The last
// space is the board's end-of-signal wait, as long as any gap.
std::vector<double> runsOf(const std::vector<PulsePair> &pulses)
{
    std::vector<double> runs;
    runs.reserve(pulses.size() * 2);
    for (const PulsePair &p : pulses) {
        runs.push_back(p.hi);
        runs.push_back(static_cast<double>(p.wi) - p.hi);
    }
    return runs;
}

bool carrierFits(const irtable::Entry &e, int32_t carrierTenthKHz)
{
    if (e.carrierAboveHz > 0 && carrierTenthKHz * 100.0 <= e.carrierAboveHz)
        return false;
    if (!e.carrierTells || carrierTenthKHz <= 0)
        return true;
    const double nominal = e.program->carrierHz();
    return std::abs(carrierTenthKHz * 100.0 - nominal) <= 0.15 * nominal;
}

} // namespace

namespace {

// Every template of every decoded entry, in the order they are tried, with what a frame start
// must look like for it: most are ruled out by the gap before and the first mark alone.
struct Candidate
{
    const irtable::Entry *entry;
    const irtable::Entry::ReadForm *form; // nullptr: the entry's own notation
    int part;
    irp::Program::StartHint hint;
};

const std::vector<Candidate> &candidates(int pass)
{
    static const std::array<std::vector<Candidate>, 2> all = [] {
        std::array<std::vector<Candidate>, 2> out;
        for (const irtable::Entry &e : irtable::entries()) {
            if (e.decodedAs.empty())
                continue;
            const auto add = [&](const irtable::Entry::ReadForm *form) {
                const irp::Program &program = form != nullptr ? *form->program : *e.program;
                for (int part = 0; part < program.templateCount(); ++part)
                    out[part == 0 ? 0 : 1].push_back(
                        {&e, form, part, program.startHint(part, e.tolerance)});
            };
            if (e.readForms.empty())
                add(nullptr);
            for (const irtable::Entry::ReadForm &form : e.readForms)
                add(&form);
        }
        // An entry only a higher carrier tells from another (Pioneer from NEC) goes first: the
        // carrier rules it out wherever it is not meant.
        for (std::vector<Candidate> &list : out)
            std::stable_partition(list.begin(), list.end(),
                                  [](const Candidate &c) { return c.entry->carrierAboveHz > 0; });
        return out;
    }();
    return all[static_cast<size_t>(pass)];
}

} // namespace

std::optional<DecodedFrame> decodeFrame(const std::vector<PulsePair> &pulses,
                                        int32_t carrierTenthKHz)
{
    const std::vector<double> runs = runsOf(pulses);
    for (size_t p = 0; p < pulses.size(); ++p) {
        const double before = p > 0 ? runs[2 * p - 1] : 1e12;
        if (before < kFrameStartGapUs)
            continue;
        const double mark = runs[2 * p];
        // Whole frames first; then the pieces a capture may hold alone (a frame repeated
        // without its leader, one half of a two-half frame).
        for (int pass = 0; pass < 2; ++pass) {
            for (const Candidate &c : candidates(pass)) {
                if (before < c.hint.gapBefore || mark < c.hint.markMin ||
                    (c.hint.markMax > 0 && mark > c.hint.markMax) ||
                    !carrierFits(*c.entry, carrierTenthKHz))
                    continue;
                const irp::Program &program =
                    c.form != nullptr ? *c.form->program : *c.entry->program;
                if (std::optional<irp::Values> v =
                        program.match(runs, 2 * p, c.part, c.entry->tolerance)) {
                    if (c.form != nullptr && c.form->adjust != nullptr)
                        c.form->adjust(*v);
                    const irtable::Reading r = irtable::readingOf(*c.entry, *v);
                    return DecodedFrame{
                        {r.protocol, r.device, r.subdevice, r.function}, c.entry, std::move(*v)};
                }
            }
        }
    }
    return std::nullopt;
}

std::optional<Decoded> decodePulses(const std::vector<PulsePair> &pulses, int32_t carrierTenthKHz)
{
    std::optional<DecodedFrame> f = decodeFrame(pulses, carrierTenthKHz);
    if (!f)
        return std::nullopt;
    return f->decoded;
}

std::optional<Decoded> decodeCapture(const WaveCapture &capture, int32_t carrierTenthKHz)
{
    const int32_t last = std::clamp(capture.lastIndex, 0, WaveCapture::kLastStoredIndex);
    std::vector<PulsePair> pulses(capture.pulses.begin(),
                                  capture.pulses.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    return decodePulses(pulses, carrierTenthKHz);
}

std::optional<Decoded> decodeEntry(const LearnEntry &entry)
{
    std::optional<DecodedFrame> f = decodeEntryFrame(entry);
    if (!f)
        return std::nullopt;
    return f->decoded;
}

std::optional<DecodedFrame> decodeEntryFrame(const LearnEntry &entry)
{
    // As the row is sent: the whole code, then its repeating part again. A frame whose stop
    // mark the repetition's first pulse stands for (Dish) is then whole too.
    std::vector<PulsePair> pulses;
    const int32_t count = std::clamp(entry.dataCount, 0, LearnEntry::kMaxSymbols);
    const int32_t repeat = std::clamp(entry.repeat, 0, count);
    for (int32_t i = 0; i < count + (count - repeat); ++i) {
        const size_t place = static_cast<size_t>(i < count ? i : repeat + (i - count));
        const size_t shape = entry.symbols[place];
        if (shape >= static_cast<size_t>(LearnEntry::kPairs))
            return std::nullopt;
        pulses.push_back({entry.hiWidth[shape], entry.wiWidth[shape]});
    }
    return decodeFrame(pulses, entry.carrier);
}

std::string describe(const std::optional<Decoded> &decoded)
{
    if (!decoded)
        return "none";
    std::string s = decoded->protocol + " device " + std::to_string(decoded->device);
    if (decoded->subdevice >= 0)
        s += " subdevice " + std::to_string(decoded->subdevice);
    s += " function " + std::to_string(decoded->function);
    return s;
}

} // namespace qmx::irdecode
