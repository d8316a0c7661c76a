// The local applications of a mode: entries of the mode's "Local App"
// section (key: a prefix, "+", the program's path; value: its arguments),
// started after the mode was applied. They are commands stored on the master
// and run on every client that applies the mode, so each is started as an
// argument list, never through a shell, with no descriptor of ours, only
// when its path is absolute and names an existing executable file; each start
// is logged (program, arguments, mode, result). A failed start is recorded
// with the system's message and the others still start.
// Any thread (the request worker runs them after a successful apply).
#pragma once

#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <functional>
#include <list>
#include <string>

namespace pluginkit {

inline constexpr wchar_t kLocalAppSection[] = L"Local App";

struct LOCAL_APP_RESULT {
    std::wstring path;
    int started = 0;
    std::wstring error;
};

// Starts one program with a command line (the program's path quoted, then
// the entry's value); 0 on success, else an errno-style code.
using ProcessStarter = std::function<int(const std::wstring &program, const std::wstring &commandLine)>;
// Null restores the real starter.
void ReplaceProcessStarter(ProcessStarter starter);
// One argument of a starter's command line: in double quotes, inner quotes
// escaped (\"), as RunAppWithCommand splits it back.
std::wstring QuotedArgument(const std::wstring &argument);

// The mode from the local store (detailed), then its applications.
void StartModeLocalApps(const std::wstring &modeId, std::list<LOCAL_APP_RESULT> &out);
void StartLocalAppsOf(const MODE_RESOURCE &mode, std::list<LOCAL_APP_RESULT> &out);

// The result windows' form of the results.
std::list<LOCAL_APP_ERROR_INFO> ToErrorInfo(const std::list<LOCAL_APP_RESULT> &results);

} // namespace pluginkit
