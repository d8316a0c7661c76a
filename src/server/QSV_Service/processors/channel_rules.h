// The channel rules: which IP-video sources a device accepts on which port,
// how many roads its channels and budgets carry, and the counting the
// signal-path finder library asks for while it captures and releases roads.
//
// Check results are 64-bit codes: a passing rule answers {0, 0x10001}; a
// refusal is {0x1005, 0x80001} source model not accepted, {0x1006, 0x80001}
// inport held by another source, {0x1007, 0x80001} a road budget reached,
// {0x1008, 0x80001} outport held, {0x1009, 0x80001} the port cannot take this
// IP video now, or {0x3007, 0x10001} a channel budget of the device reached.
//
// Locking: a rule's tables are used by the library under the path finder's
// lock and by Init, which the rule factory runs under the same lock. The
// process-wide model-list caches are shared by every rule and have a lock of
// their own.
#pragma once

#include "device_rule.h"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace qsv {

struct NoCaseLess {
    bool operator()(const std::wstring &a, const std::wstring &b) const;
};
using ModelSet = std::set<std::wstring, NoCaseLess>;
using ModelSetPtr = std::shared_ptr<const ModelSet>;

// The model lists of the configuration, one shared set per item and child
// name, read on first use and kept while the service runs. Names are the
// "value" attributes of the child element's entries ("device" and "mark"
// lists of a model's item, or the "device" list of an IP-video list item).
ModelSetPtr CachedModelList(const std::wstring &oid, const std::wstring &child);
// The disabled-model lists: the texts of the item's "device" elements.
ModelSetPtr CachedDisabledModels(const std::wstring &oid);
// Tests: forget every cached list.
void ClearModelListCaches();

// Whether the interconnection option is registered, off, and lists the model.
bool InterconnectionRefuses(const std::wstring &model);
// A camera of the video platform: "zorq-" or "zorq_" and not its preview or
// playback channel.
bool IsVideoPlatformCamera(const std::wstring &model);

constexpr bool IsIpOutput(SIGNAL_OUTPUT output) { return output == SO_IPVIDEO || output == SO_IPVIDEO_4K; }
SPATHRESULT RulePass();
SPATHRESULT RuleRefuse(uint32_t status);

// ---- the IP-video channel rule and its family -------------------------------

class CIpVideoRule : public CDeviceRule {
public:
    using SourceKey = std::pair<int, std::wstring>;
    using PortUsers = std::map<unsigned, std::map<SourceKey, int>>;

    void Init(const std::wstring &model) override;
    using CInportRule::CheckLink;
    int GetMaxScreen(unsigned inport, const std::set<SIGNAL_OUTPUT> &outputs) const override;
    int GetSignalCount(unsigned port, bool audio) const override;
    bool EnableIpVideoMatrix() const override { return m_ipVideoMatrix; }
    bool IsSupportModel(const std::wstring &model, bool filtered) const override;
    void GetSupportModel(std::set<std::wstring> &out, std::set<std::wstring> *, bool withMark) const override;
    bool IsSupportSpecialIPChannelModel(unsigned channel, const std::wstring &model, bool &supported) const override;

    // The 4K pairing of ports: whether the port may take the output now.
    bool IsIpVideoChannel(unsigned port, SIGNAL_OUTPUT output) const;
    bool Is4kEnabled() const { return m_4k; }
    void SetMark(bool on) { m_mark.store(on); }
    bool Mark() const { return m_mark.load(); }

protected:
    // Called at the end of Init with the model.
    virtual void InitModel(const std::wstring &) {}
    static SourceKey KeyOf(const ISPathHeadwater &source);
    // Capture counting on users[0] keyed by port (IP outputs only, else -1).
    int CountUser(unsigned port, SIGNAL_OUTPUT output, const ISPathHeadwater *source);
    // Release counting: erasing drops a port entry left empty.
    int UncountUser(unsigned port, SIGNAL_OUTPUT output, const ISPathHeadwater *source, bool erasing);
    // A port holding users of which none is the source.
    static bool HeldByOther(const PortUsers &users, unsigned port, const SourceKey &key);
    bool InModels(const ModelSetPtr &set, const std::wstring &model) const;

    ModelSetPtr m_deviceModels;
    ModelSetPtr m_markModels;
    std::map<std::wstring, ModelSetPtr> m_ipVideoLists;
    bool m_ipVideoMatrix = true;
    bool m_4k = false;
    int m_maxScreens = -1;
    std::atomic<bool> m_mark{false};
    PortUsers m_users[2];
};

class CIpVideoMatrixRule : public CIpVideoRule {
public:
    using CIpVideoRule::CheckLink;
    SPATHRESULT CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                          const ISPathHeadwater *source) const override;
    int CaptureLink(unsigned, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT,
                    const ISPathHeadwater *source) override;
    int ReleaseLink(unsigned, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT,
                    const ISPathHeadwater *source) override;
};

// Capture and release shared by the IPA, Pylk and preview rules (release
// keeps empty port entries).
class CKeepingIpVideoRule : public CIpVideoRule {
public:
    int CaptureLink(unsigned inport, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT,
                    const ISPathHeadwater *source) override;
    int ReleaseLink(unsigned inport, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT,
                    const ISPathHeadwater *source) override;
};

// Counts sources per inport; a release drops an inport left without users.
class CIPAChannelRule : public CKeepingIpVideoRule {
public:
    using CIpVideoRule::CheckLink;
    SPATHRESULT CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                          const ISPathHeadwater *source) const override;
    int ReleaseLink(unsigned inport, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT,
                    const ISPathHeadwater *source) override;
};

class CPylkChannelRule : public CKeepingIpVideoRule {
public:
    using CIpVideoRule::CheckLink;
    SPATHRESULT CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                          const ISPathHeadwater *source) const override;
};

class CIPVideoPreviewRule : public CKeepingIpVideoRule {
public:
    using CIpVideoRule::CheckLink;
    SPATHRESULT CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                          const ISPathHeadwater *source) const override;
};

class CVethi3000Rule : public CIpVideoRule {
public:
    using CIpVideoRule::CheckLink;
    SPATHRESULT CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                          const ISPathHeadwater *source) const override;
    int CaptureLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) override { return 0; }
    int ReleaseLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) override { return 0; }

protected:
    void InitModel(const std::wstring &model) override;

private:
    bool m_vethi3000 = false;
};

class CRask01InportRule : public CIpVideoRule {
public:
    using CIpVideoRule::CheckLink;
    int GetMaxScreen(unsigned, const std::set<SIGNAL_OUTPUT> &) const override { return 4; }
    SPATHRESULT CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                          const ISPathHeadwater *source) const override;
    int CaptureLink(unsigned inport, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT outOutput,
                    const ISPathHeadwater *source) override;
    int ReleaseLink(unsigned inport, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT outOutput,
                    const ISPathHeadwater *source) override;
};

// Counts roads per source model against a per-model limit ("APPWEB" gives
// the default, 2 when missing).
class CTirVoRule : public CIpVideoRule {
public:
    void Init(const std::wstring &model) override;
    using CIpVideoRule::CheckLink;
    SPATHRESULT CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                          const ISPathHeadwater *source) const override;
    int CaptureLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT outOutput, const ISPathHeadwater *source) override;
    int ReleaseLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT outOutput, const ISPathHeadwater *source) override;
    int GetDeviceRefCount(const std::wstring &) const override;

private:
    struct Budget {
        int limit = 0;
        int users = 0;
    };
    // Filled by the checks on first sight of a model.
    mutable std::map<std::wstring, Budget> m_models;
    int m_defaultLimit = 2;
};

// Model support only; capture and release count nothing (-1).
class CZYloIpVideoRule : public CIpVideoRule {
public:
    using CIpVideoRule::CheckLink;
    SPATHRESULT CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                          const ISPathHeadwater *source) const override;
    int CaptureLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) override { return -1; }
    int ReleaseLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) override { return -1; }
};

class CGrob01Rule : public CZYloIpVideoRule {};

// One source per IP inport, and an IP outport carries one inport.
class CXOMF01Rule : public CIpVideoRule {
public:
    using CIpVideoRule::CheckLink;
    SPATHRESULT CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                          const ISPathHeadwater *source) const override;
    int CaptureLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                    const ISPathHeadwater *source) override;
    int ReleaseLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                    const ISPathHeadwater *source) override;
};

// Decoding processors: channel checks with decoder formats, one source per
// inport, and the board conflict of their outputs.
class CNoxa5000ChannelRule : public CIpVideoRule {
public:
    void Init(const std::wstring &model) override;
    using CIpVideoRule::CheckLink;
    SPATHRESULT CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                          const ISPathHeadwater *source) const override;
    int CaptureLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                    const ISPathHeadwater *source) override;
    int ReleaseLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                    const ISPathHeadwater *source) override;
    int PreviewCount() const { return m_previewCount; }

protected:
    // The input side shared with the DYRK rule.
    int CaptureInput(unsigned inport, SIGNAL_OUTPUT output, const ISPathHeadwater *source);
    int ReleaseInput(unsigned inport, SIGNAL_OUTPUT output, const ISPathHeadwater *source);

private:
    struct OutportUse {
        unsigned port = 0;
        int roads = 0;
    };
    int m_previewCount = 16;
    std::map<unsigned, OutportUse> m_outports;
};

class CDYRK3000ChannelRule : public CNoxa5000ChannelRule {
public:
    void Init(const std::wstring &model) override;
    using CIpVideoRule::CheckLink;
    SPATHRESULT CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                          const ISPathHeadwater *source) const override;
    int CaptureLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                    const ISPathHeadwater *source) override;
    int ReleaseLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                    const ISPathHeadwater *source) override;

private:
    static bool IsPreviewOutport(unsigned outport, SIGNAL_OUTPUT outOutput);
    static unsigned PreviewKey(unsigned inport);
    int m_previewLimit = 32;
    std::map<unsigned, int> m_preview;
};

// ---- IP-video admission by a disabled-model list -----------------------------

class CDisableIpVideoRule : public CDeviceRule {
public:
    void Init(const std::wstring &model) override;
    int GetInportMaxRefCount(unsigned, const std::set<SIGNAL_OUTPUT> &) const override { return -1; }
    using CInportRule::CheckLink;
    SPATHRESULT CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                          const ISPathHeadwater *source) const override;
    int CaptureLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) override { return -1; }
    int ReleaseLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) override { return -1; }
    bool IsSupportModel(const std::wstring &model, bool) const override { return !IsDisabled(model); }
    void ListDisabledModels(std::set<std::wstring> *out) const;

protected:
    bool IsDisabled(const std::wstring &model) const;
    // IP video from a disabled model.
    bool RefusesSource(SIGNAL_OUTPUT output, const ISPathHeadwater *source) const;
    ModelSetPtr m_disabled;
};

// A channel budget per signal output for roads that end at the device.
class CIPChannelRule : public CDisableIpVideoRule {
public:
    void Init(const std::wstring &model) override;
    int GetInportMaxRefCount(unsigned inport, const std::set<SIGNAL_OUTPUT> &outputs) const override;
    using CInportRule::CheckLink;
    SPATHRESULT CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                          const ISPathHeadwater *source) const override;
    int CaptureLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT,
                    const ISPathHeadwater *source) override;
    int ReleaseLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT,
                    const ISPathHeadwater *source) override;
    int GetDeviceRefCount(const std::wstring &) const override;

private:
    int Count(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, const ISPathHeadwater *source, int delta);
    std::wstring m_model;
    int m_total = 0;
    int m_ipSources = 16;
    int m_ipRoads = 0;
    int m_breloSources = 0;
    int m_breloRoads = 0;
    int m_appWindows = 8;
    std::map<std::pair<int, std::wstring>, int> m_ipUse;
    std::map<std::wstring, int> m_breloUse;
    std::map<unsigned, int> m_inportUse;
    int m_appUse = 0;
};

} // namespace qsv
