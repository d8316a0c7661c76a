/*
 * Builds each trace line completely before taking the lock, then hands it, newline included, to
 * the sink or to standard error.
 */
#include "Trace.h"

#include "Text.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace purgel {

namespace {

// Guards g_sink and is held while the sink runs, so a sink must not call TraceLine or SetTraceSink
// itself.
std::mutex g_sinkLock;
TraceSink g_sink;

// One write per line so that lines of the two threads never mix.
void WriteToStandardError(std::string_view line)
{
    const char *p = line.data();
    std::size_t left = line.size();
    // write may accept only part of the line; the loop sends the rest and gives up silently on an
    // error.
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace

void SetTraceSink(TraceSink sink)
{
    std::lock_guard lock(g_sinkLock);
    g_sink = std::move(sink);
}

void TraceLine(std::string_view text)
{
    while (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    std::string line;
    // Nine is the eight-character prefix plus the newline.
    line.reserve(text.size() + 9);
    line.append("Purgel: ").append(text).push_back('\n');
    std::lock_guard lock(g_sinkLock);
    if (g_sink)
        g_sink(line);
    else
        WriteToStandardError(line);
}

void TraceLine(std::wstring_view text) { TraceLine(std::string_view(Utf8FromWide(text))); }

} // namespace purgel
