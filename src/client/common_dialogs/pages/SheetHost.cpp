// The sheet's side the pages see: the signal-type table, the combo filling,
// the request bracket (buttons and wait cursor), the library's texts.
#include "SheetHost.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QComboBox>
#include <QGuiApplication>

#include <cwctype>

namespace commontip {

const std::wstring &Text(const wchar_t *key) { return getLangDesc(kModuleName, key); }

int MessageBox(QWidget *owner, const std::wstring &text, const std::wstring &caption, unsigned type)
{
    // A box without a caption of its own says what it is: a question (two
    // answers or the question icon) "Confirm", anything else "Information".
    std::wstring shown = caption;
    if (shown.empty()) {
        const unsigned buttons = type & 0xF;
        const bool question = buttons == ui::MB_OKCANCEL || buttons == ui::MB_YESNO || buttons == ui::MB_YESNOCANCEL ||
                              (type & 0xF0) == ui::MB_ICONQUESTION;
        shown = Text(question ? L"IDS_CONFIRM" : L"IDS_STR_INFORMATION");
    }
    return CSUIMsgBox(owner, text.c_str(), shown.empty() ? nullptr : shown.c_str(), type);
}

std::wstring ResultLanguage()
{
    std::wstring code = getUIlang() ? getUIlang() : L"en";
    for (wchar_t &c : code)
        c = static_cast<wchar_t>(std::towupper(c));
    if (code != L"CHS" && code != L"CHT")
        code = L"EN";
    return code;
}

ChannelHeadings &Headings()
{
    static ChannelHeadings headings;
    return headings;
}

std::wstring SignalText(const std::set<int32_t> &codes)
{
    std::wstring text;
    for (int32_t c : codes) {
        if (!text.empty())
            text += L'/';
        if (const wchar_t *name = SignalOutput2Str(c))
            text += name;
    }
    return text;
}

CResourceSheetHost::CResourceSheetHost(std::shared_ptr<TVK_RESOURCE> record, int mode)
    : m_resource(std::move(record)), m_mode(mode)
{
    // The page list follows the record's class; it is known before any page
    // initialises, so the basic page's first load already offers "Outputs"
    // for devices with an output page.
    TVK_RESOURCE *r = m_resource.get();
    m_hasInputPage = dynamic_cast<MDEVICE_RESOURCE *>(r) != nullptr;
    m_hasOutputPage = dynamic_cast<MATRIX_RESOURCE *>(r) != nullptr;
    m_hasWinSizePage = r && r->type == RT_NDECOLLATOR;

    EnumSignalOutputEx(m_signalTypes);
    m_signalTypes.erase(20); // LOOP
    m_signalTypes.erase(22); // Quarter-Pic
    m_signalTypes.erase(0);  // UNKNOWN
    if (!r || r->type != RT_SIGNAL)
        m_signalTypes.erase(18); // APP: signals only
}

CResourceSheetHost::~CResourceSheetHost()
{
    while (m_busy > 0) { // answers dropped with the sheet
        --m_busy;
        QGuiApplication::restoreOverrideCursor();
    }
}

void CResourceSheetHost::FillSignalOutputCombo(QComboBox *combo, bool withPleaseSelect) const
{
    if (!combo)
        return;
    combo->clear();
    if (withPleaseSelect)
        combo->addItem(QString::fromStdWString(Text(L"IDS_STR_PLEASESELECT")), 0);
    for (const auto &[code, name] : m_signalTypes) {
        if (code == 255 && withPleaseSelect)
            continue;
        if (m_mode == kModeAdd && IsProcKvm(code, nullptr))
            continue;
        combo->addItem(QString::fromWCharArray(name), code);
    }
}

void CResourceSheetHost::BeginRequest()
{
    if (m_busy++ == 0) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        OnBusyChanged(true);
    }
}

void CResourceSheetHost::EndRequest()
{
    if (m_busy == 0)
        return;
    if (--m_busy == 0) {
        QGuiApplication::restoreOverrideCursor();
        OnBusyChanged(false);
    }
}

} // namespace commontip
