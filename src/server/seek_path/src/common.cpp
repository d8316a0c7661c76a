// The exported small classes of the finder (route sources, the rule bases,
// the device records) and the text helpers every part of the finder uses.
#include "finder_p.h"

#include <cwchar>

// ---- text helpers -------------------------------------------------------------

namespace seekpath {

namespace {
wchar_t Lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }
} // namespace

bool EqualNoCase(const std::wstring &a, const std::wstring &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool StartsWithNoCase(const std::wstring &text, const wchar_t *prefix)
{
    size_t n = std::wcslen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(text[i]) != Lower(prefix[i]))
            return false;
    return true;
}

bool ContainsNoCase(const std::wstring &text, const wchar_t *part)
{
    size_t n = std::wcslen(part);
    if (n == 0)
        return true;
    for (size_t i = 0; i + n <= text.size(); ++i) {
        size_t k = 0;
        while (k < n && Lower(text[i + k]) == Lower(part[k]))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

bool Contains(const std::wstring &text, const wchar_t *part) { return text.find(part) != std::wstring::npos; }

std::wstring DeviceKeyOf(const std::wstring &id)
{
    size_t bar = id.rfind(L'|');
    return bar == std::wstring::npos ? id : id.substr(bar + 1);
}

bool IsDecoderType(int type)
{
    return type == RT_NDECOLLATOR || type == RT_CUBENDECOLLATOR || type == RT_PROCNDECOLLATOR;
}

bool IsDistributorType(int type) { return type == RT_DISTRIBUTOR || type == RT_PROCDISTRIBUTOR; }

bool HasAny(const std::set<int> &outputs, std::initializer_list<int> wanted)
{
    for (int w : wanted)
        if (outputs.count(w))
            return true;
    return false;
}

int FirstOutput(const std::set<int> &outputs) { return outputs.empty() ? 0 : *outputs.begin(); }

bool IsVideoPlatformModel(const std::wstring &model)
{
    return StartsWithNoCase(model, L"zorq-") || StartsWithNoCase(model, L"zorq_");
}

} // namespace seekpath

// ---- keys ---------------------------------------------------------------------------

bool SPathKeyLess(const std::wstring *a, const std::wstring *b)
{
    if (!a || !b)
        return !a && b;
    return *a < *b;
}

bool SPathKeyEqual(const std::wstring *a, const std::wstring *b)
{
    if (!a || !b)
        return a == b;
    return *a == *b;
}

// ---- route sources ----------------------------------------------------------------

const bool SPathSource::CT_OUTPORT = false;
const bool SPathSource::CT_INPORT = true;

SPathSource::SPathSource(const std::wstring *i, int p, bool d, int t, const TVK_RESOURCE *r)
    : id(i), port(p), direction(d), type(t), resource(r)
{}

namespace {
int CompareIds(const std::wstring *a, const std::wstring *b)
{
    static const std::wstring empty;
    const std::wstring &x = a ? *a : empty;
    const std::wstring &y = b ? *b : empty;
    return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
}
} // namespace

bool SPathSource::operator<(const SPathSource &o) const
{
    int c = CompareIds(id, o.id);
    if (c != 0)
        return c < 0;
    if (port != o.port)
        return static_cast<unsigned>(port) < static_cast<unsigned>(o.port);
    return direction < o.direction;
}

bool SPathSource::operator==(const SPathSource &o) const
{
    return CompareIds(id, o.id) == 0 && port == o.port && direction == o.direction;
}

// ---- rule bases -------------------------------------------------------------------

ISPathHeadwater::~ISPathHeadwater() = default;
CSPathDeviceRule::~CSPathDeviceRule() = default;
CInportRule::~CInportRule() = default;

void CInportRule::Init(const std::wstring &) {}
int CInportRule::GetInportMaxRefCount(unsigned, const std::set<SIGNAL_OUTPUT> &) const { return 0; }
SPATHRESULT CInportRule::CheckLink(unsigned, SIGNAL_OUTPUT, const std::list<std::unique_ptr<ISPathHeadwater>> &) const
{
    return MakeSPathResult(kSPathNoRoad);
}
SPATHRESULT CInportRule::CheckLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) const
{
    return 0;
}
int CInportRule::CaptureLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) { return 0; }
int CInportRule::ReleaseLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) { return 0; }
int CInportRule::GetMaxScreen(unsigned, const std::set<SIGNAL_OUTPUT> &) const { return 0; }
void CInportRule::SetMaxScreen(unsigned, const SIGNAL_OUTPUT &, int) {}
void CInportRule::ReplaceMaxScreen(unsigned, unsigned, const SIGNAL_OUTPUT &) {}
void CInportRule::InitGroupDecoder(const std::wstring &, unsigned, unsigned) {}
void CInportRule::CaptureChannelDecoder(unsigned, unsigned) {}
unsigned CInportRule::GetChannelDecoder(unsigned, bool) const { return 0; }
void CInportRule::ReleaseChannelDecoder(unsigned) {}
bool CInportRule::CheckNDecollatorDecoder(const std::set<std::wstring> &, unsigned) const { return true; }
int CInportRule::GetSignalCount(unsigned, bool) const { return 0; }
bool CInportRule::EnableIpVideoMatrix() const { return true; }
bool CInportRule::IsSupportModel(const std::wstring &, bool) const { return false; }
void CInportRule::GetSupportModel(std::set<std::wstring> &, std::set<std::wstring> *, bool) const {}
bool CInportRule::IsEnable() const { return true; }
bool CInportRule::IsEnableInport(unsigned, SIGNAL_OUTPUT) const { return true; }
bool CInportRule::IsEnableOutport(unsigned, SIGNAL_OUTPUT) const { return true; }
void CInportRule::SetEnableInport(unsigned, SIGNAL_OUTPUT, bool) {}
int CInportRule::GetDeviceRefCount(const std::wstring &) const { return -1; }
void CInportRule::SetSpecialIPChannel(unsigned, const std::wstring &) {}
bool CInportRule::IsSupportSpecialIPChannelModel(unsigned, const std::wstring &, bool &) const { return false; }

unsigned CInportRule::Model2Decoder(const std::wstring &streamMode) const
{
    return seekpath::Names265Only(streamMode) ? 4 : 2;
}

bool CInportRule::CheckMode(const std::wstring &streamMode, unsigned decoderMask) const
{
    if (decoderMask == 0)
        return true;
    return (decoderMask & Model2Decoder(streamMode)) != 0;
}

bool CInportRule::CheckModePri(const std::wstring &streamMode, unsigned decoderMask) const
{
    if (decoderMask == 0)
        return false;
    return ((decoderMask & 4u) != 0) == seekpath::Names265Only(streamMode);
}

// ---- device records ------------------------------------------------------------------

SPathDevice::SPathDevice(std::wstring i, int t, std::wstring m) : id(std::move(i)), type(t), model(std::move(m)) {}
SPathDevice::~SPathDevice() = default;
SPathSignal::~SPathSignal() = default;
SPathSwitchDevice::~SPathSwitchDevice() = default;
SPathProcDisplay::~SPathProcDisplay() = default;
SPathProcessor::~SPathProcessor() = default;
SPathDistributor::~SPathDistributor() = default;
SPathMatrix::~SPathMatrix() = default;
SPathCubeLoop::~SPathCubeLoop() = default;
SPathCubeInterface::~SPathCubeInterface() = default;
SPathDVS::~SPathDVS() = default;
SPathNDecollator::~SPathNDecollator() = default;
