// The fixed set of system options the master registers while it starts: the
// relay and network-service endpoints, the redundancy read-only options, the
// developer group and the client switches.
#pragma once

#include "sys_options.h"

#include <memory>

namespace qsv {

// Redundancy options: computed when read from the redundancy service's
// settings, which the master does not write. A set of another value is
// refused ({0x1012, 0x10001}); the value they already have is accepted, as
// nothing needs to change.
class CREKUVirtualIpOpt : public ISysOptValue {
public:
    const std::wstring &GetOid() const override { return m_oid; }
    void WriteXmlUI(std::wostream &) override {}
    TVKRESULT SetValue(const std::wstring &value) override;
    std::wstring GetValue() override;

private:
    const std::wstring m_oid = L"REKUVirtualIp";
};

class CREKUServerRoleOpt : public ISysOptValue {
public:
    const std::wstring &GetOid() const override { return m_oid; }
    void WriteXmlUI(std::wostream &) override {}
    TVKRESULT SetValue(const std::wstring &value) override;
    std::wstring GetValue() override;

private:
    const std::wstring m_oid = L"REKUServerRole";
};

struct DefaultOptionRefs {
    std::shared_ptr<CLocalSysOpt> halvo;
    std::shared_ptr<CLocalSysOpt> kandor;
    std::shared_ptr<CBoolOption> offlineDebug;
    std::shared_ptr<CLocalSysOpt> testRtsp;
};
DefaultOptionRefs &DefaultOptions();

// Registers the defaults (start routine, after the user log started).
void RegisterDefaultOptions();
// Stop routine: releases "HALVO", "KANDOR" and "@Develop-Offline-Debug".
void ReleaseDefaultOptionRefs();

} // namespace qsv
