// The loader's replies cut into lines: arrivals cut anywhere (also inside an escape sequence or
// between CR and LF) give the lines the whole text gives, in order, and what is left over is
// the same; every line gets a classification.

#include "fuzz_check.h"

#include "download_reply.h"

#include <string>
#include <vector>

namespace {

using qmx::firmware::DownloadReplyBuffer;

struct Taken
{
    std::vector<std::string> lines;
    std::string rest;
};

// Takes lines after each arrival, as the link does when data arrives.
Taken takeAll(std::string_view text, qmx::fuzz::Pieces *pieces)
{
    DownloadReplyBuffer buffer;
    Taken taken;
    while (!text.empty()) {
        const size_t n = pieces ? std::min(pieces->next(), text.size()) : text.size();
        buffer.feed(text.substr(0, n));
        text.remove_prefix(n);
        while (auto line = buffer.takeLine()) {
            FUZZ_CHECK(line->find('\r') == std::string::npos);
            FUZZ_CHECK(buffer.lastLineAndRest().starts_with(*line));
            taken.lines.push_back(std::move(*line));
        }
    }
    taken.rest = std::string(buffer.text());
    return taken;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text = qmx::fuzz::asText(data, size);
    const Taken whole = takeAll(text, nullptr);

    qmx::fuzz::Pieces single(text, 1);
    const Taken bytewise = takeAll(text, &single);
    FUZZ_CHECK(bytewise.lines == whole.lines);
    FUZZ_CHECK(bytewise.rest == whole.rest);

    qmx::fuzz::Pieces pieces(text, 16);
    const Taken cut = takeAll(text, &pieces);
    FUZZ_CHECK(cut.lines == whole.lines);
    FUZZ_CHECK(cut.rest == whole.rest);

    const std::string erase = qmx::firmware::expectedEraseReply(static_cast<int>(size % 8));
    for (const std::string &line : whole.lines) {
        const auto reply = qmx::firmware::classifyDownloadReply(line, true, erase);
        FUZZ_CHECK((reply == qmx::firmware::DownloadReply::Acknowledge) == (line == "."));
        qmx::firmware::classifyDownloadReply(line, false, {});
    }
    return 0;
}
