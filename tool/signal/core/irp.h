#pragma once

// An interpreter of the notation in which infrared protocols are commonly published ("IRP"):
// {carrier,unit,msb}<bit spaces>(frame with bit fields, extents and repeats){definitions}
// [parameters]. A parsed protocol renders a set of parameter values into marks and spaces, and
// matches a capture's marks and spaces to give the parameter values back.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmx::irp {

/// A parameter of a protocol, with its range and (optionally) its default.
struct Parameter
{
    std::string name;
    int64_t min = 0;
    int64_t max = 0;
    bool hasDefault = false;
    std::string defaultText; ///< the default as written, for listings
};

using Values = std::map<std::string, int64_t>;

/// What matching tolerates: |measured - nominal| <= relative * nominal + absoluteUs.
struct Tolerance
{
    double relative = 0.3;
    double absoluteUs = 80.0;
};

class Program;

/// A parsed protocol, or why the text is none.
struct Parsed
{
    std::shared_ptr<const Program> program;
    std::string error;
};
Parsed parse(std::string_view text);

/// A rendered press: marks (> 0) and spaces (< 0) in µs, adjacent levels of one kind merged.
struct Rendered
{
    bool ok = false;
    std::string error;
    std::vector<double> levels;
};

class Program
{
public:
    double carrierHz() const { return m_carrierHz; }
    const std::vector<Parameter> &parameters() const { return m_params; }

    /// Renders a press held for `holdUs`: what comes once, then the repeating part while the
    /// press lasts (at least once when nothing came before it, and at least as often as its
    /// repeat marker asks), then what ends it. Parameters not given take their defaults. An
    /// extent its frame already fills ends with a gap of 10 ms; `minGapUs` makes every extent's
    /// gap at least that long.
    Rendered render(const Values &values, double holdUs, double minGapUs = 0) const;

    /// Matches the frame (what a tap sends; or, with `part` > 0, one of the shorter pieces a
    /// capture may hold alone: a repeated part or a half between long gaps) against `runs`
    /// (alternating mark and space durations, µs, starting with a mark) from run `start`.
    /// Returns the parameter values the frame carries, or nothing.
    std::optional<Values> match(const std::vector<double> &runs, size_t start, int part,
                                const Tolerance &tolerance) const;
    /// The default of parameter `name` given the other values, or nothing when it has none.
    std::optional<int64_t> defaultOf(std::string_view name, const Values &values) const;
    /// What a frame start must look like for template `part`, told before matching: the space
    /// before it (unless it starts the capture) at least `gapBefore`, its first mark at least
    /// `markMin` and, when `markMax` > 0, at most that.
    struct StartHint
    {
        double gapBefore = 0;
        double markMin = 0;
        double markMax = 0;
    };
    StartHint startHint(int part, const Tolerance &tolerance) const;
    /// How many templates match() knows (part 0 .. count-1); 0 when the protocol cannot be
    /// decoded.
    int templateCount() const { return static_cast<int>(m_templates.size()); }

    struct Impl;
    struct Template;

private:
    friend Parsed parse(std::string_view text);
    friend class Expression;
    double m_carrierHz = 0;
    std::vector<Parameter> m_params;
    std::shared_ptr<const Impl> m_impl;
    std::vector<std::shared_ptr<const Template>> m_templates;
};

/// An expression in the notation's own syntax over a protocol's parameters and definitions,
/// parsed once against that protocol: what a user of the protocol asks of its values beyond
/// what the notation says.
class Expression
{
public:
    /// `text` parsed against `program`; nothing, with `error` set, when it is no expression or
    /// names what the protocol does not know.
    static std::optional<Expression> parse(const Program &program, std::string_view text,
                                           std::string &error);
    /// Its value for `values` (parameters not given take their defaults; names that are no
    /// parameter are ignored), or nothing with `error` set.
    std::optional<int64_t> evaluate(const Values &values, std::string &error) const;

private:
    std::shared_ptr<const Program::Impl> m_impl; ///< the protocol's, with this expression added
    std::vector<std::string> m_params;           ///< parallel to the protocol's parameters
    int m_expr = -1;
};

} // namespace qmx::irp
