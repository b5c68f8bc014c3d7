// The serial line cutter and the rendering of its lines. The first byte picks the delimiter
// and whether time-outs cut lines; the rest is the stream, cut into poll steps. Without
// time-outs a stream in pieces gives the lines of the whole stream; with them, for the
// delimiters that stay in the line, the lines and the pending rest still add up to the stream,
// byte for byte. Every line renders as UTF-8 without control bytes and finds a route.

#include "fuzz_check.h"

#include "com_lines.h"
#include "serial_line_cutter.h"

#include <string>
#include <vector>

namespace {

struct Cut
{
    std::vector<std::string> lines;
    std::string pending;
};

// Each piece is one poll step, `gapMs` after the one before; with `idleSteps` some pieces are
// followed by a poll that reads nothing, which is when a time-out can end a line.
Cut cutStream(int code, int32_t toutMs, std::string_view stream, qmx::fuzz::Pieces *pieces,
              uint32_t gapMs, bool idleSteps = false)
{
    qmx::SerialLineCutter cutter(code, toutMs);
    Cut cut;
    uint32_t now = 0xFFFFFF00u; // the tick counter wraps during the stream
    while (!stream.empty()) {
        const size_t n = pieces ? std::min(pieces->next(), stream.size()) : stream.size();
        now += gapMs;
        for (std::string &line : cutter.step(stream.substr(0, n), now))
            cut.lines.push_back(std::move(line));
        stream.remove_prefix(n);
        if (idleSteps && pieces->next() % 2 == 0) {
            now += gapMs;
            for (std::string &line : cutter.step({}, now))
                cut.lines.push_back(std::move(line));
        }
    }
    cut.pending = cutter.pending();
    return cut;
}

bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int code = data[0] % 5;
    const bool timeouts = (data[0] / 5) % 2 == 1;
    const std::string_view stream = qmx::fuzz::asText(data + 1, size - 1);

    if (!timeouts) {
        const Cut whole = cutStream(code, 100, stream, nullptr, 0);
        qmx::fuzz::Pieces pieces(stream, 24);
        const Cut cut = cutStream(code, 100, stream, &pieces, 5);
        FUZZ_CHECK(cut.lines == whole.lines);
        FUZZ_CHECK(cut.pending == whole.pending);
    }

    // Polls 30 ms apart against time-outs of 0..60 ms: some silences end their line, some not.
    qmx::fuzz::Pieces pieces(stream, 24);
    const int32_t toutMs = static_cast<int32_t>(data[0] / 10) % 61;
    const Cut cut = cutStream(code, toutMs, stream, &pieces, 30, timeouts);
    if (code != 4) {
        std::string joined;
        for (const std::string &line : cut.lines)
            joined += line;
        FUZZ_CHECK(joined + cut.pending == stream);
    }

    for (const std::string &line : cut.lines) {
        FUZZ_CHECK(!line.empty());
        FUZZ_CHECK(line.size() <= qmx::SerialLineCutter::kMaxLineBytes + 1);
        const std::string text = qmx::RenderComLine(line);
        FUZZ_CHECK(isValidUtf8(text));
        for (char c : text)
            FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        for (int state : {0, 1, 2})
            for (bool learning : {false, true})
                qmx::RouteComLine(text, learning, true, state);
    }
    return 0;
}
