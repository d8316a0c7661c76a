// The LED manager's ZAD part: the colour-temperature mode file of the
// engine, the box and power relay connections that LED devices open, replace
// and close, and the "SetRGBBR", "GetRGBBR" and "CubePower" options sent
// over them.
//
// The two connection maps are guarded by the manager's reader/writer lock:
// updating, removing and closing hold it exclusively, the options hold it
// shared while they look a connection up and send on it.
#include "LedManager.h"

#include "LedXml.h"
#include "SdkEnv.h"
#include "UsbLedManager.h"

#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <pugixml.hpp>

#include <cstdio>
#include <cwchar>

namespace ledsdk {

namespace {

std::string ZadNarrow(const std::wstring &text)
{
    std::string out;
    for (wchar_t c : text)
        out.push_back(static_cast<char>(c));
    return out;
}

std::wstring ZadHostOf(const std::wstring &connection)
{
    std::wstring host;
    CCtrlString(connection).GetHostName(host);
    return host;
}

bool IsBoxString(const std::wstring &c) { return c.find(L"type=S") != std::wstring::npos; }
bool IsPowerString(const std::wstring &c) { return c.find(L"type=M") != std::wstring::npos; }

// A child record of a failed ZAD command, named by its host.
void AddZadFailure(OpStatTree &record, TVKRESULT result, const std::wstring &host)
{
    OpStatTree child;
    child.action = host;
    child.status = result;
    child.oid = host;
    child.type = RT_CUBE;
    record.subroutine.push_back(child);
}

// "SetRGBBR": four decimal numbers red, green, blue and brightness, each a
// percentage; a number outside 0 to 100 would wrap when cast to a byte.
bool ParseRgbbr(const std::wstring &value, int (&n)[4])
{
    const std::string text = ZadNarrow(value);
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3]) != 4)
        return false;
    for (int v : n)
        if (v < 0 || v > 100)
            return false;
    return true;
}

// The "/"-separated channels of a power string; empty text: channel 1.
std::vector<int> PowerChannels(const std::wstring &text)
{
    if (text.empty())
        return {1};
    std::vector<int> channels;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto slash = text.find(L'/', start);
        const std::wstring piece = text.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
        if (!piece.empty())
            channels.push_back(static_cast<int>(std::wcstol(piece.c_str(), nullptr, 10)));
        if (slash == std::wstring::npos)
            break;
        start = slash + 1;
    }
    return channels;
}

} // namespace

// ---------------------------------------------------------------- mode file and strings

std::filesystem::path ColorTemperatureModeFilePath()
{
    return HostProgramFolder() / "LEDSDK_XML" / "ColorTemperatureMode600.xml";
}

std::vector<COLOR_TEMPERATURE_MODE> ReadColorTemperatureModes(const std::filesystem::path &file)
{
    std::vector<COLOR_TEMPERATURE_MODE> modes;
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str()))
        return modes;
    for (pugi::xml_node item = doc.document_element().first_child(); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element)
            continue;
        COLOR_TEMPERATURE_MODE m;
        std::string name = item.attribute("strModeType").value();
        m.name = std::wstring(name.begin(), name.end());
        if (auto a = item.attribute("R"))
            m.red = a.as_int(-1);
        if (auto a = item.attribute("G"))
            m.green = a.as_int(-1);
        if (auto a = item.attribute("B"))
            m.blue = a.as_int(-1);
        modes.push_back(m);
    }
    return modes;
}

int ParseZadPort(const std::wstring &connection)
{
    std::size_t from = connection.find(L"://");
    from = from == std::wstring::npos ? 0 : from + 3;
    const auto colon = connection.find(L':', from);
    const auto slash = connection.find(L'/', from);
    if (colon == std::wstring::npos || (slash != std::wstring::npos && slash < colon))
        return -1;
    const std::wstring digits = connection.substr(colon + 1, slash == std::wstring::npos ? std::wstring::npos : slash - colon - 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
        return -1;
    const int port = std::stoi(digits);
    return port <= 65535 ? port : -1;
}

bool DeviceHasZadHost(const BASE_CUBE_RESOURCE &device, const std::wstring &host)
{
    for (const auto &[connection, channels] : device.extra)
        if (TextEqualsNoCase(ZadHostOf(connection), host))
            return true;
    return false;
}

void CLEDManager::ReloadColorTemperatureModes()
{
    auto modes = ReadColorTemperatureModes(ColorTemperatureModeFilePath());
    std::lock_guard lock(modesMu_);
    modes_ = std::move(modes);
}

std::vector<COLOR_TEMPERATURE_MODE> CLEDManager::ColorTemperatureModes() const
{
    std::lock_guard lock(modesMu_);
    return modes_;
}

// ---------------------------------------------------------------- connections

bool CLEDManager::UpdateZadConnections(const TVK_RESOURCE_LIST &devices)
{
    if (devices.empty())
        return false;
    std::unique_lock lock(zadMu_);
    for (const auto &entry : devices) {
        const auto *device = dynamic_cast<const BASE_CUBE_RESOURCE *>(entry.get());
        if (!device)
            continue;
        auto id = std::make_shared<const std::wstring>(device->oid);
        if (device->extra.empty()) {
            if (zadPowers_.size() == 1) {
                zadPowers_.begin()->second->Close();
                zadPowers_.clear();
            }
            if (zadBoxes_.size() == 1) {
                zadBoxes_.begin()->second->Close();
                zadBoxes_.clear();
            }
        }
        // The family is named by the device's identifier (as the dispatch
        // and the client tell USB, Y6 and W5 devices apart), not its model:
        // a W5 box device carries a panel model such as "P15II".
        const wchar_t *family = device->oid.c_str();
        if (IsLedUsbType(family))
            CLEDUsbManager::GetInstance().Init(); // a second start while it polls is refused by it
        if (!IsLedZadW5strModel(family) && !IsLedUsbType(family) && !IsLedY6Type(family))
            continue;
        for (const auto &[connection, channels] : device->extra) {
            if (IsBoxString(connection)) {
                const std::wstring host = ZadHostOf(connection);
                if (!zadBoxes_.count(host)) {
                    if (!zadTemplate_)
                        zadTemplate_ = std::make_shared<const ZadBytes>(BuildZadKeepAliveFrame());
                    const int port = ParseZadPort(connection);
                    if (port >= 0) {
                        auto client = std::make_shared<CZadClient>(ZadNarrow(host), zadTemplate_, id);
                        client->Connect(ZadNarrow(host), port);
                        zadBoxes_[host] = client;
                    }
                }
                for (auto it = zadBoxes_.begin(); it != zadBoxes_.end();) {
                    if (TextEqualsNoCase(it->second->DeviceId(), device->oid) && !DeviceHasZadHost(*device, it->first)) {
                        it->second->Close();
                        it = zadBoxes_.erase(it);
                    } else {
                        ++it;
                    }
                }
            } else if (IsPowerString(connection)) {
                const int port = ParseZadPort(connection);
                if (port < 0)
                    continue;
                const std::wstring host = ZadHostOf(connection);
                if (!zadPowers_.count(host)) {
                    auto power = std::make_shared<CZadPowerClient>(ZadNarrow(host), id);
                    power->Connect(ZadNarrow(host), port == 0 ? kZadDefaultPort : port);
                    std::this_thread::sleep_for(std::chrono::milliseconds(Waits().powerOpenMs.load()));
                    zadPowers_[host] = power;
                }
                for (auto it = zadPowers_.begin(); it != zadPowers_.end();) {
                    if (TextEqualsNoCase(it->second->DeviceId(), device->oid) && !DeviceHasZadHost(*device, it->first)) {
                        it->second->Close();
                        it = zadPowers_.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
        }
    }
    return true;
}

bool CLEDManager::RemoveZadConnections(const TVK_RESOURCE_LIST &devices)
{
    std::unique_lock lock(zadMu_);
    for (const auto &entry : devices) {
        if (!entry)
            continue;
        const std::wstring &id = entry->oid;
        for (auto it = zadBoxes_.begin(); it != zadBoxes_.end();) {
            if (TextEqualsNoCase(it->second->DeviceId(), id)) {
                it->second->Close();
                it = zadBoxes_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = zadPowers_.begin(); it != zadPowers_.end();) {
            if (TextEqualsNoCase(it->second->DeviceId(), id)) {
                it->second->Close();
                it = zadPowers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    return true;
}

bool CLEDManager::CloseZadConnections()
{
    std::unique_lock lock(zadMu_);
    for (auto &[host, client] : zadBoxes_)
        client->Close();
    for (auto &[host, power] : zadPowers_)
        power->Close();
    zadBoxes_.clear();
    zadPowers_.clear();
    return true;
}

std::shared_ptr<CZadClient> CLEDManager::ZadBoxOf(const std::wstring &host) const
{
    std::shared_lock lock(zadMu_);
    auto it = zadBoxes_.find(host);
    return it == zadBoxes_.end() ? nullptr : it->second;
}

std::shared_ptr<CZadPowerClient> CLEDManager::ZadPowerOf(const std::wstring &host) const
{
    std::shared_lock lock(zadMu_);
    auto it = zadPowers_.find(host);
    return it == zadPowers_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- options

TVKRESULT CLEDManager::SetZadBoxOption(const std::list<DEVICE_OPTION_VALUE> &items, const BASE_CUBE_RESOURCE &device,
                                       std::list<OpStatTree> &results)
{
    results.clear();
    OpStatTree summary;
    summary.oid = device.oid;
    summary.type = RT_CUBE;
    bool anyFailed = false;
    bool hasBoxString = false;
    for (const auto &[connection, channels] : device.extra)
        hasBoxString = hasBoxString || IsBoxString(connection);

    std::shared_lock lock(zadMu_);
    for (const auto &item : items) {
        if (item.oid == L"SetRGBBR") {
            for (const auto &[connection, channels] : device.extra) {
                if (!IsBoxString(connection))
                    continue;
                const std::wstring host = ZadHostOf(connection);
                auto it = zadBoxes_.find(host);
                if (it == zadBoxes_.end())
                    return Result(29);
                int n[4] = {};
                if (!ParseRgbbr(item.value, n)) {
                    AddZadFailure(summary, Result(13), host);
                    anyFailed = true;
                    continue;
                }
                const auto b = static_cast<std::uint8_t>(n[3]), r = static_cast<std::uint8_t>(n[0]),
                           g = static_cast<std::uint8_t>(n[1]), bl = static_cast<std::uint8_t>(n[2]);
                it->second->SetRGBBR(b, r, g, bl);
                const TVKRESULT second = it->second->SetRGBBR(b, r, g, bl);
                if (StatusOf(second) != 0) {
                    AddZadFailure(summary, second, host);
                    anyFailed = true;
                }
            }
        } else if (item.oid == L"CubePower") {
            const bool on = item.value == L"ON";
            if (!on && item.value != L"OFF")
                continue;
            for (const auto &[connection, channelText] : device.extra) {
                if (!IsPowerString(connection) || ParseZadPort(connection) < 0)
                    continue;
                const std::wstring host = ZadHostOf(connection);
                auto it = zadPowers_.find(host);
                if (it == zadPowers_.end())
                    continue;
                TVKRESULT failed = 0;
                int skipped = 0;
                for (int channel : PowerChannels(channelText)) {
                    if (failed) {
                        // Not switched after a failure, but recorded failed.
                        AddZadFailure(summary, skipped++ == 0 ? failed : Result(1), host);
                        continue;
                    }
                    const auto address = static_cast<std::uint8_t>(channel);
                    const TVKRESULT r = on ? it->second->PowerOn(address) : it->second->PowerOff(address);
                    if (StatusOf(r) != 0) {
                        AddZadFailure(summary, r, host);
                        failed = r;
                        anyFailed = true;
                    }
                }
            }
        }
    }
    const bool noBox = !items.empty() && items.front().oid == L"SetRGBBR" && !hasBoxString;
    summary.status = Result(noBox ? 29 : anyFailed ? 1 : 0);
    results.push_back(summary);
    return summary.status;
}

TVKRESULT CLEDManager::GetZadBoxOption(const std::list<std::wstring> &keys, const BASE_CUBE_RESOURCE &device,
                                       std::list<DEVICE_OPTION_RESULT> &values, std::list<OpStatTree> &results)
{
    std::wstring host;
    for (const auto &[connection, channels] : device.extra)
        if (IsBoxString(connection))
            host = ZadHostOf(connection);
    {
        std::shared_lock lock(zadMu_);
        if (!zadBoxes_.count(host))
            return Result(0);
    }
    DEVICE_OPTION_RESULT answer;
    answer.oid = device.oid;
    answer.type = RT_CUBE;
    OpStatTree summary;
    summary.oid = device.oid;
    summary.type = RT_CUBE;
    summary.status = Result(0);
    for (const auto &key : keys) {
        if (key == L"GetRGBBR") {
            DEVICE_OPTION_VALUE v;
            v.oid = key;
            v.value = L"0";
            answer.option.push_back(v);
        }
        OpStatTree child;
        child.action = key;
        child.status = Result(0);
        summary.subroutine.push_back(child);
    }
    values.push_back(answer);
    results.push_back(summary);
    return Result(0);
}

} // namespace ledsdk
