#include "board_commands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace qmx {

namespace {

std::string keyNumber(const char *key, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%03d", key, value);
    return text;
}

} // namespace

std::string symbolSequenceText(const LearnEntry &entry)
{
    const int count = std::clamp(entry.dataCount, 0, LearnEntry::kMaxSymbols);
    std::string digits;
    digits.reserve(static_cast<size_t>(count) + 1);
    char text[12];
    for (int i = 0; i < count; ++i) {
        // A pulse that fitted none of the 16 symbols is 16: it goes out as "10", never as the
        // symbol 0 its low digit would name.
        std::snprintf(text, sizeof text, "%X",
                      static_cast<unsigned>(entry.symbols[static_cast<size_t>(i)]));
        digits += text;
    }
    if (count % 2 == 1)
        digits += digits.back();
    return digits;
}

std::vector<std::string> rawLoadCommands(const LearnEntry &entry)
{
    std::vector<std::string> commands;
    commands.push_back(keyNumber("Twf:", 0));
    commands.push_back(keyNumber("Twc:", entry.carrier));
    commands.push_back(keyNumber("Twb:", entry.dataCount));
    commands.push_back(keyNumber("Twr:", entry.repeat));
    for (int k = 0; k < LearnEntry::kPairs; ++k) {
        const int32_t hi = entry.hiWidth[static_cast<size_t>(k)];
        const int32_t wi = entry.wiWidth[static_cast<size_t>(k)];
        char text[48];
        std::snprintf(text, sizeof text, "Twp:%01X:%05d,%06d", static_cast<unsigned>(k), hi, wi);
        commands.emplace_back(text);
        if (hi == 0 && wi == 0)
            break;
    }
    commands.push_back("Twd:" + symbolSequenceText(entry));
    return commands;
}

std::string storeCommand(int row)
{
    return keyNumber("Tws:", row);
}

std::optional<std::string> outputSelectCommand(const std::array<bool, 4> &outputs)
{
    std::string command = "Tp:";
    bool any = false;
    for (bool on : outputs) {
        command += on ? '1' : '0';
        any = any || on;
    }
    if (!any)
        return std::nullopt;
    return command;
}

int framesValue(std::string_view framesText)
{
    constexpr int kDefaultFrames = 3;
    size_t start = 0;
    while (start < framesText.size() && framesText[start] == ' ')
        ++start;
    std::string_view number = framesText.substr(start);
    // from_chars takes '-' but not '+'.
    if (number.starts_with('+') && number.size() > 1 && number[1] != '-')
        number.remove_prefix(1);
    int value = 0;
    const char *end = number.data() + number.size();
    const auto [ptr, ec] = std::from_chars(number.data(), end, value);
    if (number.empty() || ec != std::errc() || ptr != end)
        return kDefaultFrames;
    return value;
}

std::optional<std::string> fireCommand(std::string_view framesText)
{
    if (framesText.empty())
        return std::nullopt;
    return keyNumber("Tf:", framesValue(framesText));
}

bool isFormatResult(std::string_view resultText)
{
    return resultText.find("Tm:") != std::string_view::npos;
}

std::optional<std::string> sendByFormatCommand(std::string_view resultText,
                                               std::string_view framesText)
{
    const size_t p = resultText.find(" d:");
    if (p == std::string_view::npos)
        return std::nullopt;
    std::string command(resultText);
    command[p] = ',';
    command += ",f:";
    command += framesText;
    return command;
}

std::optional<std::string> formatCommandFromLog(std::string_view selection)
{
    if (!selection.starts_with("m:"))
        return std::nullopt;
    // Character positions, not bytes: a log line may hold multi-byte UTF-8 text.
    std::vector<size_t> starts;
    for (size_t i = 0; i < selection.size(); ++i)
        if ((static_cast<unsigned char>(selection[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    const size_t charCount = starts.size();
    auto byteAt = [&](size_t charIndex) {
        return charIndex < charCount ? starts[charIndex] : selection.size();
    };

    constexpr size_t kFirstScanned = 2;  // 0-based: character 3
    constexpr size_t kLastScanned = 198; // 0-based: character 199
    std::array<std::string, 3> fields;
    size_t field = 0;
    size_t fieldStart = kFirstScanned;
    for (size_t i = kFirstScanned; i <= kLastScanned && i < charCount && field < fields.size();
         ++i) {
        if (selection[starts[i]] != ',')
            continue;
        // A comma inside the two characters skipped after the previous one ends an empty field.
        if (i > fieldStart)
            fields[field] =
                std::string(selection.substr(byteAt(fieldStart), byteAt(i) - byteAt(fieldStart)));
        ++field;
        fieldStart = i + 3;
    }
    return "Tm:" + fields[0] + ",d:" + fields[1] + ",f:" + fields[2];
}

} // namespace qmx
