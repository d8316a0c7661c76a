// Pane ids kept across runs.
#include "frame/PaneIdAllocator.h"

#include "app/Profile.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>

#include <QStringList>

#include <cwctype>

namespace explorer {

namespace {
const QString kLayoutSection = QStringLiteral("PluginLayout");
const QString kPaneIds = QStringLiteral("PaneIDs");
} // namespace

CPluginPanelIDAllocator &CPluginPanelIDAllocator::Instance()
{
    static CPluginPanelIDAllocator allocator;
    return allocator;
}

// The GUID is lower-cased so that the same plug-in yields the same key whatever case the
// conversion returns; the maps compare keys exactly.
std::wstring CPluginPanelIDAllocator::Key(const GUID &plugin, long paneKey)
{
    std::wstring guid;
    ConvertUuidToTString(plugin, guid);
    for (wchar_t &c : guid)
        c = static_cast<wchar_t>(std::towlower(c));
    return guid + L":" + std::to_wstring(paneKey);
}

// Has to run before Load, because it also clears the saved table and would put ids taken by saved
// panes back into the pool.
void CPluginPanelIDAllocator::FillPool(unsigned start, unsigned end)
{
    m_saved.clear();
    m_handedOut.clear();
    m_pool.clear();
    m_exhaustedLogged = false;
    for (unsigned id = start; id <= end; ++id)
        m_pool.insert(id);
}

bool CPluginPanelIDAllocator::Load()
{
    const QVariant value = CExplorerProfile::GetValue(kLayoutSection, kPaneIds);
    if (!value.isValid())
        return false;
    m_saved.clear();
    for (const QString &entry : value.toStringList()) {
        // Splits at the last equals sign: "abc:7=61210" gives key "abc:7" and id 61210. With no
        // sign, or nothing before it, ok stays false and the entry is skipped.
        const qsizetype at = entry.lastIndexOf(QLatin1Char('='));
        bool ok = false;
        const int id = at > 0 ? entry.mid(at + 1).toInt(&ok) : 0;
        if (!ok)
            continue; // an entry that does not read is left out
        m_saved[entry.left(at).toStdWString()] = id;
    }
    // Keeps a new key from getting an id that belongs to a saved pane. Erasing an id outside the
    // pool has no effect.
    for (const auto &[key, id] : m_saved)
        m_pool.erase(static_cast<unsigned>(id));
    return true;
}

void CPluginPanelIDAllocator::Save() const
{
    QStringList entries;
    // Saved panes that were not requested through Allocate in this run drop out of the stored list
    // here.
    for (const auto &[key, id] : m_handedOut)
        entries << QString::fromStdWString(key) + QLatin1Char('=') + QString::number(id);
    CExplorerProfile::SetValue(kLayoutSection, kPaneIds, entries);
}

int CPluginPanelIDAllocator::Allocate(const GUID &plugin, long paneKey, int fallback, bool *isNew)
{
    const std::wstring key = Key(plugin, paneKey);
    if (isNew)
        *isNew = false;
    int id = fallback;
    if (auto saved = m_saved.find(key); saved != m_saved.end()) {
        id = saved->second;
    } else if (auto handed = m_handedOut.find(key); handed != m_handedOut.end()) {
        id = handed->second;
    } else {
        if (!m_pool.empty()) {
            // The set is ordered, so this takes the smallest free id.
            id = static_cast<int>(*m_pool.begin());
            m_pool.erase(m_pool.begin());
        } else if (!m_exhaustedLogged) {
            m_exhaustedLogged = true;
            LogHelper::GetInstance()->Error(L"CPluginPanelIDAllocator::Allocate", __LINE__,
                                            L"No pane id left for {0}", key);
        }
        if (isNew)
            *isNew = !m_saved.empty();
    }
    // A negative fallback is not recorded, so it never reaches the profile and the next call for
    // this key tries the pool again.
    if (id >= 0)
        m_handedOut[key] = id;
    return id;
}

} // namespace explorer
