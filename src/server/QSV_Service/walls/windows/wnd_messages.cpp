// Client road view, window copies and window change messages (see
// wnd_messages.h).
#include "wnd_messages.h"

#include "path_descriptors.h"
#include "text_p.h"
#include "wall_codes_p.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace qsv {

// ---- client road view ---------------------------------------------------------------

namespace {

constexpr int32_t kRtMatrix = 4097;
constexpr int32_t kRtMDevice = 4098;
constexpr int32_t kRtNDecollator = 4100;
constexpr int32_t kRtProcessor = 4102;
constexpr int32_t kRtPreview = 4104;
constexpr int32_t kOutProcKvm4K = 38;

struct ViewKey {
    std::wstring procId;
    uint32_t procPort = 0;
    int32_t procOutput = 0;
    int32_t procType = 0;
    std::wstring decId;
    int32_t decType = 0;
    uint32_t decPort = 0;
    std::wstring procModel;
    std::wstring srcId;
    int64_t srcIn = -1;
    int64_t srcOut = -1;
    bool operator<(const ViewKey &o) const
    {
        return std::tie(procType, procId, procPort, decId, decPort, srcId, srcIn, srcOut) <
               std::tie(o.procType, o.procId, o.procPort, o.decId, o.decPort, o.srcId, o.srcIn, o.srcOut);
    }
};

bool IsDecollator(int32_t type) { return type == kRtNDecollator || type == kRtProcNDecollator; }

uint32_t DecollatorPort(const WND_SPATH_ROUTE &hop)
{
    return (EqualsNoCase(hop.model, L"BX20NDecollator") ? hop.outport : hop.inport) & 0xFFFFu;
}

bool Condensed(int32_t type)
{
    return IsProWndType(type) || type == WT_MDEVICE || type == WT_PREVIEW || type == WT_KVM;
}

bool Contains(const std::wstring &text, const wchar_t *part) { return text.find(part) != std::wstring::npos; }

// Appends the node's kept hops to the view node, adjusting its "dest".
void BuildRouting(int32_t wndType, const WND_SPATH_NODE &in, WND_SPATH_NODE &node)
{
    for (const auto &hop : in.routing) {
        if (hop.type == kRtProcDisplay)
            continue;
        if (hop.type == kRtProcDistributor) {
            if (hop.inportoutput == kOutIpVideo4K) {
                if (((node.dest.channel >> 8) & 0xFF) == ((hop.inport >> 8) & 0xFF)) {
                    node.dest.channeloutput = kOutIpVideo4K;
                    node.dest.channel &= 0xFF0Fu;
                }
            } else if (hop.inportoutput != 0) {
                node.dest.channeloutput = hop.inportoutput;
            }
            continue;
        }
        if (hop.type == kRtMatrix) {
            const std::wstring dev = GetTavekDevID(hop.oid);
            auto cut = [](WND_SPATH_ROUTE &r) {
                if (r.inportoutput == kOutAudio || r.inportoutput == kOutBilx)
                    r.inport &= 0xFFu;
            };
            if (Contains(hop.oid, L"Audio|")) {
                auto it = std::find_if(node.routing.begin(), node.routing.end(),
                                       [&](const WND_SPATH_ROUTE &r) { return EqualsNoCase(r.oid, dev); });
                if (it != node.routing.end()) {
                    it->outportoutput = hop.outportoutput;
                    cut(*it);
                    it->outport = hop.outport & 0xFFu;
                } else if (node.dest.oid != dev) {
                    WND_SPATH_ROUTE copy = hop;
                    copy.oid = dev;
                    copy.type = kRtProcessor;
                    cut(copy);
                    copy.outport &= 0xFFu;
                    node.routing.push_back(std::move(copy));
                }
                continue;
            }
            if (EqualsNoCase(hop.model, L"BX20Matrix")) {
                if (node.dest.oid == dev && (hop.inport & 0xFFFFu) != (node.dest.channel & 0xFFFFFu)) {
                    WND_SPATH_ROUTE copy = hop;
                    copy.oid = dev;
                    copy.type = kRtProcessor;
                    copy.inport &= 0xFFFFu;
                    copy.outport = node.dest.channel & 0xFFFFu;
                    node.routing.push_back(std::move(copy));
                }
                continue;
            }
            node.routing.push_back(hop);
            continue;
        }
        if (hop.type == kRtProcessor && IsProWndType(wndType) && (hop.outport & kIgnoreChannel) == kIgnoreChannel)
            continue;
        if (hop.type == kRtProcNDecollator &&
            (EqualsNoCase(hop.model, L"BX20NDecollator") || EqualsNoCase(hop.model, L"UJ81")))
            continue;
        node.routing.push_back(hop);
        if (hop.type == kRtProcessor)
            node.routing.back().outport &= 0xFF1Fu;
    }
}

} // namespace

void MakeClientRoad(int32_t type, const std::list<WND_SPATH_NODE> &in, std::list<WND_SPATH_NODE> &out)
{
    if (!Condensed(type)) {
        out.insert(out.end(), in.begin(), in.end());
        return;
    }
    std::set<ViewKey> seen;
    for (const auto &n : in) {
        ViewKey k;
        if (n.src.type != 0) {
            k.srcId = n.src.oid;
            k.srcOut = n.src.channel;
        } else if (!n.routing.empty()) {
            k.srcId = n.routing.front().oid;
            k.srcIn = n.routing.front().inport;
            k.srcOut = n.routing.front().outport;
        }
        bool haveProc = false, haveDec = false;
        const bool procKvm = IsProcKvm(n.dest.channeloutput, nullptr);
        if (n.dest.type == kRtProcessor || n.dest.type == kRtMDevice || n.dest.type == kRtPreview || procKvm) {
            haveProc = true;
            k.procId = n.dest.oid;
            k.procPort = n.dest.channel & 0xFFFFu;
            k.procOutput = n.dest.channeloutput;
            k.procType = n.dest.type;
            k.procModel = n.dest.model;
            for (auto it = n.routing.rbegin(); it != n.routing.rend(); ++it)
                if (IsDecollator(it->type)) {
                    k.decId = it->oid;
                    k.decType = it->type;
                    k.decPort = DecollatorPort(*it);
                    break;
                }
        } else {
            for (auto it = n.routing.rbegin(); it != n.routing.rend() && !(haveProc && haveDec); ++it) {
                if (!haveProc && it->type == kRtProcessor) {
                    haveProc = true;
                    k.procId = it->oid;
                    k.procPort = it->inport & 0xFFFFu;
                    k.procOutput = it->inportoutput;
                    k.procType = kRtProcessor;
                    k.procModel = it->model;
                } else if (!haveDec && IsDecollator(it->type)) {
                    haveDec = true;
                    k.decId = it->oid;
                    k.decPort = DecollatorPort(*it);
                }
            }
        }
        if (!haveProc || !seen.insert(k).second)
            continue;
        WND_SPATH_NODE node;
        node.dest.oid = k.procId;
        node.dest.channel = k.decType == kRtProcNDecollator ? k.decPort : k.procPort;
        node.dest.type = k.procType;
        node.dest.channeloutput = k.procOutput;
        node.dest.model = k.procModel;
        node.src = n.src;
        BuildRouting(type, n, node);
        out.push_back(std::move(node));
    }
}

void FixClientRoadForType(TVK_BASE_WINDOW &wnd)
{
    if (wnd.type == WT_KVM) {
        for (auto &n : wnd.spathroad)
            if (n.src.type == kRtMDevice)
                std::swap(n.src, n.dest);
    } else if (wnd.type == WT_MDEVICE) {
        for (auto &n : wnd.spathroad)
            if (n.dest.channeloutput == kOutProcKvm4K)
                n.dest.channel = 1;
    }
}

// ---- window copies ------------------------------------------------------------------

namespace {
void CopyBase(const INNER_TVK_WINDOW &wnd, TVK_BASE_WINDOW &copy)
{
    copy.paramfile = wnd.paramfile;
    copy.groupid = wnd.groupid;
    copy.type = wnd.type;
    copy.rect = ShownRect(wnd);
    copy.WallDesktopmode = wnd.WallDesktopmode;
    copy.ModePreviewWinType = wnd.ModePreviewWinType;
    copy.Transparent = wnd.Transparent;
    copy.spathroad.clear();
    MakeClientRoad(wnd.type, wnd.spathroad, copy.spathroad);
    FixClientRoadForType(copy);
}
} // namespace

std::shared_ptr<TVK_WINDOW> MakeSharedWndCopy(const INNER_TVK_WINDOW &wnd)
{
    auto copy = std::make_shared<TVK_WINDOW>();
    CopyBase(wnd, *copy);
    copy->handle = wnd.handle;
    copy->user = wnd.user;
    copy->ip = wnd.ip;
    copy->UserAgent = wnd.UserAgent;
    copy->priority = wnd.priority;
    copy->mode = wnd.mode;
    copy->style = wnd.style;
    copy->caption = wnd.caption;
    copy->command = wnd.command;
    copy->urlPreview = wnd.urlPreview;
    copy->rowScreen = wnd.rowScreen;
    copy->columnScreen = wnd.columnScreen;
    copy->unknown = wnd.unknown;
    copy->enablePause = wnd.enablePause;
    copy->pollingWndInfo = wnd.pollingWndInfo;
    copy->subWindowType = wnd.subWindowType;
    return copy;
}

// ---- messages -----------------------------------------------------------------------

std::unique_ptr<MSG_OPEN_WND> NewOpenWndMsg(const INNER_TVK_WINDOW &wnd, const std::wstring &wallId)
{
    auto msg = std::make_unique<MSG_OPEN_WND>();
    msg->oid = wallId;
    msg->window = MakeSharedWndCopy(wnd);
    return msg;
}

void AddReplacedWndMsg(const INNER_TVK_WINDOW &wnd, const std::wstring &wallId, TVKMSG_LIST &messages)
{
    auto msg = std::make_unique<MSG_REPLACED_WND>();
    msg->oid = wallId;
    msg->window = MakeSharedWndCopy(wnd);
    messages.push_back(std::move(msg));
}

void AddMoveWndMsg(const INNER_TVK_WINDOW &wnd, const std::wstring &wallId, TVKMSG_LIST &messages)
{
    if (IsHiddenSubWnd(wnd))
        return;
    auto msg = std::make_unique<MSG_MOVE_WND>();
    msg->oid = wallId;
    msg->handle = wnd.handle;
    msg->wndrect = ShownRect(wnd);
    MakeClientRoad(wnd.type, wnd.spathroad, msg->spathroad);
    messages.push_back(std::move(msg));
}

void AddCloseWndMsg(const INNER_TVK_WINDOW &wnd, bool suppress, const std::wstring &wallId, TVKMSG_LIST &messages)
{
    // The link between a multi-device window and its wall window is kept by
    // the multi-device wall, which holds none yet: a close is a plain close.
    if (suppress)
        return;
    auto msg = std::make_unique<MSG_CLOSE_WND>();
    msg->oid = wallId;
    msg->handle = wnd.handle;
    msg->groupid = wnd.groupid;
    msg->type = wnd.type;
    messages.push_back(std::move(msg));
}

void BroadcastWndStyle(const std::wstring &wallId, uint32_t handle, uint32_t style, uint32_t mask)
{
    auto msg = std::make_shared<MSG_CHANGE_WND_STYLE>();
    msg->oid = wallId;
    msg->handle = handle;
    msg->style = style;
    msg->mask = mask;
    BroadcastMessage(std::move(msg));
}

void BroadcastAudioVolume(uint32_t handle, uint32_t volume, const std::wstring &wallId)
{
    auto msg = std::make_shared<MSG_AUDIO_VOLUME_CHANGED>();
    msg->oid = wallId;
    msg->handle = handle;
    msg->AudioOutVolume = static_cast<uint16_t>(volume & 0xFFFFu);
    BroadcastMessage(std::move(msg));
}

// ---- results ------------------------------------------------------------------------

void AddWndResult(std::list<WndOpResultTreePtr> &results, uint64_t code, const INNER_TVK_WINDOW &wnd)
{
    auto tree = std::make_unique<WndOpResultTree>();
    tree->status = code;
    tree->handle = wnd.handle;
    auto base = std::make_shared<TVK_BASE_WINDOW>();
    CopyBase(wnd, *base);
    tree->window = std::move(base);
    results.push_back(std::move(tree));
}

void AddResultTree(uint32_t handle, uint64_t code, std::list<WndOpResultTreePtr> &results)
{
    auto tree = std::make_unique<WndOpResultTree>();
    tree->status = code;
    tree->handle = handle;
    results.push_back(std::move(tree));
}

// ---- parameter lists ----------------------------------------------------------------

void RemoveDuplicateAudioVolume(std::list<std::pair<std::wstring, std::wstring>> &params)
{
    const auto isVolume = [](const std::pair<std::wstring, std::wstring> &p) {
        return EqualsNoCase(p.first, L"AudioOutVolume");
    };
    if (std::count_if(params.begin(), params.end(), isVolume) < 2)
        return;
    auto it =
        std::find_if(params.begin(), params.end(), [&](const auto &p) { return isVolume(p) && p.second == L"0"; });
    if (it != params.end())
        params.erase(it);
}

std::wstring MakeDashKey(const std::wstring &text, int64_t number) { return text + L"-" + shared::DecimalText16(number); }

} // namespace qsv
