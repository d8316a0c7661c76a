// The device list dialog (see BaseDeviceInfoDlg.h).
#include <QCL_SoftwareUI/BaseDeviceInfoDlg.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

namespace {

// Template 7049 (309 x 177 dialog units) in pixels: x 3/2, y 13/8.
QRect DevInfoUnits(int x, int y, int w, int h) { return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8); }

// The model is a member of the device and signal records, not reached through the base type, so
// the casts find out which one this is. Other resources get an empty model cell.
std::wstring ModelOf(const TVK_RESOURCE &r)
{
    if (auto *device = dynamic_cast<const BASE_DEVICE_RESOURCE *>(&r))
        return device->model;
    if (auto *signal = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(&r))
        return signal->model;
    return {};
}

} // namespace

CBaseDeviceInfoDlg::CBaseDeviceInfoDlg(QWidget *parent) : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU)
{
    QWidget *client = Client();
    m_first = new CSUIButton(client);
    // Integer division rounds down: this becomes x 297, y 253, width 75, height 22.
    m_first->setGeometry(DevInfoUnits(198, 156, 50, 14));
    // The UI library's own "Yes"/"No" until the caller's module names its own.
    const auto libraryText = [](const wchar_t *key, const wchar_t *english) {
        const std::wstring &text = getLangDesc(ui::LibraryModuleName(), key);
        return QString::fromStdWString(text.empty() ? std::wstring(english) : text);
    };
    m_first->setText(libraryText(L"IDOK", L"Yes"));
    m_first->setDefault(true);
    ui::SetCtrlId(m_first, kFirstId);
    m_second = new CSUIButton(client);
    m_second->setGeometry(DevInfoUnits(252, 156, 50, 14));
    m_second->setText(libraryText(L"IDCANCEL", L"No"));
    ui::SetCtrlId(m_second, kSecondId);
    m_list = new CSUIListCtrl(client);
    m_list->setGeometry(DevInfoUnits(7, 20, 295, 131));
    ui::SetCtrlId(m_list, kListId);
    m_label = new CSUIStatic(client);
    m_label->setGeometry(DevInfoUnits(7, 7, 295, 11));
    ui::SetCtrlId(m_label, kLabelId);
    resize(DevInfoUnits(0, 0, 309, 177).size());
    // Both buttons end the dialog through done() with the ui codes, so the caller compares the
    // result with IDOK or IDCANCEL.
    connect(m_first, &QPushButton::clicked, this, [this] { done(ui::IDOK); });
    connect(m_second, &QPushButton::clicked, this, [this] { done(ui::IDCANCEL); });
}

CBaseDeviceInfoDlg::~CBaseDeviceInfoDlg() = default;

// QDialog's own reject would end with Rejected, which is 0; this keeps the result the same as for
// the second button.
void CBaseDeviceInfoDlg::reject() { done(ui::IDCANCEL); }

bool CBaseDeviceInfoDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    std::wstring caption;
    // The dialog borrows the title of the top-level window it belongs to; without a parent it uses
    // the explorer's name.
    if (parentWidget())
        caption = parentWidget()->window()->windowTitle().toStdWString();
    else
        GetTVKExplorerName(caption);
    setWindowTitle(QString::fromStdWString(caption));
    m_label->SetWindowText(m_message);

    const std::wstring module = ui::CurrentResourceModuleName();
    // The constructor's text stays when the module has no entry, so a button is not left blank.
    if (const std::wstring &ok = getLangDesc(module, L"IDOK"); !ok.empty())
        m_first->setText(QString::fromStdWString(ok));
    if (const std::wstring &cancel = getLangDesc(module, L"IDCANCEL"); !cancel.empty())
        m_second->setText(QString::fromStdWString(cancel));

    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Headings and widths pair up by index, and the loop's 3 must change with them. The rows below
    // fill the columns in this same order.
    const wchar_t *headings[] = {L"IDS_STR_RESOURCETYPE", L"IDS_STR_RESOURCENAME", L"IDS_STR_RESOURCEMODEL"};
    const int widths[] = {70, 248, 120};
    for (int c = 0; c < 3; ++c) {
        m_list->InsertColumn(c, getLangDesc(module, headings[c]).c_str(), ui::LVCFMT_LEFT, widths[c]);
        ++m_columns;
    }
    // Without a list the dialog still opens, with an empty table; null entries are skipped.
    if (m_resources) {
        int at = 0;
        for (const auto &r : *m_resources) {
            if (!r)
                continue;
            // The index returned is where the next row goes in, and the other two cells are
            // written to it. As long as it stays 0, resources A, B, C show as C, B, A.
            at = m_list->InsertItem(at, DeviceType2LocalStr(r->type).c_str());
            m_list->SetItemText(at, 1, r->name.c_str());
            m_list->SetItemText(at, 2, ModelOf(*r).c_str());
        }
    }
    return true;
}
