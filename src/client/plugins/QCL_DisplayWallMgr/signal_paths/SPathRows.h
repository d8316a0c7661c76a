// The row model of the signal-path pages: the texts of channel numbers and
// formats, which upstream devices and output channels may feed an input, the
// row records with their saved state, and the test whether a device's input
// ports really differ from the stored ones.
//
// Everything here is widget-free and reads only the records it is given (and,
// for CChannelModel::DeviceChanged, nothing else), so any thread may call it
// on records it owns.
#pragma once

#include "core/PortKinds.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace wallmgr::spath {

// The port-kind rules (kinds, KindFits, OutputPorts, CanFeed) are the wall
// manager core's, shared with the resource selection list.
using enum wallmgr::OutKind;
using wallmgr::CanFeed;
using wallmgr::KindFits;
using wallmgr::OutputPorts;

// Natural order ("input 2" before "input 10"), as the lists show names.
struct NaturalLess {
    bool operator()(const std::wstring &a, const std::wstring &b) const;
};
using ChannelLabels = std::map<std::wstring, int, NaturalLess>;

// ---- Texts ---------------------------------------------------------------
// Whether `part` occurs in `text`, case aside.
bool ContainsNoCase(const std::wstring &text, const std::wstring &part);
// The text of an upstream channel code on device d (null: plain "%.2d").
std::wstring FormatChannelNumber(const TVK_RESOURCE *d, int code, bool encoder);
// The names of the kinds in ascending order, joined by "/".
std::wstring FormatChannelFormats(const std::set<int32_t> &formats);
// The first column of a row: the channel ("%.2d", or slot and channel of a
// DSP code unless plain), "[n]" of an output count above 1 when counts are
// shown, "(desc)" of a description.
std::wstring RowChannelText(std::uint32_t channel, int outputCount, const std::wstring &desc, bool plain,
                            bool showCounts);

// ---- Who may feed whom ---------------------------------------------------------
void FilterFeeders(const std::set<int32_t> &formats, const std::wstring &desc,
                   std::list<std::shared_ptr<TVK_RESOURCE>> &devices);
// The output channels of a matrix, cube or processor that fit the row, by
// label; a label already present keeps its first code.
void ListUpstreamOutputs(const TVK_RESOURCE &device, const std::set<int32_t> &formats, const std::wstring &desc,
                         ChannelLabels &out);
// The input ports of a matrix, multi-port device, cube or processor.
std::vector<SPATH_INPUT_DYNAMIC> *InputPorts(TVK_RESOURCE &device);

// ---- Fiber inputs ----------------------------------------------------------------
// Fiber inputs (kind EP with a "Fiber" or "single" description such as
// "Fiber,3,1") are shown as one row per encoded channel (slot << 8 | port)
// and written back member by member.
bool IsFiberDescription(const std::wstring &desc);
// The encoded channel of a fiber input; false for any other input.
bool FiberChannel(const SPATH_INPUT_DYNAMIC &port, int &encoded);
// The connection channel a fiber row shows for its upstream: a processor's
// output re-encoded from its description, a fiber matrix's output mapped
// to its card; unchanged otherwise (and for an upstream not found).
int FiberRowChannel(const TVK_RESOURCE *upstream, int channel);
// The member ports of a fiber row written back with the row's connection
// (type, device, channel; upstream null when not found).
std::vector<SPATH_INPUT_DYNAMIC> WriteBackFiber(std::vector<SPATH_INPUT_DYNAMIC> members, int type,
                                                const std::wstring &device, int channel,
                                                const TVK_RESOURCE *upstream);

// ---- Changed devices -------------------------------------------------------------
// Same length, and pairwise equal after sorting by channel number, each
// port's connections compared as a set (by id, type and channel).
bool SamePorts(const std::vector<SPATH_INPUT_DYNAMIC> &a, const std::vector<SPATH_INPUT_DYNAMIC> &b);

// ---- Rows ------------------------------------------------------------------------
struct CHANNEL_DATA_BASE {
    CHANNEL_DATA_BASE(std::uint32_t ch, int outputs) : outputCount(outputs), channel(ch) {}
    std::wstring description;
    int connChannel = -1;
    std::wstring connDevice;
    int connType = 0;
    std::set<int32_t> formats;
    int outputCount = 1;
    std::uint32_t channel = 0;
};

struct CHANNEL_DATA : CHANNEL_DATA_BASE {
    using CHANNEL_DATA_BASE::CHANNEL_DATA_BASE;
    int split = 0;
    bool built = false;
    int savedChannel = -1;
    std::wstring savedDevice;
    int savedType = 0;
    std::set<int32_t> savedFormats;
    // The saved state becomes the current one (after a load or a save).
    void Baseline();
    bool Changed() const { return connChannel != savedChannel || connDevice != savedDevice; }
};

// The rows of every device a page showed, by channel; a device may also be
// marked changed by the page (a change the rows do not show).
class CChannelModel {
public:
    // Reuses the channel's first row (taking the output count) unless
    // alwaysNew; the record stays owned by the model.
    CHANNEL_DATA *AddRow(const std::wstring &device, std::uint32_t channel, int outputCount, bool alwaysNew);
    // With a row: removes it only when its channel keeps another one. Without:
    // removes every row of the channel (true when there was one).
    bool RemoveRow(const std::wstring &device, std::uint32_t channel, const CHANNEL_DATA *row);
    std::vector<CHANNEL_DATA *> Rows(const std::wstring &device, std::uint32_t channel);
    void MarkChanged(const std::wstring &device, bool changed = true) { m_marked[device] = changed; }
    bool DeviceChanged(const std::wstring &device) const;
    bool AnyChange() const;
    // Saved state := current state for every row of the device.
    void Baseline(const std::wstring &device);
    void ForgetDevice(const std::wstring &device) { m_fiber.erase(device); }
    // Registers a fiber input under its encoded channel; true for the first.
    bool RegisterFiber(const std::wstring &device, int encoded, const SPATH_INPUT_DYNAMIC &port);
    // The member ports of an encoded fiber channel, by channel number.
    std::vector<SPATH_INPUT_DYNAMIC> FiberMembers(const std::wstring &device, int encoded) const;

private:
    std::map<std::wstring, std::multimap<std::uint32_t, std::unique_ptr<CHANNEL_DATA>>> m_rows;
    std::map<std::wstring, bool> m_marked;
    std::map<std::wstring, std::map<int, std::map<std::uint32_t, SPATH_INPUT_DYNAMIC>>> m_fiber;
};

// Carrying one change over the selected rows. The visited rows are the
// selected ones after the edited row, wrapping round, ending before it.
// column 2 (connect type): the type, device and channel cleared; 3 (device):
// a signal gives the next signals of the group (or of the whole store) that
// fit the edited row, a device is repeated; 4 (channel, not for signals):
// the rows wired to the same device count the channels on. Rows of another
// type (or for channels, another device) are passed over; when candidates
// run out the visiting stops. Only records and cells change.
struct AutoConfigSource {
    std::function<std::shared_ptr<TVK_RESOURCE>(int type, const std::wstring &id)> findDevice;
    // The resources of the type in the group (all of the type when empty).
    std::function<std::list<std::shared_ptr<TVK_RESOURCE>>(const std::wstring &group, int type)> enumResources;
    std::function<std::wstring(int type)> typeName;
    std::function<void(int row, int column, const std::wstring &text)> setCell;
};
void AutoConfig(const std::vector<CHANNEL_DATA *> &rows, int editedRow, int column, const std::set<int> &selected,
                const std::wstring &group, const AutoConfigSource &src);

} // namespace wallmgr::spath
