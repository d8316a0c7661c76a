// The frame's host services: the default window caption settings.
#include "frame/HostServices.h"
#include "frame/MainFrame.h"

#include "app/OffUi.h"
#include "app/Texts.h"
#include "dialogs/XmlConfigDlg.h"
#include "options/CaptionSettings.h"

#include <QCL_SoftwareUI/ErrorDlg.h>

namespace explorer {

int RunDefaultCaptionSettings(const wchar_t *target, QWidget *parent)
{
    const std::wstring name = target ? target : L"";
    const bool global = name.empty();
    const std::wstring key = CaptionKey(name);
    const std::wstring language = L"CHS";
    const CaptionFetch fetch = WaitOffUi([key] { return FetchCaption(key); });
    if (RequestFailed(fetch.loadResult)) {
        ShowErrorSUIWnd(&fetch.loadResult, false, &language);
        return 0;
    }
    std::wstring title = Text(L"ID_DEFAULT_OSD_CONFIG");
    if (title.empty())
        title = L"Default window caption settings";
    OptionValues values = fetch.values;
    CXmlConfigDlg dlg(title, CaptionDescription(CaptionSignalOutputs(), fetch.models), values, parent);
    if (dlg.exec() != QDialog::Accepted)
        return 0;
    values[L"Global"] = global ? L"true" : L"false";
    const std::wstring text = WriteCaptionRecord(values);
    if (text.empty())
        return 0;
    const std::uint64_t result = WaitOffUi([key, text] { return SaveCaption(key, text); });
    if (RequestFailed(result)) {
        ShowErrorSUIWnd(&result, false, &language);
        return 0;
    }
    return 1;
}

} // namespace explorer

int CMainFrame::HostDefaultCaption(const wchar_t *target) { return explorer::RunDefaultCaptionSettings(target, this); }
