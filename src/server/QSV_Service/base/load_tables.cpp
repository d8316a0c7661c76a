// Load-time tables (see load_tables.h).
#include "load_tables.h"

namespace qsv {

namespace {

std::map<std::wstring, WindowStyleBits> BuildStyleTable()
{
    static const std::pair<const wchar_t *, WindowStyleBits> rows[] = {
        {L"WinImageActive", {32, 32}}, {L"WinImageStop", {0, 32}},      {L"WinImageShow", {1, 1}},
        {L"WinImageHide", {0, 1}},     {L"WinImageSetTop", {128, 128}}, {L"WinLock", {64, 64}},
        {L"WinUnock", {0, 64}},        {L"Transparent", {4096, 4096}},  {L"UnTransparent", {0, 4096}},
    };
    std::map<std::wstring, WindowStyleBits> table;
    for (const auto &[name, bits] : rows)
        table.emplace(name, bits); // emplace keeps the first row of a name
    return table;
}

// Built at load, before any thread runs; read without a lock afterwards.
const std::map<std::wstring, WindowStyleBits> g_styles = BuildStyleTable();
const std::set<int> g_pathTypes = {0x1002, 0x1003, 0x1001, 0x1005, 0x100b, 0x3, 0x1006};

} // namespace

const std::map<std::wstring, WindowStyleBits> &WindowStyleCommands() { return g_styles; }

bool ApplyWindowStyle(const std::wstring &name, std::uint32_t &bits)
{
    auto it = g_styles.find(name);
    if (it == g_styles.end())
        return false;
    bits = (bits & ~it->second.mask) | (it->second.value & it->second.mask);
    return true;
}

const std::set<int> &PathElementTypes() { return g_pathTypes; }

} // namespace qsv
