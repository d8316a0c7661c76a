// Processor identification (shared::CPU) and the firewall-rule calls of the
// services. No firewall is changed on Linux: the calls log what they were asked
// and answer "not supported", and a service starts the same way whatever the
// firewall holds.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <string>
#include <vector>

namespace shared {

// ---- Firewall rules -------------------------------------------------------------

struct CFireWallRule {
    std::wstring name;
    std::wstring service_name;
    std::wstring description;
    std::wstring grouping;
    std::wstring application_name;
    long profiles = 0x7FFFFFFF; // 1 domain, 2 private, 4 public
    long direction = 1;         // 1 inbound, 2 outbound
    long protocol = 256;        // 6 TCP, 17 UDP, 256 any
    std::wstring local_addresses;
    std::wstring local_ports;
    std::wstring remote_addresses;
    std::wstring remote_ports;
    long action = 1; // 0 block, 1 allow
    int enabled = 1;

    // Same name and program (ignoring ASCII case) and same protocol.
    PLEXA_API bool IsSameRule(const CFireWallRule &other) const;
};

constexpr long kFirewallOk = 0;
constexpr long kFirewallNoMoreItems = 1;
// The COM "not implemented" code (E_NOTIMPL) as a signed 32-bit result: no
// firewall is changed on this system, so nothing was added or switched.
constexpr long kFirewallNotSupported = static_cast<long>(static_cast<std::int32_t>(0x80004001u));

// Logs the rule and returns kFirewallNotSupported; no firewall is changed.
// Callers carry on: the answer is expected here and no error.
PLEXA_API long AddWinFirewallRule(CFireWallRule rule);
// Empties rules and returns kFirewallNoMoreItems (no rules are managed here).
PLEXA_API long WinFirewallEnumRules(std::vector<CFireWallRule> &rules);
// Logs the request and returns kFirewallNotSupported; nothing is switched.
PLEXA_API long WinFirewallEnable(int enable);
// Whether a firewall answer is one a caller carries on after without an
// error: success, an existing identical rule (1) or "not supported".
constexpr bool FirewallAnswerExpected(long r)
{
    return r == kFirewallOk || r == kFirewallNoMoreItems || r == kFirewallNotSupported;
}

// ---- Processor identification -----------------------------------------------------

class PLEXA_API CPU {
public:
    // Identifies the processor. Off x86, or without CPUID leaves, every field
    // stays 0 and the vendor reads "unknown".
    CPU();

    int type() const { return type_; }
    int family() const { return family_; }
    int model() const { return model_; }
    int stepping() const { return stepping_; }
    int extended_model() const { return ext_model_; }
    int extended_family() const { return ext_family_; }
    int has_mmx() const { return has_mmx_; }
    int has_sse() const { return has_sse_; }
    int has_sse2() const { return has_sse2_; }
    int has_sse3() const { return has_sse3_; }
    int has_ssse3() const { return has_ssse3_; }
    int has_sse41() const { return has_sse41_; }
    int has_sse42() const { return has_sse42_; }
    const std::string &vendor_name() const { return cpu_vendor_; }

    // Fills the fields from raw CPUID results (leaf 0's highest leaf and
    // vendor registers, leaf 1's EAX, ECX and EDX).
    void Decode(unsigned maxLeaf, unsigned ebx0, unsigned ecx0, unsigned edx0, unsigned eax1, unsigned ecx1,
                unsigned edx1);

private:
    void Initialize();

    int type_ = 0;
    int family_ = 0;
    int model_ = 0;
    int stepping_ = 0;
    int ext_model_ = 0;
    int ext_family_ = 0;
    bool has_mmx_ = false;
    bool has_sse_ = false;
    bool has_sse2_ = false;
    bool has_sse3_ = false;
    bool has_ssse3_ = false;
    bool has_sse41_ = false;
    bool has_sse42_ = false;
    std::string cpu_vendor_ = "unknown";
};

} // namespace shared
