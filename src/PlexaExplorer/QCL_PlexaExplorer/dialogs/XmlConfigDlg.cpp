// The XML configuration dialog.
#include "dialogs/XmlConfigDlg.h"

#include "app/Texts.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <algorithm>

#include <cwchar>

namespace {

// Template 154 (286 x 300 dialog units) in pixels.
constexpr int kClientWidth = 429, kClientHeight = 488;
const QRect kFrameRect(10, 11, 408, 436);
const QRect kOkRect(261, 453, 75, 23);
const QRect kCancelRect(343, 453, 75, 23);

void Split(std::map<std::wstring, std::wstring> &values, const wchar_t *key, const std::wstring &prefix)
{
    const auto it = values.find(key);
    if (it == values.end())
        return;
    // A decimal reading: a text that is no number reads as 0.
    const long long n = std::wcstoll(it->second.c_str(), nullptr, 10);
    values[prefix + L".Red"] = std::to_wstring(n & 255);
    values[prefix + L".Green"] = std::to_wstring((n >> 8) & 255);
    values[prefix + L".Blue"] = std::to_wstring((n >> 16) & 255);
}

} // namespace

CXmlConfigDlg::CXmlConfigDlg(std::wstring title, std::wstring xml, std::map<std::wstring, std::wstring> &values,
                             QWidget *parent)
    : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU), m_title(std::move(title)), m_xml(std::move(xml)),
      m_values(values)
{
    setObjectName(QStringLiteral("XmlConfigDlg"));
    setWindowTitle(QStringLiteral("XML"));
    resize(kClientWidth, kClientHeight);
    m_frame = new QWidget(Client());
    m_frame->setGeometry(kFrameRect);
    m_frame->hide();
    ui::SetCtrlId(m_frame, kFrameId);
    m_grid = new CXMLPropertyGridCtrl(nullptr, Client());
    ui::SetCtrlId(m_grid, kGridId);
    m_grid->setGeometry(kFrameRect);
    m_ok = new CSUIButton(Client());
    m_ok->CreatePushButton(kOkRect, Client(), ui::IDOK, L"OK", 0);
    m_cancel = new CSUIButton(Client());
    m_cancel->CreatePushButton(kCancelRect, Client(), ui::IDCANCEL, L"Cancel", 0);
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnBnClickedOk(); });
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

CXmlConfigDlg::~CXmlConfigDlg() = default;

bool CXmlConfigDlg::OnInitDialog()
{
    const bool result = CSUIDialog::OnInitDialog();
    if (const std::wstring &t = explorer::Text(L"IDOK"); !t.empty())
        m_ok->setText(QString::fromStdWString(t));
    if (const std::wstring &t = explorer::Text(L"IDCANCEL"); !t.empty())
        m_cancel->setText(QString::fromStdWString(t));
    m_grid->EnableHeaderCtrl(false, L"Property", L"Value");
    m_grid->EnableDescriptionArea(true);
    m_grid->MarkModifiedProperties(true);
    m_grid->RemoveAllProperties();
    // The settings are one list: no group heading over them (the grid would
    // head loose items with its own "MISC"), and a name column wide enough
    // for names such as "Show the default caption".
    m_grid->SetIsShowGrouIfOneGroup(false);
    m_grid->SetColumnWidth(std::max(m_grid->GetLeftColumnWidth(), kFrameRect.width() / 2));
    setWindowTitle(QString::fromStdWString(m_title));
    if (!m_xml.empty()) {
        std::wstring xml = m_xml;
        m_grid->UpdateXML(xml);
        m_grid->SetValue(m_values);
    }
    m_grid->AdjustLayout();
    return result;
}

void CXmlConfigDlg::SplitColours(std::map<std::wstring, std::wstring> &values)
{
    Split(values, L"DOVAWND.FontColor", L"Font");
    Split(values, L"DOVAWND.FontBackgroundColor", L"Background");
}

void CXmlConfigDlg::OnBnClickedOk()
{
    m_grid->FinalUpdate();
    m_grid->GetData(m_values);
    SplitColours(m_values);
    accept();
}
