// The exports of QSV_SendingBoxSDK: each binds one entry of the frame, the
// wall registry, the LED manager or the card operations (SdkCardApi.h),
// catches everything and answers a result code (module 0xA0001). The forms
// are those of QSV_LedInterface/SendingBoxApi.h and CardApi.h; each is
// checked against its form at compile time.
#include "core/LedDeviceDispatch.h"
#include "core/LedManager.h"
#include "core/LedProtocol.h"
#include "core/SdkEnv.h"
#include "core/SdkFrame.h"
#include "core/SdkCardApi.h"
#include "core/WallRegistry.h"

#include <QSV_LedInterface/CardApi.h>

#include <QSV_LedInterface/SendingBoxApi.h>
#include <platform/export.h>

using namespace ledsdk;

namespace {
// An export's body: any exception becomes a failure of the call. It is one
// request of the host: a box silent during it is not waited for again.
template <class Fn> TVKRESULT Guarded(const char *name, Fn &&fn)
{
    // Declared before the try, so the scope spans the whole call, the logging of a failure
    // included, and ends as Guarded returns. An export that asks many cards in one body therefore
    // stays a single request.
    const SilenceScope request;
    try {
        // The body's own code goes back unchanged, so an export may answer more than 0 and 1;
        // ConnectMfCard answers 5, for example.
        return fn();
    } catch (const std::exception &e) {
        // The export's name is put in front because the result code alone does not tell which call
        // failed. Each char is widened on its own, without decoding.
        const std::string text = std::string(name) + " failed: " + e.what();
        DebugLine(std::wstring(text.begin(), text.end()));
    } catch (...) {
        // Reached by a thrown object that is not a std::exception, which has no text to log.
        // Without this branch it would leave through the exported function into the host.
        const std::string text = std::string(name) + " failed";
        DebugLine(std::wstring(text.begin(), text.end()));
    }
    // Both catch branches end here. What the body had written to the caller's output arguments
    // before it threw stays there, so after a failure they may be partly filled.
    return Result(1);
}
} // namespace

// The state lies in the object that SdkFrame::Get() gives, not in the export, so the frame alone
// decides what a repeated or early call does.
PLEXA_EXTERN_C TVKRESULT SDKInitialize()
{
    return Guarded("SDKInitialize", [] { return SdkFrame::Get().Initialize(); });
}

PLEXA_EXTERN_C TVKRESULT SDKUninitialize()
{
    return Guarded("SDKUninitialize", [] { return SdkFrame::Get().Uninitialize(); });
}

// The two callbacks are captured by reference, which is fine because Guarded runs the lambda
// before this function returns. The same holds for every capturing lambda handed to Guarded here.
PLEXA_EXTERN_C TVKRESULT SetCallBackFunc(DiscoveryCallback discovery, SecondCallback second)
{
    return Guarded("SetCallBackFunc", [&] { return SdkFrame::Get().SetCallBackFunc(discovery, second); });
}

PLEXA_EXTERN_C TVKRESULT EnumLEDTypeList(std::list<LED_TYPE_INFO> *types)
{
    return Guarded("EnumLEDTypeList", [&] {
        // The frame's method takes a reference, so a null pointer has to be turned away before it
        // is dereferenced.
        if (!types)
            return Result(1);
        return SdkFrame::Get().EnumLEDTypeList(*types);
    });
}

PLEXA_EXTERN_C void EnumLedComList(std::list<std::wstring> &ports)
{
    // The export returns nothing, so Guarded's result is dropped: after an exception the caller
    // sees only what the list held by then, and the debug line tells the rest. The Result(0) is
    // there because Guarded needs a code from its body.
    Guarded("EnumLedComList", [&] {
        SdkFrame::Get().EnumLedComList(ports);
        return Result(0);
    });
}

PLEXA_EXTERN_C TVKRESULT SearchDevice(std::list<LED_DEVICE_INFO> *found)
{
    return Guarded("SearchDevice", [&] {
        // A null list is allowed here, unlike in EnumLEDTypeList: the search still runs, and what
        // it finds goes into this local list and is dropped with it.
        std::list<LED_DEVICE_INFO> none;
        return SdkFrame::Get().SearchDevice(found ? *found : none);
    });
}

PLEXA_EXTERN_C TVKRESULT ConnectDevice(std::uint32_t kind, const std::wstring &address, int flag)
{
    return Guarded("ConnectDevice", [&] { return SdkFrame::Get().ConnectDevice(kind, address, flag); });
}

PLEXA_EXTERN_C TVKRESULT ConnectMfCard(const std::wstring &address)
{
    // A reconnect that answers false gives 5, not the 1 of the other exports that turn a bool into
    // a code. From this entry, 1 therefore means that an exception was caught.
    return Guarded("ConnectMfCard",
                   [&] { return CLEDProtocol::GetInstance().ReconnectMfCard(address) ? Result(0) : Result(5); });
}

PLEXA_EXTERN_C TVKRESULT SearchDevUnion(std::list<SENDER_INFO> &senders)
{
    // The manager already answers a result code, which passes through as it is. GetDevUnion and
    // SetDevUnion call the protocol instead, whose bool they turn into 0 or 1.
    return Guarded("SearchDevUnion", [&] { return CLEDManager::GetInstance().SearchDevUnion(senders); });
}

PLEXA_EXTERN_C TVKRESULT GetDevUnion(std::list<SENDER_INFO> &senders)
{
    return Guarded("GetDevUnion",
                   [&] { return CLEDProtocol::GetInstance().GetSenderUnion(L"", senders) ? Result(0) : Result(1); });
}

PLEXA_EXTERN_C TVKRESULT SetDevUnion(const std::list<SENDER_INFO> &senders, std::uint32_t &status)
{
    // A false answer always becomes 1, so any finer reason can reach the caller only through
    // status.
    return Guarded("SetDevUnion",
                   [&] { return CLEDProtocol::GetInstance().SetDevUnion(senders, status) ? Result(0) : Result(1); });
}

PLEXA_EXTERN_C TVKRESULT SetWallOption(const std::list<DEVICE_OPTION_VALUE> &operations,
                                       std::map<std::wstring, std::uint32_t> &results, std::list<OpStatTree> &log)
{
    return Guarded("SetWallOption", [&] { return WallRegistry::Get().SetWallOption(operations, results, log); });
}

// ---------------------------------------------------------------- ZAD box connections of LED devices

PLEXA_EXTERN_C TVKRESULT AddLEDDeviceOption(const TVK_RESOURCE_LIST &devices)
{
    // Adding and modifying run the same UpdateZadConnections. This entry ignores its bool and
    // answers 0 unless something throws, while ModifyLEDDeviceOption turns a false into 1.
    return Guarded("AddLEDDeviceOption", [&] {
        CLEDManager::GetInstance().UpdateZadConnections(devices);
        return Result(0);
    });
}
// The name of a C export carries no parameter types, so the loader cannot notice that a host calls
// it through a pointer of another form. This comparison stops the build instead, for a changed
// parameter, reference, const or return type alike.
static_assert(std::is_same_v<decltype(&AddLEDDeviceOption), AddLEDDeviceOptionFn>);

PLEXA_EXTERN_C TVKRESULT ModifyLEDDeviceOption(const TVK_RESOURCE_LIST &devices)
{
    return Guarded("ModifyLEDDeviceOption",
                   [&] { return Result(CLEDManager::GetInstance().UpdateZadConnections(devices) ? 0 : 1); });
}
static_assert(std::is_same_v<decltype(&ModifyLEDDeviceOption), ModifyLEDDeviceOptionFn>);

PLEXA_EXTERN_C TVKRESULT DelLEDDeviceOption(const TVK_RESOURCE_LIST &devices)
{
    // One code stands for the whole list: when it is 1, the caller is not told which device's
    // connection was the cause.
    return Guarded("DelLEDDeviceOption",
                   [&] { return Result(CLEDManager::GetInstance().RemoveZadConnections(devices) ? 0 : 1); });
}
static_assert(std::is_same_v<decltype(&DelLEDDeviceOption), DelLEDDeviceOptionFn>);

// ---------------------------------------------------------------- device options of every LED family

PLEXA_EXTERN_C TVKRESULT GetDeviceOption(const std::wstring &wallId, std::int32_t resourceType,
                                         const BASE_CUBE_RESOURCE *device, const std::list<std::wstring> &keys,
                                         std::list<DEVICE_OPTION_RESULT> &answers, std::list<OpStatTree> &results)
{
    // Nothing is chosen or checked here: resourceType and the device pointer go on as they came. A
    // new kind of device is therefore a change in DispatchGetDeviceOption and its setting
    // counterpart, not in these two exports.
    return Guarded("GetDeviceOption",
                   [&] { return DispatchGetDeviceOption(wallId, resourceType, device, keys, answers, results); });
}
static_assert(std::is_same_v<decltype(&GetDeviceOption), GetDeviceOptionFn>);

PLEXA_EXTERN_C TVKRESULT SetDeviceOption(const std::wstring &wallId, std::int32_t resourceType,
                                         const BASE_CUBE_RESOURCE *device, const std::list<DEVICE_OPTION_VALUE> &options,
                                         std::list<OpStatTree> &results)
{
    // The arguments are those of the getter with the keys and answers replaced by one const list
    // of values, so per-option outcomes can come back only through results.
    return Guarded("SetDeviceOption",
                   [&] { return DispatchSetDeviceOption(wallId, resourceType, device, options, results); });
}
static_assert(std::is_same_v<decltype(&SetDeviceOption), SetDeviceOptionFn>);

PLEXA_EXTERN_C TVKRESULT SaveLEDConfiguration(const std::map<std::wstring, LED_WALL_CONFIG> &configurations)
{
    // The store's own code is returned unchanged, not reduced to 0 or 1 as in LEDWallPowerControl
    // below.
    return Guarded("SaveLEDConfiguration", [&] { return SerialConfigStore::Get().Save(configurations); });
}
static_assert(std::is_same_v<decltype(&SaveLEDConfiguration), SaveLEDConfigurationFn>);

PLEXA_EXTERN_C TVKRESULT LEDWallPowerControl(const std::list<LED_POWER_TARGET> &targets, std::uint16_t value)
{
    // The same value goes with the whole list of targets and one bool comes back, so a 1 does not
    // say which targets failed.
    return Guarded("LEDWallPowerControl",
                   [&] { return Result(CLEDManager::GetInstance().PowerSerialTargets(targets, value) ? 0 : 1); });
}
static_assert(std::is_same_v<decltype(&LEDWallPowerControl), LEDWallPowerControlFn>);

// ---------------------------------------------------------------- LED device options through a wall

PLEXA_EXTERN_C TVKRESULT GetLEDDeviceOption(const LED_DEVICE_KEY &key, std::uint32_t commChannel,
                                            const std::wstring &address, std::uint32_t kind,
                                            const std::list<DEVICE_OPTION_VALUE> &items,
                                            std::list<DEVICE_OPTION_VALUE> &params, std::list<OpStatTree> &results,
                                            const std::wstring &wallName)
{
    // The api:: is needed: the export has the same name and parameters, so a plain call would find
    // the export itself and recurse without end. The same goes for SetLEDDeviceOption and
    // GetRecvcardOption.
    return Guarded("GetLEDDeviceOption",
                   [&] { return api::GetLEDDeviceOption(key, commChannel, address, kind, items, params, results, wallName); });
}

PLEXA_EXTERN_C TVKRESULT SetLEDDeviceOption(const std::wstring &wallName, const LED_DEVICE_KEY &key,
                                            std::uint32_t commChannel, const std::wstring &address, std::uint32_t kind,
                                            const std::list<DEVICE_OPTION_VALUE> &items, std::list<OpStatTree> &results)
{
    // The wall name comes first here but last in GetLEDDeviceOption. The address is a wide string
    // too, so take care with the order when copying a call from one to the other.
    return Guarded("SetLEDDeviceOption",
                   [&] { return api::SetLEDDeviceOption(wallName, key, commChannel, address, kind, items, results); });
}

// ---------------------------------------------------------------- receiving-card options

PLEXA_EXTERN_C TVKRESULT GetRecvcardOption(const RECVCARD_CONN &card, const std::list<DEVICE_OPTION_VALUE> &items,
                                           std::list<DEVICE_OPTION_VALUE> &answers, std::list<OpStatTree> &results)
{
    // The items asked for and the answers are separate lists of the same type; only the first is
    // const, so the caller's request is not changed.
    return Guarded("GetRecvcardOption", [&] { return api::GetRecvcardOption(card, items, answers, results); });
}

PLEXA_EXTERN_C TVKRESULT GetMultiRecvcardOption(const std::list<RECVCARD_TARGET> &cards,
                                                const std::list<DEVICE_OPTION_VALUE> &items,
                                                std::list<RECVCARD_OPTIONS> &answers)
{
    // There is no list of failures in this form, so apart from the one code a caller can judge the
    // cards only by what is in answers.
    return Guarded("GetMultiRecvcardOption",
                   [&] { return CLEDManager::GetInstance().GetMultiRecvcardOption(cards, items, answers); });
}

PLEXA_EXTERN_C TVKRESULT SetRecvcardOption(const std::list<RECVCARD_TARGET> &cards,
                                           const std::list<RECVCARD_OPTIONS> &entries, std::list<OpStatTree> &results)
{
    // Cards and entries are two separate lists, and nothing is compared here, neither their
    // lengths nor their order. How they are matched is the manager's matter.
    return Guarded("SetRecvcardOption",
                   [&] { return CLEDManager::GetInstance().SetRecvcardOption(cards, entries, results); });
}

// ---------------------------------------------------------------- one target

// Each one-target export forwards its arguments to the protocol method of its name.
#define LED_ONE_TARGET(name, form, params, args)                                                                     \
    PLEXA_EXTERN_C TVKRESULT name params                                                                              \
    {                                                                                                                 \
        return Guarded(#name, [&] { return api::OneTarget args; });                                                   \
    }                                                                                                                 \
    static_assert(std::is_same_v<decltype(&name), form>, #name " keeps its form");

// Parameters and arguments are given in their own parentheses, so their commas do not split the
// macro's arguments. This one becomes a function whose body is Guarded("GetRecvcardInfo", ...)
// around api::OneTarget(box, &CLEDProtocol::GetRecvcardInfo, card, out). The method is written by
// hand beside the export's name, and the assertion checks only the export's form: SetGamma and
// SetHWGamma share SetGammaFn, so swapping their methods would still compile. The same goes for
// SetHWRecvCardDots and ShowSavePic with CardTriggerFn. The macro supplies the final semicolon.
LED_ONE_TARGET(GetRecvcardInfo, GetRecvcardInfoFn, (const LED_SENDER_MODE &box, std::uint64_t card, LED_RECVCARD_INFO &out),
               (box, &CLEDProtocol::GetRecvcardInfo, card, out))
LED_ONE_TARGET(SetDataGpConf, SetDataGpConfFn,
               (const LED_SENDER_MODE &box, std::uint64_t card, const std::list<LED_DATAGP> &groups, std::uint32_t *status),
               (box, &CLEDProtocol::SetDataGpConf, card, groups, status))
LED_ONE_TARGET(GetDataGpConf, GetDataGpConfFn, (const LED_SENDER_MODE &box, std::uint64_t card, std::list<LED_DATAGP> &out),
               (box, &CLEDProtocol::GetDataGpConf, card, out))
LED_ONE_TARGET(SetBrightnesspct, SetBrightnesspctFn,
               (const LED_SENDER_MODE &box, std::uint64_t card, std::uint16_t percent, std::uint32_t *status),
               (box, &CLEDProtocol::SetBrightnesspct, card, percent, status))
LED_ONE_TARGET(GetBrightnesspct, GetBrightnesspctFn, (const LED_SENDER_MODE &box, std::uint64_t card, std::uint16_t &percent),
               (box, &CLEDProtocol::GetBrightnesspct, card, percent))
LED_ONE_TARGET(SetScan, SetScanFn,
               (const LED_SENDER_MODE &box, std::uint64_t card, const LED_SCAN_PARAM &scan, std::uint32_t *status),
               (box, &CLEDProtocol::SetScan, card, scan, status))
LED_ONE_TARGET(GetScan, GetScanFn, (const LED_SENDER_MODE &box, std::uint64_t card, LED_SCAN_PARAM &out),
               (box, &CLEDProtocol::GetScan, card, out))
LED_ONE_TARGET(SetColorTemp, SetColorTempFn, (const LED_SENDER_MODE &box, const LED_COLOR_TEMP &temp, std::uint32_t *status),
               (box, &CLEDProtocol::SetColorTemp, temp, status))
LED_ONE_TARGET(GetColorTemp, GetColorTempFn, (const LED_SENDER_MODE &box, std::uint16_t mode, LED_COLOR_TEMP &out),
               (box, &CLEDProtocol::GetColorTemp, mode, out))
LED_ONE_TARGET(SetGamma, SetGammaFn, (const LED_SENDER_MODE &box, const LED_GAMMA &gamma, std::uint32_t *status),
               (box, &CLEDProtocol::SetGamma, gamma, status))
LED_ONE_TARGET(SetHWGamma, SetGammaFn, (const LED_SENDER_MODE &box, const LED_GAMMA &gamma, std::uint32_t *status),
               (box, &CLEDProtocol::SetHWGamma, gamma, status))
LED_ONE_TARGET(GetGamma, GetGammaFn, (const LED_SENDER_MODE &box, std::uint32_t table, LED_GAMMA &out),
               (box, &CLEDProtocol::GetGamma, table, out))
LED_ONE_TARGET(SetRecvCardTestPic, SetRecvCardTestPicFn,
               (const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t picture, std::uint32_t *status),
               (box, &CLEDProtocol::SetRecvCardTestPic, card, picture, status))
LED_ONE_TARGET(GetRecvCardTestPic, GetRecvCardTestPicFn,
               (const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t &picture),
               (box, &CLEDProtocol::GetRecvCardTestPic, card, picture))
LED_ONE_TARGET(AdjustRecvCardDots, AdjustRecvCardDotsFn,
               (const LED_SENDER_MODE &box, const LED_DOT_ADJUST &dots, std::uint32_t *status),
               (box, &CLEDProtocol::AdjustRecvCardDots, dots, status))
LED_ONE_TARGET(SetHWRecvCardDots, CardTriggerFn, (const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t *status),
               (box, &CLEDProtocol::SetHWRecvCardDots, card, status))
LED_ONE_TARGET(SetAdjustDotsEnable, SetAdjustDotsEnableFn,
               (const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t enable, std::uint32_t *status),
               (box, &CLEDProtocol::SetAdjustDotsEnable, card, enable, status))
LED_ONE_TARGET(GetAdjustDotsEnable, GetAdjustDotsEnableFn,
               (const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t &enable),
               (box, &CLEDProtocol::GetAdjustDotsEnable, card, enable))
LED_ONE_TARGET(SetSavePic, SetSavePicFn,
               (const LED_SENDER_MODE &box, std::uint64_t card, std::uint8_t picture, std::uint32_t *status),
               (box, &CLEDProtocol::SetSavePic, card, picture, status))
LED_ONE_TARGET(GetSavePic, GetSavePicFn, (const LED_SENDER_MODE &box, std::uint64_t card, std::uint8_t &picture),
               (box, &CLEDProtocol::GetSavePic, card, picture))
LED_ONE_TARGET(ShowSavePic, CardTriggerFn, (const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t *status),
               (box, &CLEDProtocol::ShowSavePic, card, status))
LED_ONE_TARGET(SetAdjustColor, SetAdjustColorFn,
               (const LED_SENDER_MODE &box, std::uint64_t card, std::uint8_t enable, std::uint32_t *status),
               (box, &CLEDProtocol::SetAdjustColor, card, enable, status))
LED_ONE_TARGET(GetAdjustColor, GetAdjustColorFn, (const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t &enable),
               (box, &CLEDProtocol::GetAdjustColor, card, enable))
LED_ONE_TARGET(SetRecvCardClip, SetRecvCardClipFn,
               (const LED_SENDER_MODE &box, std::uint64_t card, const LED_AREA &clip, std::uint32_t *status),
               (box, &CLEDProtocol::SetRecvCardClip, card, clip, status))
LED_ONE_TARGET(GetRecvCardClip, GetRecvCardClipFn, (const LED_SENDER_MODE &box, std::uint64_t card, LED_AREA &clip),
               (box, &CLEDProtocol::GetRecvCardClip, card, clip))
LED_ONE_TARGET(SetModeBrightness, SetModeBrightnessFn,
               (const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t selector1, std::uint32_t selector2,
                const std::list<LED_BRIGHT_BLOCK> &blocks, std::uint32_t *status),
               (box, &CLEDProtocol::SetModeBrightness, card, selector1, selector2, blocks, status))
LED_ONE_TARGET(GetModeBrightness, GetModeBrightnessFn,
               (const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t selector, std::uint32_t &value,
                std::list<LED_BRIGHT_BLOCK> &blocks),
               (box, &CLEDProtocol::GetModeBrightness, card, selector, value, blocks))
LED_ONE_TARGET(SetDotBrightness, SetDotBrightnessFn,
               (const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t selector1, std::uint32_t selector2,
                const LED_BRIGHT_BLOCK &block, std::uint32_t *status),
               (box, &CLEDProtocol::SetDotBrightness, card, selector1, selector2, block, status))
LED_ONE_TARGET(GetDotBrightness, GetDotBrightnessFn,
               (const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t selector1, std::uint32_t selector2,
                LED_BRIGHT_BLOCK &block),
               (box, &CLEDProtocol::GetDotBrightness, card, selector1, selector2, block))
LED_ONE_TARGET(SetCcdRiver, SetCcdRiverFn,
               (const LED_SENDER_MODE &box, std::uint64_t card, std::uint8_t value, std::uint32_t *status),
               (box, &CLEDProtocol::SetCcdRiver, card, value, status))
LED_ONE_TARGET(GetCcdRiver, GetCcdRiverFn, (const LED_SENDER_MODE &box, std::uint64_t card, std::uint8_t &value),
               (box, &CLEDProtocol::GetCcdRiver, card, value))
#undef LED_ONE_TARGET

PLEXA_EXTERN_C TVKRESULT GetRecvCardAllTestPic(const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t &first,
                                               std::list<std::uint32_t> &types)
{
    // Written out because LED_ONE_TARGET has room for a single call, and this export has a step
    // before it.
    return Guarded("GetRecvCardAllTestPic", [&] {
        // Emptied before the box is asked, so a failed read cannot leave the types of an earlier
        // call in the caller's list. The number in first is not reset, so it means something only
        // after a success.
        types.clear();
        return api::OneTarget(box, &CLEDProtocol::GetRecvCardAllTestPic, card, first, types);
    });
}

// ---------------------------------------------------------------- several targets

namespace {
// The protocol's one-card readers in the retrying readers' form.
template <class T>
using CardRead = std::function<bool(const std::wstring &, const LED_SENDER_MODE &, std::uint64_t, T &)>;
}

PLEXA_EXTERN_C TVKRESULT Multi_GetRecvcardInfo(const LED_SENDER_MODE &box, const std::list<std::uint64_t> &cards,
                                               std::list<RECVCARD_VALUE<LED_RECVCARD_INFO>> &values)
{
    // The value type is named explicitly, and a generic lambda stands in for the protocol's
    // method, because a member function needs its object. This export and the five after it differ
    // only in that type and that method.
    return Guarded("Multi_GetRecvcardInfo", [&] {
        // The arguments are the box's address, the box, the card number and the place for the
        // value. The lambda makes one attempt and hands back the protocol's answer; repeating it
        // is up to RetryingReader.
        return api::RetryingReader<LED_RECVCARD_INFO>(box, cards, values, [](auto &a, auto &s, auto c, auto &v) {
            return CLEDProtocol::GetInstance().GetRecvcardInfo(a, s, c, v);
        });
    });
}

PLEXA_EXTERN_C TVKRESULT Multi_GetBrightnesspct(const LED_SENDER_MODE &box, const std::list<std::uint64_t> &cards,
                                                std::list<RECVCARD_VALUE<std::uint16_t>> &values)
{
    return Guarded("Multi_GetBrightnesspct", [&] {
        // The value is bound by reference as a 16-bit number, the type GetBrightnesspct fills in.
        // A different type in the template argument would no longer bind to the method's
        // parameter.
        return api::RetryingReader<std::uint16_t>(box, cards, values, [](auto &a, auto &s, auto c, auto &v) {
            return CLEDProtocol::GetInstance().GetBrightnesspct(a, s, c, v);
        });
    });
}

PLEXA_EXTERN_C TVKRESULT Multi_GetScan(const LED_SENDER_MODE &box, const std::list<std::uint64_t> &cards,
                                       std::list<RECVCARD_VALUE<LED_SCAN_PARAM>> &values)
{
    return Guarded("Multi_GetScan", [&] {
        // A whole LED_SCAN_PARAM is filled in for each card, the same structure that Multi_SetScan
        // takes, so a value read here has the right type to be written back.
        return api::RetryingReader<LED_SCAN_PARAM>(box, cards, values, [](auto &a, auto &s, auto c, auto &v) {
            return CLEDProtocol::GetInstance().GetScan(a, s, c, v);
        });
    });
}

PLEXA_EXTERN_C TVKRESULT Multi_GetSavePic(const LED_SENDER_MODE &box, const std::list<std::uint64_t> &cards,
                                          std::list<RECVCARD_VALUE<std::uint8_t>> &values)
{
    // This reads the 8-bit picture number of each card and shows nothing; Multi_ShowSavePic is the
    // one that triggers the display.
    return Guarded("Multi_GetSavePic", [&] {
        return api::RetryingReader<std::uint8_t>(box, cards, values, [](auto &a, auto &s, auto c, auto &v) {
            return CLEDProtocol::GetInstance().GetSavePic(a, s, c, v);
        });
    });
}

PLEXA_EXTERN_C TVKRESULT Multi_ShowSavePic(const LED_SENDER_MODE &box, const std::list<std::uint64_t> &cards,
                                           std::list<RECVCARD_VALUE<std::uint32_t>> &values)
{
    return Guarded("Multi_ShowSavePic", [&] {
        return api::RetryingReader<std::uint32_t>(box, cards, values, [](auto &a, auto &s, auto c, auto &v) {
            // This is a command, not a read: the value gathered for a card is the status word of
            // its reply, hence the pointer. Since it runs through the retrying reader, a repeated
            // attempt sends the command again.
            return CLEDProtocol::GetInstance().ShowSavePic(a, s, c, &v);
        });
    });
}

PLEXA_EXTERN_C TVKRESULT Multi_GetAdjustColor(const LED_SENDER_MODE &box, const std::list<std::uint64_t> &cards,
                                              std::list<RECVCARD_VALUE<std::uint32_t>> &values)
{
    return Guarded("Multi_GetAdjustColor", [&] {
        // The value read is 32 bits wide, although Multi_SetAdjustColor takes the setting as 8
        // bits, so a caller that writes back what it read has to narrow it.
        return api::RetryingReader<std::uint32_t>(box, cards, values, [](auto &a, auto &s, auto c, auto &v) {
            return CLEDProtocol::GetInstance().GetAdjustColor(a, s, c, v);
        });
    });
}

PLEXA_EXTERN_C TVKRESULT Multi_GetDataGpConf(const LED_SENDER_MODE &box, const std::list<std::uint64_t> &cards,
                                             std::list<RECVCARD_VALUE<std::list<LED_DATAGP>>> &values)
{
    // This reader has its own loop instead of RetryingReader: the address is looked up once, and
    // then each card is one step that adds to the same values and the same flag.
    return Guarded("Multi_GetDataGpConf", [&] {
        const std::wstring address = api::BoxAddress(box);
        // Without an address there is no box to ask, so the call ends before the first card and
        // leaves values as it was.
        if (address.empty())
            return Result(1);
        // One flag is shared by all the steps and is not reset between cards, so a card that fails
        // later does not undo an earlier success.
        bool any = false;
        for (std::uint64_t card : cards)
            CLEDProtocol::GetInstance().MultiGetDataGpConfStep(address, box, card, values, any);
        // Success means that at least one step set the flag, not that all did: with three cards of
        // which one answers, the result is still 0, and the caller has to look in values for the
        // cards that are there. An empty card list leaves the flag false and answers 1.
        return Result(any ? 0 : 1);
    });
}

PLEXA_EXTERN_C TVKRESULT Multi_GetRecvcardTestPic(const LED_SENDER_MODE &box, const std::list<RECVCARD_TARGET> &cards,
                                                  std::list<RECVCARD_VALUE<std::uint32_t>> &values,
                                                  std::list<OpStatTree> &failures)
{
    return Guarded("Multi_GetRecvcardTestPic", [&] {
        // The pack passes on whatever arguments PerCardReader supplies, by reference, so the
        // manager can write into them. The lambda returns nothing, so a card's failure has to show
        // in the lists and not in a return value.
        return api::PerCardReader(box, cards, values, failures, [](auto &...a) { CLEDManager::GetInstance().GetCardTestPic(a...); });
    });
}

PLEXA_EXTERN_C TVKRESULT Multi_GetRecvcardAllTestPic(const LED_SENDER_MODE &box,
                                                     const std::list<RECVCARD_TARGET> &cards,
                                                     std::list<RECVCARD_VALUE<std::list<std::uint32_t>>> &values,
                                                     std::list<OpStatTree> &failures)
{
    return Guarded("Multi_GetRecvcardAllTestPic", [&] {
        // Each card's value is itself a list of numbers here. The value type is not spelled out as
        // it is for RetryingReader, because it follows from the type of values.
        return api::PerCardReader(box, cards, values, failures,
                                  [](auto &...a) { CLEDManager::GetInstance().GetCardAllTestPic(a...); });
    });
}

PLEXA_EXTERN_C TVKRESULT Multi_GetRecvcardClip(const LED_SENDER_MODE &box, const std::list<RECVCARD_TARGET> &cards,
                                               std::list<RECVCARD_VALUE<LED_AREA>> &values,
                                               std::list<OpStatTree> &failures)
{
    return Guarded("Multi_GetRecvcardClip", [&] {
        // The areas read are given per card next to a list of failures, so a caller can tell a
        // card that failed from one that was never asked for.
        return api::PerCardReader(box, cards, values, failures, [](auto &...a) { CLEDManager::GetInstance().GetCardClip(a...); });
    });
}

PLEXA_EXTERN_C TVKRESULT Multi_SetBrightnesspct(const std::list<RECVCARD_TARGET> &cards, std::uint16_t value)
{
    // No box is passed, unlike in the readers above, so the targets themselves must tell which box
    // each card belongs to. There is no list of failures either: the single code is all the caller
    // gets.
    return Guarded("Multi_SetBrightnesspct", [&] { return api::MappedSetter(cards, value, &CLEDProtocol::MultiSetBrightnesspct); });
}

PLEXA_EXTERN_C TVKRESULT Multi_SetScan(const std::list<RECVCARD_TARGET> &cards, const LED_SCAN_PARAM &value)
{
    // The structure is passed by const reference, and the same settings go to every target; cards
    // that need different scans take separate calls.
    return Guarded("Multi_SetScan", [&] { return api::MappedSetter(cards, value, &CLEDProtocol::MultiSetScan); });
}

PLEXA_EXTERN_C TVKRESULT Multi_SetGamma(const std::list<RECVCARD_TARGET> &cards, const LED_GAMMA &value)
{
    // This and Multi_SetHWGamma take the same types, so only the method pointer tells them apart,
    // and the compiler would accept the wrong one.
    return Guarded("Multi_SetGamma", [&] { return api::MappedSetter(cards, value, &CLEDProtocol::MultiSetGamma); });
}

PLEXA_EXTERN_C TVKRESULT Multi_SetHWGamma(const std::list<RECVCARD_TARGET> &cards, const LED_GAMMA &value)
{
    return Guarded("Multi_SetHWGamma", [&] { return api::MappedSetter(cards, value, &CLEDProtocol::MultiSetHWGamma); });
}

PLEXA_EXTERN_C TVKRESULT Multi_SetAdjustColor(const std::list<RECVCARD_TARGET> &cards, std::uint8_t value)
{
    return Guarded("Multi_SetAdjustColor", [&] {
        // The code is kept in r first, because unlike the other users of MappedSetter this export
        // does not pass a failure on as it is.
        const TVKRESULT r = api::MappedSetter(cards, value, &CLEDProtocol::MultiSetAdjustColor);
        // Any status other than 0 is replaced by 0x2012 of module 0xA0003, so a plain Result(1)
        // from the setter reaches the caller as {0x2012, 0xA0003}. An exception skips this line
        // and still gives Guarded's Result(1), so a caller has to expect both forms of failure.
        return StatusOf(r) == 0 ? r : Result(0x2012, 0xA0003);
    });
}

PLEXA_EXTERN_C TVKRESULT Multi_SetDataGpConf(const std::list<RECVCARD_TARGET> &cards, const std::list<LED_DATAGP> &value)
{
    // The groups are a list, sent through a function of their own and not through MappedSetter;
    // the const reference means the caller's groups are not altered.
    return Guarded("Multi_SetDataGpConf", [&] { return api::MultiSetDataGpConf(cards, value); });
}

PLEXA_EXTERN_C TVKRESULT Multi_SetSavePic(const std::list<RECVCARD_TARGET> &cards, std::uint8_t value)
{
    // Only the 8-bit picture number is common to the targets. Like the data groups it has its own
    // function in api, so a change to MappedSetter's signature does not reach this call.
    return Guarded("Multi_SetSavePic", [&] { return api::MultiSetSavePic(cards, value); });
}

PLEXA_EXTERN_C TVKRESULT Multi_SetRecvcardTestPic(const std::list<RECVCARD_TARGET> &cards,
                                                  std::list<RECVCARD_VALUE<LED_REPLY>> &values,
                                                  std::list<OpStatTree> &failures)
{
    // There is no separate picture argument as in the one-target SetRecvCardTestPic: what is to be
    // shown has to come in with the lists. Replies are kept per card as LED_REPLY, and failures
    // have a list of their own.
    return Guarded("Multi_SetRecvcardTestPic", [&] { return api::MultiSetRecvcardTestPic(cards, values, failures); });
}

PLEXA_EXTERN_C TVKRESULT Multi_SetRecvcardClip(const std::list<RECVCARD_TARGET> &cards,
                                               std::list<RECVCARD_VALUE<LED_REPLY>> &values,
                                               std::list<OpStatTree> &failures)
{
    // As with the test picture, no LED_AREA is passed on its own, while the one-target
    // SetRecvCardClip takes one clip for one card.
    return Guarded("Multi_SetRecvcardClip", [&] { return api::MultiSetRecvcardClip(cards, values, failures); });
}

// These checks stand together after the functions because decltype needs each one declared first.
// If Multi_SetBrightnesspct took a 32-bit value, for example, its line below would stop the build.
static_assert(std::is_same_v<decltype(&Multi_GetRecvcardInfo), Multi_GetRecvcardInfoFn>);
static_assert(std::is_same_v<decltype(&Multi_GetDataGpConf), Multi_GetDataGpConfFn>);
static_assert(std::is_same_v<decltype(&Multi_GetRecvcardClip), Multi_GetRecvcardClipFn>);
static_assert(std::is_same_v<decltype(&Multi_SetBrightnesspct), Multi_SetBrightnesspctFn>);
static_assert(std::is_same_v<decltype(&Multi_SetScan), Multi_SetScanFn>);
static_assert(std::is_same_v<decltype(&Multi_SetDataGpConf), Multi_SetDataGpConfFn>);
static_assert(std::is_same_v<decltype(&Multi_SetSavePic), Multi_SetSavePicFn>);
static_assert(std::is_same_v<decltype(&Multi_SetRecvcardClip), Multi_SetRecvcardClipFn>);
// This and the next two lines check exports defined much further up, ahead of the one-target
// group, so a build error here points back to those definitions.
static_assert(std::is_same_v<decltype(&GetLEDDeviceOption), GetLEDDeviceOptionFn>);
static_assert(std::is_same_v<decltype(&SetLEDDeviceOption), SetLEDDeviceOptionFn>);
static_assert(std::is_same_v<decltype(&GetRecvcardOption), GetRecvcardOptionFn>);

// ---------------------------------------------------------------- monitoring and warnings

PLEXA_EXTERN_C TVKRESULT SetSenderMonitorOpt(const std::wstring &id, std::uint32_t option, std::uint32_t &status)
{
    // The sender's settings go through the manager, while the two MfCard setters below call the
    // protocol directly. In all four a false answer becomes 1, and any further detail is left to
    // status.
    return Guarded("SetSenderMonitorOpt",
                   [&] { return CLEDManager::GetInstance().SendSenderMonitorOpt(id, option, status) ? Result(0) : Result(1); });
}

PLEXA_EXTERN_C TVKRESULT SetSenderWarn(const std::wstring &id, const std::list<std::uint32_t> &values,
                                       std::uint32_t &status)
{
    // The values are passed as one list in the caller's order, without a check of their number
    // here.
    return Guarded("SetSenderWarn",
                   [&] { return CLEDManager::GetInstance().SendSenderWarn(id, values, status) ? Result(0) : Result(1); });
}

PLEXA_EXTERN_C TVKRESULT SetMfCardMonitorOpt(const std::wstring &id, std::uint32_t option, std::uint32_t &status)
{
    // The id is handed to the protocol as it came; this export does not look up the card or its
    // address first.
    return Guarded("SetMfCardMonitorOpt",
                   [&] { return CLEDProtocol::GetInstance().SetMfCardMonitorOpt(id, option, status) ? Result(0) : Result(1); });
}

PLEXA_EXTERN_C TVKRESULT SetMfCardWarn(const std::wstring &id, const std::list<std::uint32_t> &values,
                                       std::uint32_t &status)
{
    // After an exception status holds whatever was last written to it, so it should be read
    // together with the returned code.
    return Guarded("SetMfCardWarn",
                   [&] { return CLEDProtocol::GetInstance().SetMfCardWarn(id, values, status) ? Result(0) : Result(1); });
}

// The one name serves as the export, the protocol's method and the label in the log, so unlike in
// LED_ONE_TARGET the export and its method cannot drift apart. The call is a member call, so it
// does not find the export of the same name. The type in out brings its own reference sign; a type
// with a comma between angle brackets, such as a map, would be split into two macro arguments.
#define LED_MONITOR_GET(name, form, out)                                                                              \
    PLEXA_EXTERN_C TVKRESULT name(const std::wstring &id, out value)                                                 \
    {                                                                                                                 \
        return Guarded(#name, [&] { return CLEDProtocol::GetInstance().name(id, value) ? Result(0) : Result(1); });   \
    }                                                                                                                 \
    static_assert(std::is_same_v<decltype(&name), form>, #name " keeps its form");

// All six readers ask the protocol, also those for senders, whose setters above go through the
// manager. The two option readers fill in one number, and the other four a list of coded texts. As
// the form follows from the type, giving a reader the wrong one of the two stops the build.
LED_MONITOR_GET(GetSenderMonitorOpt, GetMonitorOptFn, std::uint32_t &)
LED_MONITOR_GET(GetMfCardMonitorOpt, GetMonitorOptFn, std::uint32_t &)
LED_MONITOR_GET(GetSenderWarn, GetCodedTextsFn, std::list<LED_CODED_TEXT> &)
LED_MONITOR_GET(GetSenderMonitor, GetCodedTextsFn, std::list<LED_CODED_TEXT> &)
LED_MONITOR_GET(GetMfCardWarn, GetCodedTextsFn, std::list<LED_CODED_TEXT> &)
LED_MONITOR_GET(GetMfCardMonitor, GetCodedTextsFn, std::list<LED_CODED_TEXT> &)
#undef LED_MONITOR_GET

// ---------------------------------------------------------------- entries that do nothing

// The library exports them but carries none of them out (the boxes' logs,
// the wall parameter set): each answers what a caller gets for an entry the
// library lacks, {0xC, 0xA0001}, never a success for nothing done.
inline constexpr std::uint32_t kStatusNoSuchEntry = 0xC;
// The parameter list names no argument, so none is read and the caller's output arguments stay as
// they were. Guarded is left out because the body only makes a code and asks no box.
#define LED_DO_NOTHING(name)                                                                                          \
    PLEXA_EXTERN_C TVKRESULT name(...) { return Result(kStatusNoSuchEntry); }

// Each line defines a complete export. To give one of these names real work, take its line out of
// this list first, or the two definitions with C linkage will clash.
LED_DO_NOTHING(ClearMfCardLog)
LED_DO_NOTHING(ClearSenderLog)
LED_DO_NOTHING(GetMfCardLog)
LED_DO_NOTHING(GetMfCardLogMod)
LED_DO_NOTHING(GetMfCardLogPages)
LED_DO_NOTHING(GetSenderLog)
LED_DO_NOTHING(GetSenderLogMod)
LED_DO_NOTHING(GetSenderLogPages)
LED_DO_NOTHING(LEDWallParamSet)
#undef LED_DO_NOTHING
