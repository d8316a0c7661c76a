// The row model of the signal-path pages (see SPathRows.h).
#include "signal_paths/SPathRows.h"

#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cwctype>

namespace wallmgr::spath {

namespace {

// Folds a copy with towlower, one wchar_t at a time, so the caller's text is untouched and the
// result has the same length.
std::wstring Lower(const std::wstring &s)
{
    std::wstring out(s);
    for (auto &c : out)
        c = static_cast<wchar_t>(std::towlower(c));
    return out;
}

// Devices and signals carry their model in two separate base classes, so both casts are tried. The
// pointer leads into the record itself and is good only as long as the record lives. Null comes
// back for a null record, since dynamic_cast of null is null, and for a record of neither kind.
const std::wstring *ModelOf(const TVK_RESOURCE *d)
{
    if (auto *dev = dynamic_cast<const BASE_DEVICE_RESOURCE *>(d))
        return &dev->model;
    if (auto *sig = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(d))
        return &sig->model;
    return nullptr;
}

std::wstring Two(int v) { return fmt::format(L"{:02d}", v); }

// The DSP split of a code: "%.2d-CH:%.2d" of slot and channel, or the
// channel alone when the slot is 0 or 255.
std::wstring SlotChannelText(int code, bool encoder)
{
    // The slot comes from the decoder, but the channel is then taken afresh as the low byte of the
    // code. With slot 2 and a low byte of 0x23 the text is "02-CH:35"; for an encoder only the low
    // five bits count, which gives "02-CH:03". The mask is not applied in the form without a slot.
    int slot = 0, ch = 0;
    DecodeDSPChannel(code, &slot, &ch);
    ch = code & 0xFF;
    if (slot != 0 && slot != 255)
        return Two(slot) + L"-CH:" + Two(encoder ? (ch & 0x1F) : ch);
    return Two(ch);
}

bool IsFiberRow(const std::wstring &desc) { return IsFiberBILX(desc.c_str()); }

} // namespace

bool ContainsNoCase(const std::wstring &text, const std::wstring &part)
{
    // Both sides are folded first. An empty part is found in every text, so callers that pass one
    // get true.
    return Lower(text).find(Lower(part)) != std::wstring::npos;
}

bool NaturalLess::operator()(const std::wstring &a, const std::wstring &b) const
{
    // Two texts that compare equal here are one key in ChannelLabels, even if they are not the
    // same string. ListUpstreamOutputs relies on that to drop repeated labels, and AutoConfig
    // walks the channels in this order.
    return __StrCmpLogicalW(a.c_str(), b.c_str()) < 0;
}

// ---- Texts ---------------------------------------------------------------

std::wstring FormatChannelNumber(const TVK_RESOURCE *d, int code, bool encoder)
{
    // Without a record, or with one that has no model, the code is printed as a plain number. The
    // same happens for a model outside the family tested below, so a code with a slot in its high
    // bits is then shown whole and not split.
    const std::wstring *model = d ? ModelOf(d) : nullptr;
    const bool family =
        model && (ContainsNoCase(*model, MORAVIK_NOXA3_MODEL) || ContainsNoCase(*model, MORAVIK_NOXA1_MODEL) ||
                  ContainsNoCase(*model, MORAVIK_DOVA_MODEL) || ContainsNoCase(*model, MORAVIK_NOXA700_MODEL) ||
                  ContainsNoCase(*model, MORAVIK_BILX1000F_MODEL) || IsDYRK3000(model->c_str()) ||
                  IsNoxa5000(model->c_str()));
    if (!family)
        return Two(code);
    std::wstring out;
    // The model's own formatter has the first word; only when it declines is the code split into
    // slot and channel.
    if (FormatBILX1000FChannelEx(model->c_str(), static_cast<unsigned>(code), out))
        return out;
    return SlotChannelText(code, encoder);
}

std::wstring FormatChannelFormats(const std::set<int32_t> &formats)
{
    std::wstring out;
    // The set is ordered, so the same kinds give the same text whatever order they were added in.
    // An empty set gives an empty text without a stray slash.
    for (int32_t f : formats) {
        if (!out.empty())
            out += L"/";
        out += SignalOutput2Str(f);
    }
    return out;
}

std::wstring RowChannelText(std::uint32_t channel, int outputCount, const std::wstring &desc, bool plain,
                            bool showCounts)
{
    // The parts are appended in a fixed order. Channel 5 without a slot, four outputs and the
    // description "DVI" give "05[4](DVI)"; with one output, or with counts hidden, the text is
    // "05(DVI)".
    std::wstring out = plain ? Two(static_cast<int>(channel)) : SlotChannelText(static_cast<int>(channel), false);
    if (showCounts && outputCount > 1)
        out += fmt::format(L"[{}]", outputCount);
    if (!desc.empty())
        out += L"(" + desc + L")";
    return out;
}

// ---- Who may feed whom ---------------------------------------------------------

std::vector<SPATH_INPUT_DYNAMIC> *InputPorts(TVK_RESOURCE &device)
{
    // The pointer leads to the device's own vector, so a write through it changes the device. It
    // must not outlive the record, and null means that the type has no input ports, which callers
    // have to test.
    if (auto *p = dynamic_cast<PROCESSOR_RESOURCE *>(&device))
        return &p->inport;
    if (auto *c = dynamic_cast<CUBE_RESOURCE *>(&device))
        return &c->inport;
    if (auto *m = dynamic_cast<MDEVICE_RESOURCE *>(&device))
        return &m->inport;
    return nullptr;
}

void FilterFeeders(const std::set<int32_t> &formats, const std::wstring &desc,
                   std::list<std::shared_ptr<TVK_RESOURCE>> &devices)
{
    // Null entries are dropped as well, so the callers can use what remains without a test. The
    // list is changed in place and keeps its order.
    devices.remove_if([&](const std::shared_ptr<TVK_RESOURCE> &d) { return !d || !CanFeed(*d, formats, desc); });
}

void ListUpstreamOutputs(const TVK_RESOURCE &device, const std::set<int32_t> &formats, const std::wstring &desc,
                         ChannelLabels &out)
{
    // The labels are added to what is already in the map, which is not cleared here. A device
    // without output ports leaves it as it was.
    const auto *outs = OutputPorts(device);
    if (!outs)
        return;
    // An input that takes the loop kind also accepts DRGB outputs. The widening is done on a copy,
    // so the row's own formats stay as they are.
    std::set<int32_t> wanted = formats;
    if (wanted.count(kOutLoop))
        wanted.insert(kOutDrgb);
    for (const auto &p : *outs) {
        // One common kind is enough for an output to be listed. With no wanted kinds nothing can
        // match and no label is added.
        const bool shares = std::any_of(p.support.begin(), p.support.end(), [&](int k) { return wanted.count(k); });
        if (!shares)
            continue;
        int code = static_cast<int>(p.logicno);
        if (p.support.count(kOutEp)) {
            // For EP outputs the kind alone does not decide: a fiber output goes only with a fiber
            // row, and any other EP output only with a row that is not fiber.
            if (IsFiberBILX_STL(p.desc) != IsFiberRow(desc))
                continue;
            int a = 0, b = 0;
            // A "single" output is known by the slot and port in its description, so its code is
            // built from these two numbers. If the description can't be decoded, the logical
            // number set above stays in use.
            if (IsSingleBILXStl(p.desc) && DecodeFiberBILX(p.desc, &a, &b))
                code = EncodeDSPChannel(a, b);
        }
        // The encoder form, which cuts the channel to five bits, is chosen by the port's
        // description alone, case aside.
        std::wstring text = FormatChannelNumber(&device, code, Lower(p.desc) == L"encoder");
        if (!p.desc.empty())
            text += L"(" + p.desc + L")";
        out.emplace(std::move(text), code); // a label present keeps its first code
    }
}

// ---- Changed devices -------------------------------------------------------------

bool SamePorts(const std::vector<SPATH_INPUT_DYNAMIC> &a, const std::vector<SPATH_INPUT_DYNAMIC> &b)
{
    // Only the channel numbers and connections of the ports are compared. A difference in another
    // field, such as the description, does not make the lists differ.
    if (a.size() != b.size())
        return false;
    // Sorted views: the ports are not copied.
    auto byChannel = [](const std::vector<SPATH_INPUT_DYNAMIC> &list) {
        std::vector<const SPATH_INPUT_DYNAMIC *> v;
        v.reserve(list.size());
        for (const auto &p : list)
            v.push_back(&p);
        std::sort(v.begin(), v.end(), [](auto *x, auto *y) { return x->logicno < y->logicno; });
        return v;
    };
    // The views hold pointers into a and b, which stay unchanged for the whole call. Sorting them
    // lets two lists with the same ports in another order compare equal.
    const auto x = byChannel(a), y = byChannel(b);
    // A port's connections are compared as a set, ordered by (id, type,
    // channel). Ordering them by one text of the three would let two
    // different connections share a text ("A" 12 3 and "A1" 2 3) and leave
    // their order, and so the answer, to chance.
    auto less = [](const SPATH_HEADWATER *p, const SPATH_HEADWATER *q) {
        if (int c = p->oid.compare(q->oid))
            return c < 0;
        return p->type != q->type ? p->type < q->type : p->channel < q->channel;
    };
    // Declared outside the loop so that their memory is reused from port to port; each round
    // clears them first.
    std::vector<const SPATH_HEADWATER *> hx, hy;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Equal counts are needed before the lists are walked side by side below, where hy is
        // indexed by the length of hx. A connection listed twice also has to be listed twice on
        // the other side.
        if (x[i]->logicno != y[i]->logicno || x[i]->headwater.size() != y[i]->headwater.size())
            return false;
        if (x[i]->headwater.empty())
            continue;
        hx.clear();
        hy.clear();
        for (const auto &h : x[i]->headwater)
            hx.push_back(&h);
        for (const auto &h : y[i]->headwater)
            hy.push_back(&h);
        std::sort(hx.begin(), hx.end(), less);
        std::sort(hy.begin(), hy.end(), less);
        for (std::size_t k = 0; k < hx.size(); ++k)
            if (hx[k]->oid != hy[k]->oid || hx[k]->type != hy[k]->type || hx[k]->channel != hy[k]->channel)
                return false;
    }
    return true;
}

// ---- Rows ------------------------------------------------------------------------

void CHANNEL_DATA::Baseline()
{
    // Changed() compares the channel and the device with what is copied here, so it is false right
    // after this call. Type and formats are saved with them but take no part in that test.
    savedChannel = connChannel;
    savedDevice = connDevice;
    savedType = connType;
    savedFormats = formats;
    built = true;
}

CHANNEL_DATA *CChannelModel::AddRow(const std::wstring &device, std::uint32_t channel, int outputCount,
                                    bool alwaysNew)
{
    // A device not seen before gets its entry here. The rows are held by unique_ptr, so a returned
    // pointer stays good while other rows come and go, until its own row is removed.
    auto &rows = m_rows[device];
    if (!alwaysNew) {
        auto it = rows.find(channel);
        if (it != rows.end()) {
            it->second->outputCount = outputCount;
            return it->second.get();
        }
    }
    // The container is a multimap, so this adds a second row for a channel that already has one
    // and never replaces it. The new row goes behind the others of the same channel.
    auto it = rows.emplace(channel, std::make_unique<CHANNEL_DATA>(channel, outputCount));
    return it->second.get();
}

bool CChannelModel::RemoveRow(const std::wstring &device, std::uint32_t channel, const CHANNEL_DATA *row)
{
    auto dev = m_rows.find(device);
    if (dev == m_rows.end())
        return false;
    // A null row clears the whole channel, while a given row is erased only if another remains.
    // For a channel with two rows, removing one works and removing the other is then refused with
    // false. Pointers to an erased row are dead afterwards.
    auto range = dev->second.equal_range(channel);
    if (!row) {
        const bool any = range.first != range.second;
        dev->second.erase(range.first, range.second);
        return any;
    }
    if (std::distance(range.first, range.second) < 2)
        return false;
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.get() == row) {
            dev->second.erase(it);
            return true;
        }
    return false;
}

std::vector<CHANNEL_DATA *> CChannelModel::Rows(const std::wstring &device, std::uint32_t channel)
{
    // The model keeps ownership of the rows. An unknown device or channel gives an empty list and
    // creates no entry, and rows of one channel come in the order they were added.
    std::vector<CHANNEL_DATA *> out;
    auto dev = m_rows.find(device);
    if (dev == m_rows.end())
        return out;
    auto range = dev->second.equal_range(channel);
    for (auto it = range.first; it != range.second; ++it)
        out.push_back(it->second.get());
    return out;
}

bool CChannelModel::DeviceChanged(const std::wstring &device) const
{
    // A mark set by the page is enough on its own, even for a device without rows. A mark of false
    // does not hide a changed row, because the rows are still asked.
    if (auto m = m_marked.find(device); m != m_marked.end() && m->second)
        return true;
    auto dev = m_rows.find(device);
    if (dev == m_rows.end())
        return false;
    return std::any_of(dev->second.begin(), dev->second.end(), [](const auto &e) { return e.second->Changed(); });
}

bool CChannelModel::AnyChange() const
{
    // The marks are gone through on their own since a marked device need not have any rows, and
    // the second loop would miss it.
    for (const auto &[id, marked] : m_marked)
        if (marked)
            return true;
    for (const auto &[id, rows] : m_rows)
        if (DeviceChanged(id))
            return true;
    return false;
}

void CChannelModel::Baseline(const std::wstring &device)
{
    // Both sources of a change are reset together; if the mark stayed, DeviceChanged would go on
    // returning true after the rows were brought up to date.
    m_marked[device] = false;
    if (auto dev = m_rows.find(device); dev != m_rows.end())
        for (auto &e : dev->second)
            e.second->Baseline();
}

bool CChannelModel::RegisterFiber(const std::wstring &device, int encoded, const SPATH_INPUT_DYNAMIC &port)
{
    // The true result lets a caller make one row for several inputs. Four ports under slot 3, port
    // 1 share the code 3 * 256 + 1 = 769, and only the first one registered returns true.
    // Registering the same channel number again replaces the stored port and does not add a
    // member.
    auto &members = m_fiber[device][encoded];
    const bool first = members.empty();
    members[port.logicno] = port;
    return first;
}

std::vector<SPATH_INPUT_DYNAMIC> CChannelModel::FiberMembers(const std::wstring &device, int encoded) const
{
    // The members are copies in ascending channel number, the order in which WriteBackFiber hands
    // out the upstream channels. Looking up with find keeps unknown devices and codes from being
    // added.
    std::vector<SPATH_INPUT_DYNAMIC> out;
    auto dev = m_fiber.find(device);
    if (dev == m_fiber.end())
        return out;
    auto code = dev->second.find(encoded);
    if (code == dev->second.end())
        return out;
    for (const auto &[ch, port] : code->second)
        out.push_back(port);
    return out;
}

// ---- Automatic configuration -----------------------------------------------------

void AutoConfig(const std::vector<CHANNEL_DATA *> &rows, int editedRow, int column, const std::set<int> &selected,
                const std::wstring &group, const AutoConfigSource &src)
{
    // A bad index or an empty slot in the list ends the call before a record or cell is touched.
    if (editedRow < 0 || editedRow >= static_cast<int>(rows.size()) || !rows[editedRow])
        return;
    const CHANNEL_DATA &e = *rows[editedRow];
    std::vector<int> order;
    // With rows 1, 3 and 5 selected and row 3 edited, the order is 5, then 1. The edited row is
    // left out, so its values can serve as the pattern throughout.
    for (auto it = selected.upper_bound(editedRow); it != selected.end(); ++it)
        order.push_back(*it);
    for (auto it = selected.begin(); it != selected.end() && *it < editedRow; ++it)
        order.push_back(*it);
    std::vector<CHANNEL_DATA *> visit;
    std::vector<int> index;
    // A selected index with no record behind it is dropped here, so the loops below need no such
    // test. The record and its row number are kept in step in two lists.
    for (int r : order)
        if (r >= 0 && r < static_cast<int>(rows.size()) && rows[r]) {
            visit.push_back(rows[r]);
            index.push_back(r);
        }
    if (visit.empty())
        return;
    // Every function of the source may be empty. Without setCell the records still change and just
    // the display is left alone.
    auto cell = [&](int r, int c, const std::wstring &t) {
        if (src.setCell)
            src.setCell(r, c, t);
    };
    if (column == 2) {
        for (std::size_t i = 0; i < visit.size(); ++i) {
            // A device and channel chosen for the former type mean nothing under the new one, so
            // both are cleared together with their cells.
            visit[i]->connType = e.connType;
            visit[i]->connDevice.clear();
            visit[i]->connChannel = -1;
            cell(index[i], 2, e.connType && src.typeName ? src.typeName(e.connType) : L"");
            cell(index[i], 3, L"");
            cell(index[i], 4, L"");
        }
        return;
    }
    // Null stands for an upstream that was not found or not chosen. For column 3 this clears the
    // device of the visited rows; for column 4 it ends the call.
    std::shared_ptr<TVK_RESOURCE> up = src.findDevice ? src.findDevice(e.connType, e.connDevice) : nullptr;
    if (column == 3) {
        if (up && up->type == RT_SIGNAL) {
            auto list = src.enumResources ? src.enumResources(group, RT_SIGNAL)
                                          : std::list<std::shared_ptr<TVK_RESOURCE>>{};
            // The cast also weeds out null entries, so the name and id can be read below without a
            // test.
            list.remove_if([&](const std::shared_ptr<TVK_RESOURCE> &r) {
                auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(r.get());
                return !s || !e.formats.count(s->output);
            });
            // Counting starts after the edited row's signal. If that signal is not in the filtered
            // list, it starts at the first one; if it is the last, no row is changed.
            auto next = std::find_if(list.begin(), list.end(), [&](const auto &r) { return r->oid == up->oid; });
            next = next == list.end() ? list.begin() : std::next(next);
            for (std::size_t i = 0; i < visit.size() && next != list.end(); ++i) {
                // A row of another type uses up no signal. With signals A, B and C and A on the
                // edited row, the next two fitting rows get B and C, and a third one keeps what it
                // had.
                if (visit[i]->connType != e.connType)
                    continue;
                visit[i]->connDevice = (*next)->oid;
                visit[i]->connChannel = -1;
                cell(index[i], 3, (*next)->name);
                cell(index[i], 4, L"");
                ++next;
            }
            return;
        }
        for (std::size_t i = 0; i < visit.size(); ++i) {
            if (visit[i]->connType != e.connType)
                continue;
            // The channel goes back to -1 even if the row already had this device, so it has to be
            // chosen again.
            visit[i]->connDevice = up ? up->oid : std::wstring();
            visit[i]->connChannel = -1;
            cell(index[i], 3, up ? up->name : L"");
            cell(index[i], 4, L"");
        }
        return;
    }
    if (column != 4 || e.connType == RT_SIGNAL || !up)
        return;
    ChannelLabels labels;
    ListUpstreamOutputs(*up, e.formats, e.description, labels);
    // The walk goes by label order, not by code, and needs the edited row's own channel as its
    // start. If no label has that code, the rows stay as they are.
    auto next = std::find_if(labels.begin(), labels.end(), [&](const auto &l) { return l.second == e.connChannel; });
    if (next == labels.end())
        return;
    ++next;
    for (std::size_t i = 0; i < visit.size() && next != labels.end(); ++i) {
        // Only rows on the same upstream take a channel. If the edited row has the output labelled
        // "01", the fitting rows get "02", "03" and so on, as far as there are labels.
        if (visit[i]->connType != e.connType || visit[i]->connDevice != e.connDevice)
            continue;
        visit[i]->connChannel = next->second;
        cell(index[i], 4, next->first);
        ++next;
    }
}

// ---- Fiber inputs ----------------------------------------------------------------

namespace {

std::wstring ModelText(const TVK_RESOURCE *device)
{
    const std::wstring *model = ModelOf(device);
    return model ? *model : std::wstring();
}

// The encoded channel (slot << 8 | port) of an EP port, input or output,
// with a fiber or single description.
template <class Port>
bool EncodedFiberChannel(const Port &port, int &encoded)
{
    // All three tests must pass: the EP kind, a fiber or single description, and two numbers that
    // can be read from it. On false the caller's variable is not written.
    int a = 0, b = 0;
    if (!port.support.count(kOutEp) || !IsFiberDescription(port.desc) || !DecodeFiberBILX(port.desc, &a, &b))
        return false;
    encoded = EncodeDSPChannel(a, b);
    return true;
}

bool FiberOutputCode(const SPATH_OUTPUT_STATIC &o, int &code) { return EncodedFiberChannel(o, code); }

} // namespace

bool IsFiberDescription(const std::wstring &desc) { return IsFiberBILX_STL(desc) || IsSingleBILXStl(desc); }

bool FiberChannel(const SPATH_INPUT_DYNAMIC &port, int &encoded) { return EncodedFiberChannel(port, encoded); }

int FiberRowChannel(const TVK_RESOURCE *upstream, int channel)
{
    if (!upstream || channel < 0)
        return channel;
    // A processor's channel is translated through the output with that logical number. If there is
    // none, or its description holds no code, the number is returned as it came.
    if (upstream->type == RT_PROCESSOR) {
        if (const auto *outs = OutputPorts(*upstream))
            for (const auto &o : *outs) {
                int code = 0;
                if (static_cast<int>(o.logicno) == channel && FiberOutputCode(o, code))
                    return code;
            }
        return channel;
    }
    if (upstream->type == RT_MATRIX) {
        const std::wstring model = ModelText(upstream);
        const int channels = GetBILXChannels(model);
        // For the second form, take a card of 4 channels: outputs 5 to 8 all give card 2, as (6 -
        // 1) / 4 + 1 = 2 shows. The mask keeps the low byte, which takes off the 0xFF00 that
        // WriteBackFiber adds for some models. A model with no channel count is skipped, which
        // also avoids dividing by zero.
        if (channels != 0)
            return IsBILX1000(model.c_str()) ? channel / 256 : ((channel & 255) - 1) / channels + 1;
    }
    return channel;
}

std::vector<SPATH_INPUT_DYNAMIC> WriteBackFiber(std::vector<SPATH_INPUT_DYNAMIC> members, int type,
                                                const std::wstring &device, int channel,
                                                const TVK_RESOURCE *upstream)
{
    // A row without a full connection disconnects all its members. The list was passed by value,
    // so the caller's own ports are unchanged until it takes over the result.
    if (channel == -1 || !type || device.empty()) {
        for (auto &m : members)
            m.headwater.clear();
        return members;
    }
    if (!upstream)
        return members; // the members keep their connections
    std::vector<int> given;
    bool processorFiber = false;
    // Several outputs of a processor can share one code. They are gathered in port order and
    // matched to the members one by one.
    if (upstream->type == RT_PROCESSOR)
        if (const auto *outs = OutputPorts(*upstream))
            for (const auto &o : *outs) {
                int code = 0;
                if (FiberOutputCode(o, code) && code == channel) {
                    processorFiber = true;
                    given.push_back(static_cast<int>(o.logicno));
                }
            }
    // Also reached for a processor none of whose outputs has this code; the channels are then
    // worked out from the model.
    if (!processorFiber) {
        const std::wstring model = ModelText(upstream);
        const int m = GetBILXChannels(model);
        int base = IsNoxa5000(model.c_str()) ? channel - 1
                   : IsBILX1000(model.c_str()) ? channel * 256
                                               : (channel - 1) * m;
        if (!IsDYRK3000(model.c_str()) && !IsSameTextNoCase(model, MORAVIK_NOXA3300BILX_MODEL))
            base += 0xFF00;
        // Members get consecutive channels from base + 1. Card 2 with 4 channels has the base (2 -
        // 1) * 4 = 4, so four members get 5 to 8, or 0xFF05 to 0xFF08 where the offset is added.
        for (std::size_t k = 1; k <= members.size(); ++k)
            given.push_back(base + static_cast<int>(k));
    }
    for (std::size_t k = 0; k < members.size(); ++k) {
        // Old connections go first, so a member ends up with one at most. If two outputs were
        // found for four members, the last two are left unconnected.
        members[k].headwater.clear();
        if (k < given.size())
            members[k].headwater.push_back(SPATH_HEADWATER{device, type, given[k]});
    }
    return members;
}

} // namespace wallmgr::spath
