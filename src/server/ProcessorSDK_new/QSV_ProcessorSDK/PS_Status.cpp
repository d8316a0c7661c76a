// Command status records: see PS_Status.h.
#include "PS_Status.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <sstream>

namespace psdk {

using namespace shared; // the text conversions

std::uint64_t ResolveStatus(StatusNode &node, std::uint32_t defaultLow, std::uint32_t defaultHigh)
{
    if (node.children.empty()) {
        if (node.code == 0)
            node.code = MakeCode(defaultLow, defaultHigh);
        return node.code;
    }
    bool anyOk = false, anyFail = false, allZero = true;
    std::uint64_t lastFail = 0;
    for (auto &child : node.children) {
        const std::uint64_t c = ResolveStatus(child, defaultLow, defaultHigh);
        const std::uint32_t low = CodeStatus(c);
        if (low == kStatusOk || low == kStatusPartly) {
            anyOk = true;
        } else {
            anyFail = true;
            lastFail = c;
        }
        if (low != kStatusOk)
            allZero = false;
    }
    if (node.code == 0) {
        if (anyOk && anyFail)
            node.code = MakeCode(kStatusPartly, kModuleSdk);
        else if (allZero)
            node.code = MakeCode(kStatusOk, kModuleSdk);
        else if (!anyOk)
            node.code = lastFail;
        else
            node.code = MakeCode(kStatusPartly, kModuleSdk); // successes, some partly
    }
    return node.code;
}

std::wstring ResultDocument::Print() const
{
    if (!doc_->first_child())
        return {};
    std::ostringstream out;
    doc_->save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return UTF8ToUTF16(out.str());
}

} // namespace psdk
