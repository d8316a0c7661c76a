// The LED wall interface: the process-wide binding of the LED sending-box
// library (a module handle and a table of its 79 function entries, zeroed at
// construction), the per-wall LED configuration cache, the LED wall data
// documents that two options carry, and the per-user wall partition texts.
//
// The wall registry's start binds the library when "QSV_SendingBoxSDK.so"
// lies beside the executable (Bind: checked loader, entries filled by name,
// SDKInitialize); its stop calls SDKUninitialize and frees it (Unbind).
// Unbound, every call through the table answers {0x1018, 0x10001} ("not
// bound"); a bound library whose entry is empty answers {0xC, 0xA0001}. The
// cache and the partition texts work without the library.
//
// Threads: entries are called from command, wall and plan threads without
// a lock of this object. The library and its table are one immutable
// binding published through an atomic shared pointer: each call takes its
// own reference for the length of the call, so Unbind (which only drops the
// object's reference) never frees a library a call is still inside. The
// service binds before the dispatcher serves and unbinds after it stopped.
// The configuration cache has its own lock.
#pragma once

#include "least_manager.h"

#include <QSV_LedInterface/SendingBoxApi.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <pugixml.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct OpStatTree;
namespace plexa::os {
class SharedLibrary;
}
namespace svc {
using SCP_SEARCHDEVICE_RESULT = ::LED_SEARCH_DEVICE;
}

namespace qsv {

// The records that cross the boundary live in the interface header; the
// master keeps its own names for them.
using LED_CELL_MODEL = ::LED_TYPE_INFO;
using LED_PORT_SWITCH = ::LED_PORT_SWITCH;
using LED_SENDER_ID = ::LED_SENDER_ID;
using LED_SENDER_CONFIG = ::LED_SENDER_CONFIG;
using LED_WALL_CONFIG = ::LED_WALL_CONFIG;

// ---- LED wall data documents --------------------------------------------------------
// The "data" element of a "CreateWall" value; the card list is replaced.
void ReadLedWall(const pugi::xml_node &data, LED_WALL_DESC &out);
// The "data" element of a "SetWallConfiguration" value: one entry per item.
void ReadLedSenderConfigList(const pugi::xml_node &data, std::vector<LED_SENDER_CONFIG> &out);

// ---- the binding --------------------------------------------------------------------
class CTAMSISDKDll {
public:
    static constexpr std::size_t kTableEntries = 79;
    // The table entries the master calls.
    enum Entry : std::size_t {
        kSDKUninitialize = 1,
        kSearchDevice = 2,
        kConnectDevice = 3,
        kEnumLEDTypeList = 68,
        kSetDeviceOption = 69,
        kGetDeviceOption = 70,
        kSaveLEDConfiguration = 71,
        kSetWallOption = 74,
        kEnumLedComList = 78,
    };

    static CTAMSISDKDll &GetInstance();
    CTAMSISDKDll();
    ~CTAMSISDKDll();
    CTAMSISDKDll(const CTAMSISDKDll &) = delete;
    CTAMSISDKDll &operator=(const CTAMSISDKDll &) = delete;

    // The file name the wall registry looks for beside the executable.
    static constexpr const char *kLibraryFile = "QSV_SendingBoxSDK.so";

    // Loads `file` through the checked loader (SDKInitialize required),
    // fills the table by export name and starts the library. A missing file,
    // a refused library or a start that does not answer 0 leaves nothing
    // bound and writes one log line. True when bound.
    bool Bind(const std::filesystem::path &file);
    // Entry 1 (when bound), then the table is emptied and the library freed.
    void Unbind();

    bool IsLoaded() const { return m_binding.load() != nullptr; }
    // {0x1018, 0x10001} unbound, {0xC, 0xA0001} entry empty, else 0.
    TVKRESULT CheckEntry(Entry entry) const;
    // Entries that hold a function (0 while nothing is bound).
    std::size_t BoundEntries() const;

    // 0x6003: the boxes found (entry 2).
    TVKRESULT SearchDevice(std::list<svc::SCP_SEARCHDEVICE_RESULT> &found);
    // 0x6004 / 0x6005 (entry 3).
    TVKRESULT ConnectDevice(std::uint32_t number, const std::wstring &text, bool connect);
    // Entry 78: appends the serial ports the library holds (nothing when unbound).
    void EnumLedComList(std::list<std::wstring> &ports);
    // A device option of an LED cabinet or sending box: exactly one option
    // "SetWallConfiguration" takes the configuration path, anything else
    // goes to entry 69 with 0x1012 for an RT_SENDBOX record, 0x1007 otherwise.
    TVKRESULT SetDeviceOption(const std::wstring &wallId, const BASE_CUBE_RESOURCE *device,
                              const std::list<DEVICE_OPTION_VALUE> &options, std::list<::OpStatTree> &results);
    // Entry 70 with the record's own type; {1, 0} without a record.
    TVKRESULT GetDeviceOption(const std::wstring &wallId, const BASE_CUBE_RESOURCE *device,
                              const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_RESULT> &answers,
                              std::list<::OpStatTree> &results);
    // The LED models (entry 68).
    TVKRESULT EnumLedModels(std::list<LED_CELL_MODEL> &models);
    // A "SetWallConfiguration" option: the parsed sender list is cached for
    // the wall (even unbound), then saved through entry 71. {0, 0xA0001}
    // without such an option.
    TVKRESULT SetWallConfiguration(const std::wstring &wallId, const std::list<DEVICE_OPTION_VALUE> &options);
    bool CachedConfiguration(const std::wstring &wallId, LED_WALL_CONFIG &out) const;
    // 0x6006 (entry 74); a "CreateWall" or "DeleteWall" that succeeded is
    // told to the clients (LED_MSG_CREATEWALL, LED_MSG_DELETEWALL).
    TVKRESULT SetWallOption(const std::list<DEVICE_OPTION_VALUE> &options, std::list<::OpStatTree> &details);

    // ---- wall partitions (texts kept as custom data per user and wall) ----
    // The storage key of a user's partition text of a wall. The user id is
    // length-prefixed, so no two (user, wall) pairs share a key.
    static std::wstring PartitionKey(const std::wstring &userId, const std::wstring &wallId);
    // Options "SetPartition" (store the value) and "DelPartition" (delete),
    // in order, when the first is one of them; one result per option.
    // {0|1|2, 0xA0001}: all, some or none succeeded; {0, 0xA0001} for
    // another first key (nothing run).
    TVKRESULT SetPartition(const std::wstring &userId, const std::wstring &wallId,
                           const std::list<DEVICE_OPTION_VALUE> &options, std::list<::OpStatTree> &results);
    // "GetPartition" first: the stored text (empty when none) as one option
    // {"GetPartition", text}; the read's result. {0, 0xA0001} otherwise.
    TVKRESULT GetPartition(const std::wstring &userId, const std::wstring &wallId,
                           const std::list<DEVICE_OPTION_VALUE> &options, std::list<DEVICE_OPTION_VALUE> &out);

private:
    // The loaded library and its table; never changed once published.
    struct Binding {
        std::unique_ptr<plexa::os::SharedLibrary> library;
        std::array<void *, kTableEntries> table{};
        ~Binding();
    };
    // {0x1018, 0x10001} without a binding, {0xC, 0xA0001} for an empty entry.
    static bool Usable(const Binding *binding, Entry entry, TVKRESULT &why);
    // One call through the entry, the binding held for its length.
    template <class Fn, class... Args> TVKRESULT Call(Entry entry, Args &&...args) const
    {
        const std::shared_ptr<const Binding> binding = m_binding.load();
        TVKRESULT why = 0;
        if (!Usable(binding.get(), entry, why))
            return why;
        return reinterpret_cast<Fn>(binding->table[entry])(std::forward<Args>(args)...);
    }

    std::atomic<std::shared_ptr<const Binding>> m_binding; // empty: nothing bound
    mutable std::mutex m_cacheLock;
    std::map<std::wstring, LED_WALL_CONFIG> m_cache;
};

} // namespace qsv
