// What the seat windows share: wide-text conversions, skin colours by key
// and language texts with a fallback. GUI thread only.
#pragma once

#include "core/WallMgrModule.h"

#include <QCL_SoftwareUI/GlobalManager.h>

#include <QColor>
#include <QString>

#include <string>

namespace wallmgr::seats::ui_p {

inline QString Q(const std::wstring &s) { return QString::fromStdWString(s); }
inline std::wstring W(const std::string &utf8) { return QString::fromStdString(utf8).toStdWString(); }
inline std::string U8(const QString &s) { return s.toUtf8().toStdString(); }
inline QColor Skin(const wchar_t *key)
{
    const std::uint32_t ref = ui::GlobalManager::GetTextColorRef(key);
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}
// The language text of the key, or the fallback when the language has none.
inline std::wstring TextOr(const wchar_t *key, const wchar_t *fallback)
{
    const std::wstring &t = Text(key);
    return t.empty() ? std::wstring(fallback) : t;
}

} // namespace wallmgr::seats::ui_p
