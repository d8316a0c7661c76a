// The catalogue answers of lower platforms into master resources: the wake
// operation that the SIP server object's worker runs (installed through
// SIP_GB28181::SetCatalogHandler). Each camera item (a 20-character code with
// a type code 111 to 199) becomes a signal "GB28181.RT_SIGNAL.<sub>.<id>",
// every other item a group "GB28181.RT_GROUP.<sub>.<id>", filed under its
// parent group; one wake gives one list of typed lists, groups first.
//
// Runs on the worker thread of one SIP server object; the signal-type cache
// belongs to that object, the channel counter is process-wide and atomic.
#pragma once

#include "GBPS_CatalogReader.h"
#include "GBPS_SIP_GB28181.h"

#include <QSV_ResourceRecords/ResourceBase.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace gbsrv {

using ResourceLists = std::list<TYPED_RESOURCE_LIST_WITH_GROUP>;
using ParentMap = std::map<std::wstring, std::list<TVK_RESOURCE_PTR>>;

// A taken queue's answers as read (identifier order, then arrival order),
// each with its sub-platform; an answer that does not read is left out. A
// publication in parts converts from it, so each body is read once, not
// once a part.
struct ReadAnswer {
    std::wstring subPlatformId;
    std::shared_ptr<gbps::MSG_GB28181_CHANNELINFO> info;
};
using ReadAnswers = std::vector<ReadAnswer>;
ReadAnswers ReadAnswersOf(const gbps::SIP_GB28181::CatalogQueue &queue);

struct CatalogConverter {
    // Model name to its signal_type text (from the model's defaults).
    std::map<std::wstring, std::wstring> signalTypeCache;
    // Within one wake: the defaults of models that hold no signal_type (the
    // file is read once a wake rather than once an item; a later wake reads
    // it again).
    std::map<std::wstring, std::map<std::wstring, std::wstring>> wakeDefaults;
    // The master keeps one name per kind under one group, and the signal
    // root is shared by every sub-platform: the names given so far, by kind
    // (camera or group), parent and name, to the item (sub-platform and
    // DeviceID) that holds it; and each item's entry. At most one entry per
    // item that was converted.
    struct NameKey {
        bool camera = false;
        std::wstring parent, name;
        auto operator<=>(const NameKey &) const = default;
    };
    std::map<NameKey, std::wstring> nameHolders;
    std::map<std::wstring, NameKey> nameOfItem;

    // The name an item gets under `parent`: its Name (its DeviceID when it
    // has none), unless another item of the same kind holds that name there
    // already, then "Name (DeviceID)". The first holder keeps the plain name
    // until it is converted with another name or parent.
    std::wstring NameFor(const std::wstring &subPlatformId, bool camera, const std::wstring &parent,
                         const gbps::GB28181_CHANNEL_ITEM &item);

    // What the master files under a group: signals (the camera kind) and
    // groups, with their names.
    struct MasterMember {
        bool camera = false;
        std::wstring oid, name;
    };
    // Fills the members the master files under a group; false when it
    // cannot answer now.
    using MasterNames = std::function<bool(const std::wstring &group, std::vector<MasterMember> &members)>;
    // The groups whose names at the master have been read.
    std::set<std::wstring> seededParents;
    // Before the first conversion of items under each of `parents`: the
    // names the master already files there count as held, by the item they
    // belong to (a camera of a catalogue, by its signal's id) or by a holder
    // outside every catalogue. The table above starts empty with the
    // service, while the master keeps what was published before: without
    // this a camera converted first after a restart took a name another
    // camera holds at the master, and the master refused its update. A group
    // whose names cannot be read now is read at its next conversion.
    void SeedNamesFromMaster(const std::map<std::wstring, std::size_t> &parents, const MasterNames &names);

    // Which items a conversion makes: groups and cameras, or one kind (a
    // catalogue published in parts sends all its groups first, since a
    // camera may be listed before its directory).
    enum class Part { All, Groups, Cameras };

    // The whole taken queue: every answer of every sub-platform (identifier
    // order, then arrival order) into one list of typed lists.
    // `parents`, when given: only the items filed under one of them.
    ResourceLists Convert(gbps::SIP_GB28181 &sip, const gbps::SIP_GB28181::CatalogQueue &queue,
                          Part part = Part::All, const std::set<std::wstring> *parents = nullptr);
    // The items of the queue (the `part` of them) by the group they are filed
    // under, counted only: no resource is made.
    std::map<std::wstring, std::size_t> CountByParent(gbps::SIP_GB28181 &sip,
                                                      const gbps::SIP_GB28181::CatalogQueue &queue, Part part);
    // The same two from answers already read (the first `count` of them
    // from `first` on; all by default).
    ResourceLists Convert(gbps::SIP_GB28181 &sip, const ReadAnswers &answers, Part part = Part::All,
                          const std::set<std::wstring> *parents = nullptr, std::size_t first = 0,
                          std::size_t count = static_cast<std::size_t>(-1));
    std::map<std::wstring, std::size_t> CountByParent(gbps::SIP_GB28181 &sip, const ReadAnswers &answers, Part part);
    // One read answer into the two maps (or, with parentCounts, only counted).
    void ChannelsToResources(gbps::SIP_GB28181 &sip, const gbps::MSG_GB28181_CHANNELINFO &info,
                             const std::wstring &subPlatformId, ParentMap &groups, ParentMap &signals,
                             Part part = Part::All, const std::set<std::wstring> *parents = nullptr,
                             std::map<std::wstring, std::size_t> *parentCounts = nullptr);
};

// The master's signal of a camera of a sub-platform.
std::wstring CameraSignalId(const std::wstring &subPlatformId, const std::wstring &deviceId);

// A usable identifier piece: 1 to 32 letters or digits (it becomes a piece of
// a resource identifier that is cut at '.').
bool UsableIdPiece(const std::wstring &piece);
// The process-wide channel counter (tests set it).
void SetChannelCounter(int value);

} // namespace gbsrv
