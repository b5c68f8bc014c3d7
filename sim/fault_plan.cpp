#include "fault_plan.h"

#include "frame_cutter.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace qmx::sim {

namespace {

bool startsWithAny(const std::string &text, const std::vector<std::string> &prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&text](const std::string &prefix) {
        return text.compare(0, prefix.size(), prefix) == 0;
    });
}

/// Printable, so a reader sees where it is: "00000.00006.00012." and so on, each number the
/// position of its first digit, cut off at `chars`.
std::string longAnswer(int chars)
{
    std::string text;
    text.reserve(static_cast<size_t>(chars) + 6);
    char number[8];
    while (text.size() < static_cast<size_t>(chars)) {
        std::snprintf(number, sizeof number, "%05zu.", text.size());
        text += number;
    }
    text.resize(static_cast<size_t>(chars));
    return text;
}

} // namespace

FaultPlan::FaultPlan(FaultOptions options)
    : m_options(std::move(options)), m_noiseRandom(m_options.noiseSeed)
{
}

bool FaultPlan::ignores(const std::string &command) const
{
    return startsWithAny(command, m_options.ignorePrefixes);
}

void FaultPlan::ignore(const std::string &prefix)
{
    if (prefix.empty())
        m_options.ignorePrefixes.clear();
    else
        m_options.ignorePrefixes.push_back(prefix);
}

Actions FaultPlan::reshapeAnswer(const std::string &command, Actions actions,
                                 std::string *report) const
{
    report->clear();
    if (startsWithAny(command, m_options.longAnswerPrefixes)) {
        // The whole answer becomes one run of text that never ends its line.
        Actions out;
        for (auto &action : actions) {
            if (action.kind != Action::Kind::Send)
                out.push_back(std::move(action));
            else if (std::none_of(out.begin(), out.end(),
                                  [](const Action &a) { return a.kind == Action::Kind::Send; }))
                out.push_back(Action{Action::Kind::Send, longAnswer(kLongAnswerChars), 0});
        }
        *report = "fault: answer to " + renderBytes(command) + " is " +
                  std::to_string(kLongAnswerChars) + " characters without line end";
        return out;
    }
    const bool hangUp = startsWithAny(command, m_options.cutHangUpPrefixes);
    if (!hangUp && !startsWithAny(command, m_options.cutReplyPrefixes))
        return actions;
    // The first half of the answer's bytes, at least one, goes out; pauses keep their place.
    size_t total = 0;
    for (const auto &action : actions)
        if (action.kind == Action::Kind::Send)
            total += action.text.size();
    size_t budget = std::max<size_t>(1, total / 2);
    Actions out;
    for (auto &action : actions) {
        if (action.kind == Action::Kind::Close)
            continue;
        if (action.kind == Action::Kind::Send) {
            if (budget == 0)
                continue;
            action.text.resize(std::min(budget, action.text.size()));
            budget -= action.text.size();
        }
        out.push_back(std::move(action));
    }
    if (hangUp)
        out.push_back(Action{Action::Kind::Close, {}, 0});
    *report = "fault: answer to " + renderBytes(command) + " cut after " +
              std::to_string(std::min<size_t>(total, std::max<size_t>(1, total / 2))) + " of " +
              std::to_string(total) + " bytes" + (hangUp ? ", then the connection is closed" : "");
    return out;
}

std::string FaultPlan::noiseBurst()
{
    if (!m_options.noise)
        return {};
    // Binary bytes and printable garbage; nothing a board line begins with ('[' and capitals
    // are left out), and no line end inside, so the burst is one line of its own once its CR
    // LF has come.
    static constexpr std::string_view kGarbage =
        "0123456789abcdefghijklmnopqrstuvwxyz!\"#$%&'()*+,-./:;<=>?@]^_`{|}~ ";
    std::uniform_int_distribution<int> length(1, 16);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<size_t> garbage(0, kGarbage.size() - 1);
    std::string burst;
    const int n = length(m_noiseRandom);
    for (int i = 0; i < n; ++i) {
        const int b = byte(m_noiseRandom);
        if (b == 0x0A || b == 0x0D)
            burst += '\x7F';
        else if (b >= 0x20 && b < 0x7F)
            burst += kGarbage[garbage(m_noiseRandom)];
        else
            burst += static_cast<char>(b);
    }
    return burst + "\r\n";
}

} // namespace qmx::sim
