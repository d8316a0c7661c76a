// The mode editor's computations (see ModeEditUtil.h).
#include "editor/ModeEditUtil.h"

#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cwctype>

namespace modeplugin {

// Decides which live windows a mode takes over and whether a user may use them, and converts the
// editor's small inputs and outputs. A capture passes through DropCoveredWindows, CaptureBounds
// and CaptureWindowIntoMode, while IsWindowInAllowedArea builds on CoveredUnits and
// IsWindowSignalAllowed looks at the signal path. The functions share no state, so their order
// matters only through the values handed from one to the next. Sums of position and size are
// formed in 64 bits, so large rectangles do not wrap around.
std::wstring TrimBlanks(const std::wstring &s)
{
    const auto b = s.find_first_not_of(L" \t\r\n\f\v");
    if (b == std::wstring::npos)
        return {};
    return s.substr(b, s.find_last_not_of(L" \t\r\n\f\v") - b + 1);
}

std::wstring Base64Encode(const std::string &bytes)
{
    std::string out;
    base64_encode_a(bytes.data(), static_cast<int>(bytes.size()), out);
    // Base64 text is plain ASCII, so widening each char separately keeps it intact.
    return std::wstring(out.begin(), out.end());
}

std::wstring MakeResourceID(int type) { return pluginkit::CreateResourceFactory(type)->MakeResourceID(L""); }

// Equal rectangles lie inside each other, and touching edges count as inside.
bool RectInside(const TVK_RECT &a, const TVK_RECT &b)
{
    const std::int64_t al = a.left, ar = al + a.width, at = a.top, ab = at + a.height;
    const std::int64_t bl = b.left, br = bl + b.width, bt = b.top, bb = bt + b.height;
    return al >= bl && al <= br && ar >= bl && ar <= br && at >= bt && at <= bb && ab >= bt && ab <= bb;
}

void DropCoveredWindows(std::list<TVK_WINDOW> &windows)
{
    for (auto it = windows.begin(); it != windows.end();) {
        // Only later windows can cover this one, so of two windows with the same rectangle the
        // later survives. Comparing with a window that is itself dropped later does no harm,
        // because whatever covers that one covers this one too.
        const bool covered = std::any_of(std::next(it), windows.end(),
                                         [&](const TVK_WINDOW &later) { return RectInside(it->rect, later.rect); });
        it = covered ? windows.erase(it) : std::next(it);
    }
}

std::pair<std::uint32_t, std::uint32_t> CaptureBounds(const std::wstring &wallId, std::uint32_t columns,
                                                      std::uint32_t rows, std::uint32_t unitWidth,
                                                      std::uint32_t unitHeight)
{
    std::uint32_t ledWidth = 0, ledHeight = 0;
    // IsLEDWall fills the two sizes. For other walls 4 columns of 1920 give a width of 7680.
    if (IsLEDWall(wallId, ledWidth, ledHeight))
        return {ledWidth, ledHeight};
    return {columns * unitWidth, rows * unitHeight};
}

bool CaptureWindowIntoMode(const TVK_WINDOW &live, std::uint32_t wallWidth, std::uint32_t wallHeight,
                           std::list<MODE_WINDOW> &target)
{
    if (live.unknown || live.ModePreviewWinType)
        return false;
    // An id of all ones passes, and so does one with a MASTER_MIRROR_ID bit set; other ids mark
    // copies.
    if (live.mirrorId != 0xFFFFFFFFu && (live.mirrorId & MASTER_MIRROR_ID) == 0)
        return false; // a mirror copy
    // Only these two types must have a source, carry no command and fit the wall; windows of other
    // types are taken wherever they lie.
    if (live.type == WT_DAP || live.type == WT_DVP) {
        if (!live.command.empty() || live.spathroad.empty() || live.spathroad.front().src.oid.empty())
            return false;
        // Has to come before the bounds test, where a negative position would turn into a huge
        // unsigned number.
        if (live.rect.left < 0 || live.rect.top < 0)
            return false;
        // The far edge may touch the bound: on a width of 1920 a window at 1720 with width 200 is
        // taken, one at 1800 is not.
        if (std::uint64_t(live.rect.left) + live.rect.width > wallWidth ||
            std::uint64_t(live.rect.top) + live.rect.height > wallHeight)
            return false;
    }
    // Nothing is appended until all tests have passed, so a refused window leaves target
    // unchanged.
    MODE_WINDOW &w = target.emplace_back();
    // Copies just the part both records share; of the polling information only the first entry's
    // id is carried over.
    static_cast<TVK_BASE_WINDOW &>(w) = static_cast<const TVK_BASE_WINDOW &>(live);
    if (!live.pollingWndInfo.empty())
        w.polingID = live.pollingWndInfo.front().polingID;
    return true;
}

std::list<unsigned long> CoveredUnits(const TVK_RECT &rect, std::uint32_t unitWidth, std::uint32_t unitHeight)
{
    std::list<unsigned long> out;
    if (unitWidth == 0 || unitHeight == 0 || rect.left < 0 || rect.top < 0)
        return out;
    // Gives the index of the last unit touched. An end exactly on a border belongs to the unit
    // before it: with units of 1920, a width of 1920 from 0 gives 0 and a width of 1921 gives 1.
    const auto last = [](std::uint64_t start, std::uint64_t size, std::uint64_t unit) {
        const std::uint64_t end = start + size;
        std::uint64_t i = end / unit;
        if (end % unit == 0 && i > 0)
            --i;
        return i;
    };
    const std::uint64_t c0 = std::uint64_t(rect.left) / unitWidth, c1 = last(rect.left, rect.width, unitWidth);
    const std::uint64_t r0 = std::uint64_t(rect.top) / unitHeight, r1 = last(rect.top, rect.height, unitHeight);
    // The column takes the low byte of the number, so column 2 in row 1 becomes 258. The limit of
    // 256 keeps a column from running into the row part.
    for (std::uint64_t r = r0; r <= r1 && r < 256; ++r)
        for (std::uint64_t c = c0; c <= c1 && c < 256; ++c)
            out.push_back(static_cast<unsigned long>(c + r * 256));
    return out;
}

bool IsWindowInAllowedArea(const TVK_RECT &rect, bool ledWall, std::uint32_t unitWidth, std::uint32_t unitHeight,
                           const std::list<unsigned long> &units, const std::list<QRect> &areas)
{
    if (ledWall) {
        // The edges are summed from position and width because QRect::right() and bottom() lie one
        // less than that sum. Neighbouring areas are not joined: one area must hold the whole
        // window.
        const std::int64_t right = std::int64_t(rect.left) + rect.width, bottom = std::int64_t(rect.top) + rect.height;
        return std::any_of(areas.begin(), areas.end(), [&](const QRect &a) {
            return a.left() <= rect.left && a.top() <= rect.top && right <= std::int64_t(a.left()) + a.width() &&
                   bottom <= std::int64_t(a.top()) + a.height();
        });
    }
    const std::list<unsigned long> covered = CoveredUnits(rect, unitWidth, unitHeight);
    // all_of is true for an empty list, so without this test a zero unit size or a negative
    // position would be allowed.
    if (covered.empty())
        return false;
    return std::all_of(covered.begin(), covered.end(), [&](unsigned long u) {
        return std::find(units.begin(), units.end(), u) != units.end();
    });
}

// One allowed hop is enough, wherever it stands in the path; a window without a path is refused.
bool IsWindowSignalAllowed(const TVK_BASE_WINDOW &window, const std::list<std::wstring> &allowedSignals)
{
    for (const WND_SPATH_NODE &hop : window.spathroad)
        if (std::find(allowedSignals.begin(), allowedSignals.end(), hop.src.oid) != allowedSignals.end())
            return true;
    return false;
}

std::set<std::int32_t> ClosedTypes(bool processorSignal, bool processorApp, bool cube)
{
    std::set<std::int32_t> out;
    if (processorSignal) {
        std::set<int> types;
        EunmProWndType(types);
        out.insert(types.begin(), types.end());
        // WT_DAP is taken out of the processor's types so that the application box alone decides
        // about it. The removal must therefore stay ahead of the insert below.
        out.erase(WT_DAP);
    }
    if (processorApp)
        out.insert(WT_DAP);
    if (cube)
        out.insert(WT_LSP);
    return out;
}

// Reading stops at the first character that is not a digit: "12a3" gives 12, and "-5" gives 0.
// Larger numbers are held at 0x7FFFFFFF, tested after each digit so that the 64-bit value cannot
// overflow.
std::optional<std::int32_t> ParseOrder(const std::wstring &text)
{
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            break;
        value = value * 10 + (c - L'0');
        if (value > 0x7FFFFFFF)
            return 0x7FFFFFFF;
    }
    return static_cast<std::int32_t>(value);
}

std::wstring MakeThumbnail(const QImage &drawn)
{
    // Integer division rounds down, so 100 x 50 becomes 33 x 16, and a side below 3 pixels becomes
    // 0 and yields the empty text.
    const int w = drawn.width() / 3, h = drawn.height() / 3;
    if (w <= 0 || h <= 0)
        return {};
    const QImage small = drawn.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::wstring text;
    Save2JpegBase64(&small, text);
    return text;
}

bool IsNerkPluginListed(const std::wstring &pluginList)
{
    QFile file(QString::fromStdWString(pluginList));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader reader(&file);
    int depth = 0;
    bool inPlugin = false, listed = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // Depth 1 is the root, whatever its name. Each element at depth 2 sets inPlugin anew,
            // so an item counts only directly below a Plugin element.
            if (depth == 2)
                inPlugin = reader.name() == QStringLiteral("Plugin");
            else if (depth == 3 && inPlugin && reader.name() == QStringLiteral("item")) {
                const QString dll = reader.attributes().value(QStringLiteral("dll")).toString();
                // Both file names are compared with exact letter case, and the attribute only has
                // to be present.
                if ((dll == QStringLiteral("NERKPlugin.dll") || dll == QStringLiteral("NERKPlugin.so")) &&
                    reader.attributes().hasAttribute(QStringLiteral("value")))
                    listed = true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // The loop reads on after a hit, so a list that is malformed further down still gives false.
    return !reader.hasError() && listed;
}

bool IsNerkPluginListed()
{
    return IsNerkPluginListed((QCoreApplication::applicationDirPath() + QStringLiteral("/plugin_load.xml")).toStdWString());
}

} // namespace modeplugin
