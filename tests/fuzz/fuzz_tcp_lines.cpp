// The TCP line assembler and the routing of its lines: a stream cut into pieces anywhere gives
// the very lines the whole stream gives, none lost or doubled, each a displayable line within
// its length, and every line finds a route in every registration state.

#include "fuzz_check.h"

#include "tcp_lines.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> assemble(std::string_view stream, size_t (*piece)(void *), void *state,
                                  std::string *pending)
{
    qmx::TcpLineAssembler assembler;
    std::vector<std::string> lines;
    while (!stream.empty()) {
        const size_t n = std::min(piece(state), stream.size());
        for (std::string &line : assembler.feed(stream.substr(0, n)))
            lines.push_back(std::move(line));
        stream.remove_prefix(n);
    }
    *pending = assembler.pending();
    return lines;
}

bool displayable(const std::string &line)
{
    // Printable ASCII and the hex form of other bytes; an over-long line ends at 256 characters,
    // and a hex form or "<STX>" may follow 255 of them.
    if (line.empty() || line.size() > qmx::TcpLineAssembler::kMaxLineChars + 4)
        return false;
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7F)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view stream = qmx::fuzz::asText(data, size);

    std::string wholePending;
    const std::vector<std::string> whole = assemble(
        stream, [](void *) { return std::string_view::npos; }, nullptr, &wholePending);

    std::string bytewisePending;
    FUZZ_CHECK(assemble(
                   stream, [](void *) -> size_t { return 1; }, nullptr, &bytewisePending) == whole);
    FUZZ_CHECK(bytewisePending == wholePending);

    qmx::fuzz::Pieces pieces(stream, 24);
    std::string piecesPending;
    const std::vector<std::string> cut = assemble(
        stream, [](void *p) { return static_cast<qmx::fuzz::Pieces *>(p)->next(); }, &pieces,
        &piecesPending);
    FUZZ_CHECK(cut == whole);
    FUZZ_CHECK(piecesPending == wholePending);

    for (const std::string &line : whole) {
        FUZZ_CHECK(displayable(line));
        for (int state : {0, 1, 2, 3, -1}) {
            const qmx::LineRoute route = qmx::RouteTcpLine(line, state);
            FUZZ_CHECK(route.action != qmx::LineAction::AdvanceAfterLearn);
        }
    }
    return 0;
}
