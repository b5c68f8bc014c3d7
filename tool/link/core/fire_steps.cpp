#include "fire_steps.h"

#include "board_commands.h"

namespace qmx {

namespace {

// Reply time-outs, ms. Replies are not examined: a missing one only costs its time-out.
constexpr unsigned kOutputSelectWaitMs = 400;
constexpr unsigned kLoadWaitMs = 2;

} // namespace

bool isBlankCarry(std::string_view carry)
{
    for (char c : carry)
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

std::vector<FireStep> testFireSteps(const LearnRow &row, bool byFormat,
                                    const std::array<bool, 4> &outputs)
{
    std::vector<FireStep> steps;
    if (isBlankCarry(row.carry))
        return steps;
    if (const auto select = outputSelectCommand(outputs))
        steps.push_back({*select, kOutputSelectWaitMs});

    if (byFormat && isFormatResult(row.result)) {
        if (const auto command = sendByFormatCommand(row.result, row.frames))
            steps.push_back({*command, 0});
        return steps;
    }

    LearnEntry entry = row.entry;
    entry.twf = 0;
    for (std::string &command : rawLoadCommands(entry))
        steps.push_back({std::move(command), kLoadWaitMs});
    if (const auto fire = fireCommand(row.frames))
        steps.push_back({*fire, kLoadWaitMs});
    return steps;
}

} // namespace qmx
