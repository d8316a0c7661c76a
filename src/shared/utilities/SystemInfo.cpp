// Processor identification through CPUID on x86, and the firewall calls, which
// only log on Linux and answer "not supported": the services open their ports
// without a host firewall rule.
#include <QCL_CommonHelper/SystemInfo.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace shared {

// ============================================================================
// Firewall
// ============================================================================

bool CFireWallRule::IsSameRule(const CFireWallRule &other) const
{
    // Ports are not compared: two rules that differ just in local_ports count as the same.
    // MakeLowerString folds A to Z alone, so other letters must match in case.
    return MakeLowerString(name) == MakeLowerString(other.name) &&
           MakeLowerString(application_name) == MakeLowerString(other.application_name) && protocol == other.protocol;
}

namespace {

// The rule's protocol and ports in words: 256 and no ports are "any", not
// numbers or an empty list.
std::wstring FirewallRuleScope(const CFireWallRule &rule)
{
    std::wstring protocol;
    switch (rule.protocol) {
    case 6:
        protocol = L"TCP";
        break;
    case 17:
        protocol = L"UDP";
        break;
    case 256:
        protocol = L"any protocol";
        break;
    default:
        protocol = L"protocol " + std::to_wstring(rule.protocol);
    }
    // Protocol 6 with ports "80,443" reads "TCP, ports 80,443"; protocol 1 without ports reads
    // "protocol 1, any port".
    return protocol + (rule.local_ports.empty() ? std::wstring(L", any port") : L", ports " + rule.local_ports);
}

} // namespace

long AddWinFirewallRule(CFireWallRule rule)
{
    LogHelper::GetInstance()->Info(L"AddWinFirewallRule", __LINE__,
                                   L"Firewall rule \"{0}\" for {1} ({2}) not added: no firewall is changed on this "
                                   L"system.",
                                   rule.name, rule.application_name, FirewallRuleScope(rule));
    return kFirewallNotSupported;
}

long WinFirewallEnumRules(std::vector<CFireWallRule> &rules)
{
    // Entries from an earlier use are removed, so the caller finds an empty list along with
    // kFirewallNoMoreItems. The other two calls return kFirewallNotSupported.
    rules.clear();
    return kFirewallNoMoreItems;
}

long WinFirewallEnable(int enable)
{
    LogHelper::GetInstance()->Info(
        L"WinFirewallEnable", __LINE__,
        L"Request to switch the firewall {0} ignored: no firewall is changed on this system.", enable ? L"on" : L"off");
    return kFirewallNotSupported;
}

// ============================================================================
// CPU
// ============================================================================

CPU::CPU() { Initialize(); }

// Works on register values passed in and runs no CPUID itself; the digit in a parameter name is
// the leaf it was read from.
void CPU::Decode(unsigned maxLeaf, unsigned ebx0, unsigned ecx0, unsigned edx0, unsigned eax1, unsigned ecx1,
                 unsigned edx1)
{
    // Without leaf 1 there is nothing to decode, and the members keep their values. Read as
    // signed, a maximum from 0x80000000 up is refused too.
    if (static_cast<int>(maxLeaf) <= 0)
        return;
    // Twelve letters and a terminator. CPUID spells the vendor in the order EBX, EDX, ECX, so
    // copying ECX second would swap the last two groups.
    char vendor[13] = {};
    std::memcpy(vendor, &ebx0, 4);
    std::memcpy(vendor + 4, &edx0, 4);
    std::memcpy(vendor + 8, &ecx0, 4);
    cpu_vendor_ = vendor;

    stepping_ = static_cast<int>(eax1 & 0xF);
    // The extended model moves into bits 4 to 7: 0x906EA gives 0xE + 0x90 = 0x9E. ext_model_ holds
    // the same 9 separately and must not be added again, whereas family_ does not include
    // ext_family_.
    model_ = static_cast<int>(((eax1 >> 4) & 0xF) + ((eax1 >> 12) & 0xF0));
    family_ = static_cast<int>((eax1 >> 8) & 0xF);
    type_ = static_cast<int>((eax1 >> 12) & 0x3);
    ext_model_ = static_cast<int>((eax1 >> 16) & 0xF);
    ext_family_ = static_cast<int>((eax1 >> 20) & 0xFF);
    has_mmx_ = (edx1 & (1u << 23)) != 0;
    has_sse_ = (edx1 & (1u << 25)) != 0;
    has_sse2_ = (edx1 & (1u << 26)) != 0;
    has_sse3_ = (ecx1 & (1u << 0)) != 0;
    has_ssse3_ = (ecx1 & (1u << 9)) != 0;
    has_sse41_ = (ecx1 & (1u << 19)) != 0;
    has_sse42_ = (ecx1 & (1u << 20)) != 0;
}

// On processors other than x86 the body is empty and sets nothing.
void CPU::Initialize()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    // Saved now because the second __cpuid overwrites the same four variables.
    const unsigned maxLeaf = eax, ebx0 = ebx, ecx0 = ecx, edx0 = edx;
    if (static_cast<int>(maxLeaf) <= 0)
        return;
    __cpuid(1, eax, ebx, ecx, edx);
    Decode(maxLeaf, ebx0, ecx0, edx0, eax, ecx, edx);
#endif
}

} // namespace shared
