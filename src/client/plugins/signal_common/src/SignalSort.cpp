// The order of signals (see SignalSort.h).
#include <QCL_SignalCommon/SignalSort.h>

#include <QCL_PluginKit/ResourceNotifier.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

namespace SIGNAL_COMMON {

int CompareByName(const TVK_RESOURCE *a, const TVK_RESOURCE *b) { return pluginkit::CompareResourceOrder(a, b); }

int CompareByType(const TVK_RESOURCE *a, const TVK_RESOURCE *b)
{
    if (a && b) {
        auto rank = [](int type) { return type == 0x9001 ? 1 : type; };
        if (a->type != b->type)
            return rank(a->type) - rank(b->type);
        const auto *sa = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(a);
        const auto *sb = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(b);
        if (sa && sb && sa->output != sb->output)
            return sa->output - sb->output;
    }
    return CompareByName(a, b);
}

CSortFunMgr &CSortFunMgr::Instance()
{
    static CSortFunMgr instance;
    return instance;
}

CSortFunMgr::CSortFunMgr()
{
    auto byName = [](const std::shared_ptr<TVK_RESOURCE> &a, const std::shared_ptr<TVK_RESOURCE> &b) {
        return CompareByName(a.get(), b.get());
    };
    m_functions[0] = byName;
    m_functions[1] = byName;
    m_functions[2] = [](const std::shared_ptr<TVK_RESOURCE> &a, const std::shared_ptr<TVK_RESOURCE> &b) {
        return CompareByType(a.get(), b.get());
    };
}

const ResourceCompare *CSortFunMgr::Find(int mode) const
{
    auto it = m_functions.find(mode);
    return it == m_functions.end() ? nullptr : &it->second;
}

} // namespace SIGNAL_COMMON
