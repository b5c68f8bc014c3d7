#include "table_rows.h"

#include "analyze_run.h"
#include "json_line.h"

#include <cstdio>

namespace qmx::cli {

namespace {

std::string flattened(std::string text)
{
    for (char &c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace

std::string tableRowText(int number, const LearnRow &row)
{
    char head[8];
    std::snprintf(head, sizeof head, "%03d", number);
    return std::string(head) + '\t' + flattened(row.carry) + '\t' + flattened(row.frames) + '\t' +
           flattened(row.comments) + '\t' + flattened(row.result);
}

std::string tableRowJson(int number, const LearnRow &row)
{
    const LearnEntry &e = row.entry;
    JsonLine json;
    json.addInt("row", number)
        .addText("carry", row.carry)
        .addText("frames", row.frames)
        .addText("comments", row.comments)
        .addText("result", row.result)
        .addInt("twf", e.twf)
        .addInt("carrier", e.carrier)
        .addInt("dataCount", e.dataCount)
        .addInt("repeat", e.repeat)
        .addInts("hiWidth", e.hiWidth)
        .addInts("wiWidth", e.wiWidth)
        .addText("symbols", entrySymbolDigits(e));
    return json.str();
}

} // namespace qmx::cli
