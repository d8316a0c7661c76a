// The remover's debug trace: one line per message on standard error, each
// beginning with "Purgel: ". Nothing is written to a file and nothing of it
// is shown to the operator. Messages are printf-style (formatted with fmt),
// in a narrow and a wide form; both threads of the remover may write.
#pragma once

#include <fmt/printf.h>
#include <fmt/xchar.h>

#include <functional>
#include <string>
#include <string_view>

namespace purgel {

// Writes one finished message (its trailing newline optional) as one line.
void TraceLine(std::string_view text);
void TraceLine(std::wstring_view text);

// Replaces where finished lines go (tests); empty: standard error again.
using TraceSink = std::function<void(std::string_view line)>;
void SetTraceSink(TraceSink sink);

template <typename... Args> void DebugTrace(std::string_view format, const Args &...args)
{
    TraceLine(std::string_view(fmt::sprintf(format, args...)));
}

template <typename... Args> void DebugTrace(std::wstring_view format, const Args &...args)
{
    TraceLine(std::wstring_view(fmt::sprintf(format, args...)));
}

} // namespace purgel
