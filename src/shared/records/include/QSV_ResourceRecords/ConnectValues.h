// The record values that say where a program of the system connects (a host,
// a port, a stream address) or what it logs in with there (a user name, a
// password), by record type: one table, read by
//  - the masking of answers and pushed messages (the passwords:
//    IsDeviceSecretKey),
//  - the database's kept-secret merge and the master's check of a masked
//    credential sent back (a kept password goes only with the address and
//    user name it was stored with: MovedMaskedSecret),
//  - the master's rights check of a change (a change of any of these values
//    of a signal takes "admin-devices", as a device change does), and
//  - the programs that connect: the GB28181 PTZ plug-in of the master and
//    the GB28181 preview plug-in take their keys from here.
// A program that comes to connect to another value of a record adds its row
// here, so that the value is masked, kept and guarded as the others are.
// Keys are compared with letter case ignored.
#pragma once

#include <QSV_CommonHelper/EnumTables.h>

#include <array>
#include <cstddef>
#include <cwctype>
#include <iterator>
#include <string_view>

namespace connectvalues {

// What a value carries.
enum class Carries {
    Address, // where a program connects: a host, a port, a stream address
    Login,   // the user name a credential goes with
    Secret,  // a password: masked in answers, kept encrypted
};

// The records of the row's type it holds for.
enum class Holds {
    Any,      // every record of the type
    IpCamera, // a signal that is an IP camera (the processors pull its stream)
};

// A row of the table; `type` 0: records of every type.
struct Row {
    int type;
    const wchar_t *key;
    Carries carries;
    Holds holds;
};

// The keys the GB28181 plug-ins read: the GB28181 service a camera's PTZ
// commands and previews go through, and the one of an ONVIF camera's PTZ.
inline constexpr const wchar_t *kGbServiceHost = L"GBIP";
inline constexpr const wchar_t *kGbServicePort = L"GBSrvPort";
inline constexpr const wchar_t *kOnvifPtzServiceHost = L"OnvifPtzSevrIp";
inline constexpr const wchar_t *kOnvifPtzServicePort = L"OnvifPtzSevrPort";
// A camera's own host, which the ONVIF PTZ command names.
inline constexpr const wchar_t *kHostIp = L"HostIp";

inline constexpr Row kRows[] = {
    // Passwords, of any record ("Password" of the processors, "passwd" or
    // "password" of the cameras).
    {0, L"password", Carries::Secret, Holds::Any},
    {0, L"passwd", Carries::Secret, Holds::Any},
    // Where a device record's password goes: its host and port, a
    // processor's second address, a stream address, a KVM box's parent.
    {0, kHostIp, Carries::Address, Holds::Any},
    {0, L"Port", Carries::Address, Holds::Any},
    {0, L"ProcSlaveIP", Carries::Address, Holds::Any},
    {0, L"url", Carries::Address, Holds::Any},
    {0, L"KVMParentIP", Carries::Address, Holds::Any},
    // A camera's stream address and its login: the processors open it.
    {RT_SIGNAL, L"url", Carries::Address, Holds::IpCamera},
    {RT_SIGNAL, kHostIp, Carries::Address, Holds::IpCamera},
    {RT_SIGNAL, L"Port", Carries::Address, Holds::IpCamera},
    {RT_SIGNAL, L"username", Carries::Login, Holds::IpCamera},
    // An outside server's: the inter-system link's joined master (its host
    // and port above) and the account it logs in with there; a GB28181
    // platform's address, decoder and login.
    {RT_3RDRESOURCESERVER, L"Username", Carries::Login, Holds::Any},
    {RT_3RDRESOURCESERVER, L"SubIP", Carries::Address, Holds::Any},
    {RT_3RDRESOURCESERVER, L"SubPort", Carries::Address, Holds::Any},
    {RT_3RDRESOURCESERVER, L"DecoderIP", Carries::Address, Holds::Any},
    // The GB28181 service the master's PTZ plug-in and the preview plug-in
    // connect to, presenting the services' secret, whatever the signal.
    {RT_SIGNAL, kGbServiceHost, Carries::Address, Holds::Any},
    {RT_SIGNAL, kGbServicePort, Carries::Address, Holds::Any},
    {RT_SIGNAL, kOnvifPtzServiceHost, Carries::Address, Holds::Any},
    {RT_SIGNAL, kOnvifPtzServicePort, Carries::Address, Holds::Any},
};

// One character of a key in lower case: ASCII but 'I' as every locale
// lowers it (the table's keys and a record's are ASCII, and every record an
// answer writes asks of each of its keys), the rest as the locale does
// (a Turkish one lowers 'I' to a dotless i).
inline wint_t LowerKeyChar(wchar_t c)
{
    if (c >= L'A' && c <= L'Z' && c != L'I')
        return static_cast<wint_t>(c - L'A' + L'a');
    if (c >= 0 && c < 0x80 && c != L'I')
        return static_cast<wint_t>(c);
    return std::towlower(static_cast<wint_t>(c));
}

inline bool SameKey(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && LowerKeyChar(a[i]) != LowerKeyChar(b[i]))
            return false;
    return true;
}

// The length of each row's key, taken once when compiled (an answer asks
// the table of every extra value it writes).
inline constexpr auto kKeyLengths = [] {
    std::array<std::size_t, std::size(kRows)> lengths{};
    for (std::size_t i = 0; i < lengths.size(); ++i)
        lengths[i] = std::char_traits<wchar_t>::length(kRows[i].key);
    return lengths;
}();

// The row of the type's own for the key, else the row for every type; null
// when the key carries no address or secret.
inline const Row *Find(int type, std::wstring_view key)
{
    const Row *general = nullptr;
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row &row = kRows[i];
        if (kKeyLengths[i] != key.size() || !SameKey(std::wstring_view(row.key, kKeyLengths[i]), key))
            continue;
        if (row.type == type && type != 0)
            return &row;
        if (row.type == 0 && !general)
            general = &row;
    }
    return general;
}

// Whether the key names a password (of any record).
inline bool IsSecret(std::wstring_view key)
{
    const Row *row = Find(0, key);
    return row && row->carries == Carries::Secret;
}

// Calls `f(key)` for every key of records of the type that carries
// `carries` (its own rows and those of every type), each key once, in the
// table's order.
template <class F> void ForEachKey(int type, Carries carries, F &&f)
{
    auto counts = [type, carries](const Row &row) {
        return row.carries == carries && (row.type == 0 || row.type == type);
    };
    for (const Row &row : kRows) {
        if (!counts(row))
            continue;
        bool seen = false;
        for (const Row &before : kRows) {
            if (&before == &row)
                break;
            if (counts(before) && SameKey(before.key, row.key))
                seen = true;
        }
        if (!seen)
            f(row.key);
    }
}

} // namespace connectvalues
