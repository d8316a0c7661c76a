// Start and stop of the UI library, the scoped resource switch, IsWndOf and
// the application base class of the client's plug-ins.
//
// A host calls StartupQCLSoftwareUI, then ui::GlobalManager::Startup, before
// it creates any skinned window; ShutdownQCLSoftwareUI at exit. Starts and
// stops may come from any thread; the count and the first-start steps are
// serialised by one mutex.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <functional>
#include <string>

class QWidget;

PLEXA_EXTERN_C void StartupQCLSoftwareUI(int *reserved);
PLEXA_EXTERN_C void ShutdownQCLSoftwareUI();
// True when the widget's window-class name equals className, case ignored;
// false for a null widget.
PLEXA_EXTERN_C int IsWndOf(const wchar_t *className, QWidget *wnd);

// The shared editor captions, filled at the first start.
PLEXA_API extern std::wstring g_strCaptionMin;
PLEXA_API extern std::wstring g_strCaptionMax;
PLEXA_API extern std::wstring g_strCaptionDefault;
PLEXA_API extern std::wstring g_strCaptionRefresh;
PLEXA_API extern std::wstring g_strCaptionChoose;
PLEXA_API extern std::wstring g_strCaptionDesc;

// While one lives on a thread, the library is that thread's current resource
// module: the module whose language table the library's lookups read.
class PLEXA_API CSUIAutoChangeInstance {
public:
    CSUIAutoChangeInstance();
    ~CSUIAutoChangeInstance();
    CSUIAutoChangeInstance(const CSUIAutoChangeInstance &) = delete;
    CSUIAutoChangeInstance &operator=(const CSUIAutoChangeInstance &) = delete;

private:
    void *m_previous = nullptr;
    bool m_switched = false;
};

// Base of the plug-ins' application objects.
class PLEXA_API CSUIWinApp {
public:
    CSUIWinApp() = default;
    virtual ~CSUIWinApp() = default;

    // A standard message box whose caption is the client program's display
    // name; the application's own name is left as it was.
    virtual int DoMessageBox(const std::wstring &prompt, unsigned type, unsigned promptId);
};

namespace ui {

// The library's own module (its shared object; the program when the library
// is linked statically into a test).
PLEXA_API void *LibraryModule();
// The calling thread's current resource module: null is the program.
PLEXA_API void *CurrentResourceModule();
// The name of the current resource module's language table.
PLEXA_API std::wstring CurrentResourceModuleName();
// The library's own language table name.
PLEXA_API std::wstring LibraryModuleName();
// A text of the library's language table; def when the text is empty.
PLEXA_API std::wstring LibText(const std::wstring &key, const std::wstring &def = {});

// Steps that upper layers of the library add to the first start (the caption
// painters load their skins), run in the order added, after the texts.
PLEXA_API void AddFirstStartStep(std::function<void()> step);

// Start count, and how often the first-start steps ran (for tests).
PLEXA_API int StartCount();
PLEXA_API int FirstStartRuns();

} // namespace ui
