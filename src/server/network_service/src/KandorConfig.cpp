// "config.ini": see KandorConfig.h.
#include <algorithm>
#include <Kandor/KandorConfig.h>

#include <Kandor/KandorLog.h>

#include <plexa_os/Ini.h>

#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace kandor {

namespace {

std::string TrimText(const std::string &s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// The lines of one section as written (the profile reader's raw section):
// "key=value" and bare values alike, comments and blank lines left out.
std::vector<std::string> SectionLines(const std::filesystem::path &file, const std::string &section)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        std::string t = TrimText(line);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t.front() == '[') {
            std::string name = t.substr(1, t.find(']') == std::string::npos ? std::string::npos : t.find(']') - 1);
            inside =
                name.size() == section.size() &&
                std::equal(name.begin(), name.end(), section.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                });
            continue;
        }
        if (inside)
            lines.push_back(t);
    }
    return lines;
}

} // namespace

unsigned DisplaySyncMsFor(long long seconds)
{
    long long ms = seconds != 0 ? seconds * 1000 : 0;
    if (ms > 60000)
        ms = 60000;
    if (ms < 20000)
        ms = 20000;
    return static_cast<unsigned>(ms);
}

std::uint32_t ParseDottedAddress(const std::string &text)
{
    in_addr a{};
    if (::inet_aton(TrimText(text).c_str(), &a) == 0)
        return 0xFFFFFFFFu;
    return ntohl(a.s_addr);
}

KandorSettings ReadSettings(const std::filesystem::path &configFile)
{
    KandorSettings s;
    std::error_code ec;
    if (!std::filesystem::exists(configFile, ec)) {
        WriteLog("%s: Configuration file not found", configFile.c_str());
        return s;
    }
    s.fileFound = true;
    plexa::os::IniFile ini;
    ini.Load(configFile);
    s.showConflictCaution = ini.GetInt("KANDOR", "ShowConflictCaution", 1) == 1;
    s.displaySyncMs = DisplaySyncMsFor(ini.GetInt("KANDOR", "DisplaySync", 60));
    s.disableKeepAlive = ini.GetInt("KANDOR", "DisableKeepAlive", 1) != 0;
    const long long maxBytes = ini.GetInt("KANDOR", "MaxPacketBytes", 64ll * 1024 * 1024);
    if (maxBytes > 0)
        s.maxPacketBytes = static_cast<std::size_t>(maxBytes);
    const long long wait = ini.GetInt("KANDOR", "CredentialWait", 30);
    if (wait > 0)
        s.credentialWaitMs = static_cast<unsigned>(std::min<long long>(wait, 3600) * 1000);
    const long long perAddress = ini.GetInt("KANDOR", "PendingPerAddress", 32);
    if (perAddress > 0)
        s.pendingPerAddress = static_cast<std::size_t>(std::min<long long>(perAddress, 1000000));
    const long long total = ini.GetInt("KANDOR", "PendingTotal", 1024);
    if (total > 0)
        s.pendingTotal = static_cast<std::size_t>(std::min<long long>(total, 1000000));

    s.bindAddresses.clear();
    for (const std::string &line : SectionLines(configFile, "BINDIP")) {
        const std::size_t eq = line.find('=');
        s.bindAddresses.push_back(ParseDottedAddress(eq == std::string::npos ? line : line.substr(eq + 1)));
    }
    if (s.bindAddresses.empty())
        s.bindAddresses.push_back(0);

    // "Num" is read as text of at most 3 characters.
    const std::string num = ini.GetString("SEGMENT", "Num", "0").substr(0, 3);
    s.rangeCount = std::atoi(num.c_str());
    for (int n = 1; n <= s.rangeCount; ++n) {
        const std::string section = "SUBSET" + std::to_string(n);
        AddressRange r;
        r.first = ParseDottedAddress(ini.GetString(section, "BeginAddr").substr(0, 15));
        r.last = ParseDottedAddress(ini.GetString(section, "EndAddr").substr(0, 15));
        s.ranges.push_back(r);
    }
    return s;
}

bool AddressMonitored(const KandorSettings &settings, std::uint32_t address)
{
    if (settings.rangeCount == -1)
        return true;
    for (const AddressRange &r : settings.ranges)
        if (r.first <= address && address <= r.last)
            return true;
    return false;
}

} // namespace kandor
