// What the seat windows share: wide-text conversions, skin colours by key
// and language texts with a fallback (the plug-in's own). GUI thread only.
#pragma once

#include "core/WallMgrModule.h"

#include <QCL_SoftwareUI/ImageTool.h>

#include <QColor>
#include <QString>

#include <string>

namespace wallmgr::seats::ui_p {

inline QString Q(const std::wstring &s) { return QString::fromStdWString(s); }
inline std::wstring W(const std::string &utf8) { return QString::fromStdString(utf8).toStdWString(); }
inline std::string U8(const QString &s) { return s.toUtf8().toStdString(); }
inline QColor Skin(const wchar_t *key) { return ui::SkinColor(key); }
using wallmgr::TextOr;

} // namespace wallmgr::seats::ui_p
