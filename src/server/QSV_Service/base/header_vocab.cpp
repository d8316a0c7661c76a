// Tests on the shared header vocabulary (see header_vocab.h).
#include "header_vocab.h"

#include "text_p.h"

namespace qsv {

bool IsInterSystemId(const std::wstring &id)
{
    return id.size() >= INTER_SYSTEM_ID_PREFIX.size() &&
           EqualsNoCase(std::wstring_view(id).substr(0, INTER_SYSTEM_ID_PREFIX.size()), INTER_SYSTEM_ID_PREFIX);
}

bool IsRaskModel(const std::wstring &model) { return model.find(RASK_MODEL_TOKEN) != std::wstring::npos; }

bool ReadPreviewConnection(const std::map<std::wstring, std::wstring> &params, PreviewConnection &out)
{
    auto get = [&](const std::wstring &k) {
        auto it = params.find(k);
        return it == params.end() ? std::wstring() : it->second;
    };
    out.address = get(KEY_M_IPADDR);
    const long long port = LeadingInt(get(KEY_M_NETPORT));
    out.port = static_cast<int>(port);
    out.notUdp = !EqualsNoCase(get(KEY_M_CTRLMODE), CTRLMODE_UDP);
    out.normalize = LeadingInt(get(KEY_NORMALIZE));
    return !out.address.empty() && !EqualsNoCase(out.address, L"127.0.0.1") && port <= 65535;
}

} // namespace qsv
