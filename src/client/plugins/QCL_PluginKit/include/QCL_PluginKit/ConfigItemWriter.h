// The configuration-item writer of the client plug-ins: sets the "value" of
// one item of a configuration-item file beside the client program (root
// "result", element "config", "item" elements with "oid" and "value"), the
// file the services read ("ServiceMgrConfig.xml").
//
// The key is compared as data, never built into a query. A file that does
// not load is left untouched and never created; otherwise a missing
// "result"/"config" is added with the item. The file is written to a
// temporary file and renamed over the old one, so a reader never sees it
// half written. A failed write is logged and answered false. Any thread.
#pragma once

#include <string>

namespace pluginkit {

// file: a plain file name in the client program's folder.
bool SetConfigItemValue(const std::wstring &file, const std::wstring &key, const std::wstring &value);
// The same on a full path.
bool SetConfigItemValueAt(const std::wstring &path, const std::wstring &key, const std::wstring &value);

} // namespace pluginkit
