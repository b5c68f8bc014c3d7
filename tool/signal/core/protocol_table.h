#pragma once

// The infrared protocols this tool knows, each described once in the common notation (irp.h):
// the generator renders from these entries, the decoder matches captures against them, and a
// code given as protocol, device, subdevice and function (as code databases list buttons) is
// rendered from them.

#include "irp.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmx::irtable {

struct Entry
{
    std::string name;                 ///< as code databases spell it
    std::vector<std::string> aliases; ///< other spellings (all names are case-insensitive)
    std::string notation;
    std::string source;    ///< the public description the notation follows
    std::string decodedAs; ///< the name the decoder gives its frames (empty: not decoded)
    /// The subdevice is reported as -1 when it is its default (NEC: the inverse of the device).
    bool subdeviceHiddenAtDefault = false;
    /// Frames alike in timing that only the carrier tells apart: decoded only when the
    /// capture's carrier is unknown or within 15 % of this entry's.
    bool carrierTells = false;
    /// Decoded only when the capture's carrier is known and above this (0: any carrier): a
    /// frame another entry sends alike at a lower carrier.
    double carrierAboveHz = 0;
    irp::Tolerance tolerance;
    /// How the decoder reads the entry when its notation cannot be matched as written (a field
    /// whose width is a parameter, a byte made of two parameters): other notations of the same
    /// frames, each with what turns the values it reads into the entry's parameters. Empty: the
    /// entry's own notation.
    struct ReadForm
    {
        std::shared_ptr<const irp::Program> program;
        void (*adjust)(irp::Values &) = nullptr;
    };
    std::vector<ReadForm> readForms;
    /// Codes whose values are each within their ranges but that the frame cannot carry whole
    /// (a field narrower than its parameter's range where the rest is sent nowhere else): each
    /// an expression in the notation's syntax giving the part of the values the frame would
    /// drop, which must be 0, and the refusal when it is not, with "{name}" standing for a
    /// parameter's value. The interpreter itself sends a field's low bits, as notations rely on.
    struct Limit
    {
        irp::Expression lost;
        std::string refusal;
    };
    std::vector<Limit> limits;
    /// The shortest gap after an extent when rendered (the generator's own forms: 10 ms).
    double minGapUs = 0;
    std::shared_ptr<const irp::Program> program;

    int32_t carrierTenthKHz() const;
    bool hasParameter(std::string_view name) const;
    const irp::Parameter *parameter(std::string_view name) const;
};

/// The protocols of code databases, in the order the decoder tries them.
const std::vector<Entry> &entries();

/// Forms of the generator that are no database protocol (raw NEC frames of any length, the
/// board analysis' own names), rendered by the same interpreter; never decoded.
const std::vector<Entry> &generatorForms();

/// The database protocol called `name` (case-insensitive, aliases too), or nullptr.
const Entry *find(std::string_view name);

/// Protocols of code databases the table cannot hold, each with the reason.
struct NotHeld
{
    std::string name;
    std::string reason;
};
const std::vector<NotHeld> &notHeld();
/// Why the protocol called `name` is not held (case-insensitive), or nullptr when that is not
/// known of it.
const NotHeld *findNotHeld(std::string_view name);

bool equalsIgnoreCase(std::string_view a, std::string_view b);

/// Device, subdevice and function of a decoded frame after the entry's conventions.
struct Reading
{
    std::string protocol;
    int device = 0;
    int subdevice = -1;
    int function = 0;
};
Reading readingOf(const Entry &entry, const irp::Values &values);

/// The parameter values for a database line: device, subdevice (-1: none, its default) and
/// function as D, S and F; or why they do not fit the entry.
struct CodeValues
{
    bool ok = false;
    std::string error;
    irp::Values values;
};
CodeValues valuesFor(const Entry &entry, int64_t device, int64_t subdevice, int64_t function);

/// Why the frame of `entry` cannot carry `values` whole although each is within its range
/// (its limits), as "<entry>: <refusal>"; empty when it can.
std::string refusalOf(const Entry &entry, const irp::Values &values);

} // namespace qmx::irtable
