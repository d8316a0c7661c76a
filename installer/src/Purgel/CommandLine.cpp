/*
 * Turns the program's arguments into a lookup table of switches. ArgumentLine flattens argv into
 * one wide line, and ScanCommandLine walks it left to right, moving past each finished switch
 * before looking for the next mark. Text that follows no mark is skipped.
 */
#include "CommandLine.h"

#include "Text.h"

namespace purgel {

namespace {

// Changes A to Z only, whatever the locale, so a lookup must use the lower-case name.
std::wstring Lower(std::wstring name)
{
    for (wchar_t &c : name)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return name;
}

} // namespace

std::map<std::wstring, std::wstring> ScanCommandLine(const std::wstring &line)
{
    std::map<std::wstring, std::wstring> table;
    // A nameless mark, as in "- x", stores nothing; a repeated name keeps its last value.
    auto store = [&](std::wstring name, std::wstring value) {
        if (!name.empty())
            table[Lower(std::move(name))] = std::move(value);
    };
    std::size_t pos = 0;
    while (true) {
        const std::size_t mark = line.find_first_of(L"-/", pos);
        if (mark == std::wstring::npos || mark + 1 >= line.size())
            return table;
        const std::size_t nameStart = mark + 1;
        const std::size_t nameEnd = line.find_first_of(L" :", nameStart);
        if (nameEnd == std::wstring::npos) {
            store(line.substr(nameStart), {});
            return table;
        }
        std::wstring name = line.substr(nameStart, nameEnd - nameStart);
        // A colon that ends the line counts as no value, so line[valueStart] below stays in range.
        if (line[nameEnd] == L':' && nameEnd + 1 < line.size()) {
            std::size_t valueStart = nameEnd + 1;
            wchar_t stop = L' ';
            if (line[valueStart] == L'"') {
                stop = L'"';
                ++valueStart;
            }
            const std::size_t valueEnd = line.find(stop, valueStart);
            // An unclosed quote or a last value runs to the line's end.
            if (valueEnd == std::wstring::npos) {
                store(std::move(name), line.substr(valueStart));
                return table;
            }
            store(std::move(name), line.substr(valueStart, valueEnd - valueStart));
            pos = valueEnd + 1;
        } else {
            store(std::move(name), {});
            pos = nameEnd + 1;
        }
    }
}

std::wstring ArgumentLine(int argc, char **argv)
{
    std::wstring line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line.push_back(L' ');
        line += WideFromUtf8(argv[i]);
    }
    return line;
}

} // namespace purgel
