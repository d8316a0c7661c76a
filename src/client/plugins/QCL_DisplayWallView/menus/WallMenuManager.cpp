// The wall view's menu manager: its built-in description and check table.
#include "WallMenuManager.h"

#include "../WallViewConstants.h"

#include <QCL_PlexaExplorerHelper/Connection.h>

#include <QFile>

namespace wallview {

namespace {
// The check table: item, key, value.
struct CheckRow {
    std::uint32_t item;
    const wchar_t *key;
    const wchar_t *value;
};
constexpr CheckRow kCheckRows[] = {{9, L"CubePower", L"ON"}, {12, L"CubePower", L"OFF"}};
} // namespace

CWallMenuManager::CWallMenuManager() : CXmlMenuManger(nullptr) { SetLanguageSection(kModuleName); }

CWallMenuManager::~CWallMenuManager() = default;

CWallMenuManager &CWallMenuManager::GetInstance()
{
    // The function-local static is built on the first call, and C++ guarantees that one thread
    // builds it while others wait. The private constructor leaves this as the way to get an
    // instance.
    static CWallMenuManager instance;
    return instance;
}

int CWallMenuManager::LoadDefaultXml(std::wstring &out)
{
    // The description comes from the Qt resources. Both failure returns leave `out` as the caller
    // passed it, so it may be used only after a 1.
    QFile file(QStringLiteral(":/displaywallview/5036.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return 0;
    out = QString::fromUtf8(bytes).toStdWString();
    return 1;
}

bool CWallMenuManager::IsAdministrator() const
{
    return m_adminOverride ? *m_adminOverride : CXmlMenuManger::IsAdministrator();
}

bool IsWallMenuItemChecked(std::uint32_t itemId, const MenuStateList &state)
{
    for (const CheckRow &row : kCheckRows) {
        if (row.item != itemId)
            continue;
        // Stays empty when the state has no such key, and an empty value matches neither "ON" nor
        // "OFF", so the item is unchecked.
        std::wstring value;
        for (const auto &[key, v] : state)
            if (key == row.key) {
                value = v;
                break;
            }
        // The first row for an item decides, so a second row with the same item number would never
        // be reached.
        return value == row.value;
    }
    return false;
}

} // namespace wallview
