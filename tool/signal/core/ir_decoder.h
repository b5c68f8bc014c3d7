#pragma once

// A second opinion on a captured code: the protocol family, device, subdevice and function
// after the public descriptions of the common protocols, with their usual numbering, so a
// button can be looked up in the published tables. It reads the pulses alone and knows nothing
// of the board's own analysis; neither changes the other.

#include "irp.h"
#include "learn_table.h"
#include "wave_capture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qmx::irtable {
struct Entry;
}

namespace qmx::irdecode {

/// A decoded button. `subdevice` is -1 when the protocol has none (or, for NEC, when the
/// second byte is the inverse of the device, as in the standard form).
struct Decoded
{
    std::string protocol;
    int device = 0;
    int subdevice = -1;
    int function = 0;
    bool operator==(const Decoded &) const = default;
};

/// Decodes the first whole frame found in `pulses` (hi = mark, wi = mark + following space,
/// µs). Marks and spaces may be off by about a quarter of their nominal length. Repeat frames
/// and repeat codes after the frame are accepted; a capture of repeat codes alone, or of
/// nothing the decoder knows, gives nothing. `carrierTenthKHz` (0 when unknown) only helps to
/// tell apart protocols whose pulses look alike.
std::optional<Decoded> decodePulses(const std::vector<PulsePair> &pulses, int32_t carrierTenthKHz);

/// The captured pulses of `capture` (0..lastIndex), decoded.
std::optional<Decoded> decodeCapture(const WaveCapture &capture, int32_t carrierTenthKHz);

/// The code a table row stores (lead-in and one frame, each pulse its shape's representative
/// widths), decoded: what the row sends when fired.
std::optional<Decoded> decodeEntry(const LearnEntry &entry);

/// A decoded frame with the table entry that read it and every parameter it carries.
struct DecodedFrame
{
    Decoded decoded;
    const irtable::Entry *entry = nullptr;
    irp::Values values;
};
std::optional<DecodedFrame> decodeFrame(const std::vector<PulsePair> &pulses,
                                        int32_t carrierTenthKHz);
/// The code a table row stores, decoded with its entry and parameters (see decodeEntry).
std::optional<DecodedFrame> decodeEntryFrame(const LearnEntry &entry);

/// "RC5 device 31 function 61", "NEC device 4 subdevice 9 function 8", or "none".
std::string describe(const std::optional<Decoded> &decoded);

} // namespace qmx::irdecode
