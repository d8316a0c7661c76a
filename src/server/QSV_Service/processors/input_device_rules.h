// Input-device rules: how many downstream devices an encoder, camera or
// capture box may feed at once. The path finder library asks the rule of the
// upstream model (registered with DllSPathAddDeviceRule) before it joins an
// upstream device to a downstream inport, and has it count each join.
//
// The host-keyed family counts joins per network host of the upstream device
// (its "HostIp", or the host of its control string), found through the
// resource lookup the rule is given.
//
// Locking: the library calls the rules while the path finder's lock is held.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_SeekPath/SeekPath.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace qsv {

using ResourceLookupFn = std::function<TVK_RESOURCE_PTR(int type, const std::wstring &id)>;

// Common to every input-device rule: the model and its limit.
class CInputDeviceRule : public CSPathDeviceRule {
public:
    CInputDeviceRule(std::wstring model, unsigned limit) : m_model(std::move(model)), m_limit(limit) {}
    const std::wstring &model() const override { return m_model; }
    void SetOption(int) override {}
    unsigned Limit() const { return m_limit; }

protected:
    // (down inport, down id): the inport a join enters.
    using LinkKey = std::pair<int, std::wstring>;
    static LinkKey LinkOf(const ISPathHeadwater &down);
    static std::wstring IdOf(const ISPathHeadwater &h);

    std::wstring m_model;
    unsigned m_limit;
};

class CDeviceDefRule : public CInputDeviceRule {
public:
    using CInputDeviceRule::CInputDeviceRule;
    SPATHRESULT check(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int capture(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int release(const ISPathHeadwater &up, const ISPathHeadwater &down) override;

private:
    std::map<std::wstring, std::map<std::wstring, int>> m_joins;
};

class CNoxaDWEZ310xRule : public CInputDeviceRule {
public:
    using CInputDeviceRule::CInputDeviceRule;
    SPATHRESULT check(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int capture(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int release(const ISPathHeadwater &up, const ISPathHeadwater &down) override;

private:
    std::map<std::wstring, std::map<int, std::map<std::wstring, int>>> m_joins;
};

// The IP-camera rules: keyed by the upstream device's network host.
class CIPCDeviceRule : public CInputDeviceRule {
public:
    CIPCDeviceRule(std::wstring model, unsigned limit, ResourceLookupFn lookup = {});
    // The audio limit; a value other than 0 gives audio joins a budget of
    // their own.
    void SetOption(int value) override;
    void SetLookup(ResourceLookupFn lookup) { m_lookup = std::move(lookup); }

    struct DeviceKey {
        std::wstring host;
        int code = -1;
    };
    // The network host and code of the upstream device; none when it has no
    // record or no host.
    std::optional<DeviceKey> KeyOf(const ISPathHeadwater &up) const;

protected:
    bool AudioJoin(const ISPathHeadwater &down) const;

    ResourceLookupFn m_lookup;
    unsigned m_audioLimit = 0;
    bool m_audioSet = false;
};

class CCVBSDeviceRule : public CIPCDeviceRule {
public:
    using CIPCDeviceRule::CIPCDeviceRule;
    SPATHRESULT check(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int capture(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int release(const ISPathHeadwater &up, const ISPathHeadwater &down) override;

protected:
    virtual std::wstring HostKey(const std::wstring &host, int /*code*/) const { return host; }
    std::optional<std::wstring> HostKeyOf(const ISPathHeadwater &up) const;

private:
    using Uses = std::map<std::wstring, std::map<LinkKey, int>>;
    struct LinkRecord {
        std::wstring hostKey;
        int count = 0;
        bool audio = false;
    };
    Uses m_uses;
    Uses m_audioUses;
    std::map<std::pair<std::wstring, std::wstring>, LinkRecord> m_links;
};

// Each code of a host has a budget of its own.
class CHDMIDeviceRule : public CCVBSDeviceRule {
public:
    using CCVBSDeviceRule::CCVBSDeviceRule;

protected:
    std::wstring HostKey(const std::wstring &host, int code) const override
    {
        return host + L":" + shared::DecimalText16(code);
    }
};

// A limit of distinct upstream inports per upstream device.
class CDWEZDeviceRule : public CCVBSDeviceRule {
public:
    CDWEZDeviceRule(std::wstring model, unsigned limit, unsigned inportLimit, ResourceLookupFn lookup = {});
    SPATHRESULT check(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int capture(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int release(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    unsigned InportLimit() const { return m_inportLimit; }

protected:
    std::map<std::wstring, std::map<int, int>> m_upInports;
    unsigned m_inportLimit;
};

// As DWEZ, and IP sources relayed through the device count as inports.
class CDOVADeviceRule : public CDWEZDeviceRule {
public:
    using CDWEZDeviceRule::CDWEZDeviceRule;
    SPATHRESULT check(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int capture(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int release(const ISPathHeadwater &up, const ISPathHeadwater &down) override;

private:
    static const ISPathHeadwater *RelayedFrom(const ISPathHeadwater &up);
    std::map<std::wstring, std::map<int, std::map<LinkKey, int>>> m_ipSources;
};

class CRGBDeviceRule : public CIPCDeviceRule {
public:
    CRGBDeviceRule(std::wstring model, unsigned limit, bool strictCode, ResourceLookupFn lookup = {});
    SPATHRESULT check(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int capture(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int release(const ISPathHeadwater &up, const ISPathHeadwater &down) override;

private:
    struct Host {
        int firstCode = -1;
        std::map<LinkKey, int> links;
    };
    std::map<std::wstring, Host> m_hosts;
    std::map<std::wstring, Host> m_audioHosts;
    bool m_strictCode;
};

// Processor boards as sources: joins per preview outport.
class CDYRKDeviceRule : public CIPCDeviceRule {
public:
    using CIPCDeviceRule::CIPCDeviceRule;
    SPATHRESULT check(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int capture(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int release(const ISPathHeadwater &up, const ISPathHeadwater &down) override;

private:
    std::map<int, std::map<int, std::map<LinkKey, int>>> m_outports;
};

class CKOPADeviceRule : public CIPCDeviceRule {
public:
    using CIPCDeviceRule::CIPCDeviceRule;
    SPATHRESULT check(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int capture(const ISPathHeadwater &up, const ISPathHeadwater &down) override;
    int release(const ISPathHeadwater &up, const ISPathHeadwater &down) override;

private:
    using Uses = std::map<std::wstring, std::map<int, std::map<LinkKey, int>>>;
    Uses m_uses;
    Uses m_audioUses;
};

} // namespace qsv
