// The manager's language texts: every text is looked up under the program's
// module name ("QSV_ServiceMgr" unless set; tests set it) with its key.
#pragma once

#include <QString>

#include <string>

namespace svcmgr {

const std::wstring &ModuleName();
void SetModuleName(const std::wstring &name);
// Loads "lang/<module>_<code>.xml" of the folder given (with trailing '/').
void LoadTexts(const std::wstring &langFolder);

const std::wstring &Text(const std::wstring &key);
inline QString QText(const std::wstring &key) { return QString::fromStdWString(Text(key)); }

} // namespace svcmgr
