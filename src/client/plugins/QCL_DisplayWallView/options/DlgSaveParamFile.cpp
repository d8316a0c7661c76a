// The save-parameter-file dialog (see DlgSaveParamFile.h).
#include "DlgSaveParamFile.h"

#include "../canvas/CanvasPrompts.h"
#include "AwaitWorker.h"
#include "OptionRequests.h"
#include "OptionTexts.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace wallview {

using options::QText;
using options::Text;

namespace {
struct IgnoreBox {
    const wchar_t *key, *fallback, *option;
};
constexpr IgnoreBox kIgnoreBoxes[4] = {
    {L"IDC_CHECK_IGNORE_OSD", L"OSD", L"IgnoreOSDParam"},
    {L"IDC_CHECK_IGNORE_TRANS", L"Transparency", L"IgnoreTransParam"},
    {L"IDC_CHECK_IGNORE_SIGNAL_PARAM", L"Signal params", L"IgnoreSignalParam"},
    {L"IDC_CHECK_IGNORE_WND_SHEAR_PARAM", L"Window shear params", L"IgnoreWndShearParam"},
};
} // namespace

CDlgSaveParamFile::CDlgSaveParamFile(std::wstring *outName, std::wstring wallId, unsigned windowId,
                                     std::list<std::wstring> existing, bool showDefaultButton, QWidget *parent)
    : CSUIDialog(parent), m_outName(outName), m_wallId(std::move(wallId)), m_windowId(windowId),
      m_existing(std::move(existing)), m_showDefault(showDefaultButton),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"SaveParamFile"))
{
    setObjectName(QStringLiteral("DlgSaveParamFile"));
    setWindowTitle(QStringLiteral("保存参数文件"));
    resize(375, 170);
    m_name = new QComboBox(Client());
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setEditable(true);
    m_name->setInsertPolicy(QComboBox::NoInsert);
    m_name->lineEdit()->setMaxLength(kMaxNameLength);
    m_name->setGeometry(10, 10, 355, 24);
    auto *box = new QGroupBox(QStringLiteral("Ignore Params"), Client());
    box->setObjectName(QStringLiteral("ignoreBox"));
    box->setGeometry(10, 42, 355, 76);
    if (const std::wstring t = Text(L"IDC_STATIC_IGNORE_PARAMS"); !t.empty())
        box->setTitle(QString::fromStdWString(t));
    for (int i = 0; i < 4; ++i) {
        m_ignore[i] = new QCheckBox(QText(kIgnoreBoxes[i].key, kIgnoreBoxes[i].fallback), box);
        m_ignore[i]->setObjectName(QString::fromWCharArray(kIgnoreBoxes[i].option));
        m_ignore[i]->setGeometry(10 + (i % 2) * 170, 20 + (i / 2) * 26, 165, 22);
        m_ignore[i]->setChecked(true);
    }
    m_saveDefault = new QPushButton(QText(L"IDC_BUTTON_SAVE_DEF", L"保存为默认"), Client());
    m_saveDefault->setObjectName(QStringLiteral("saveDefault"));
    m_saveDefault->setGeometry(10, 130, 110, 28);
    m_save = new QPushButton(QText(L"IDC_BUTTON_SAVE", L"保存"), Client());
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setGeometry(175, 130, 90, 28);
    m_cancel = new QPushButton(QText(L"IDC_BUTTON_CANCEL", L"取消"), Client());
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setGeometry(275, 130, 90, 28);
    connect(m_save, &QPushButton::clicked, this, &CDlgSaveParamFile::OnSave);
    connect(m_saveDefault, &QPushButton::clicked, this, &CDlgSaveParamFile::OnSaveDefault);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CDlgSaveParamFile::~CDlgSaveParamFile() = default;

bool CDlgSaveParamFile::OnInitDialog()
{
    if (!CSUIDialog::OnInitDialog())
        return false;
    setWindowTitle(QText(L"IDD_FILENAMEDLG", L"保存参数文件"));
    for (const std::wstring &n : m_existing)
        m_name->addItem(QString::fromStdWString(n));
    m_name->setCurrentIndex(-1);
    m_name->setEditText(QString());
    m_saveDefault->setVisible(m_showDefault);
    return true;
}

std::list<DEVICE_OPTION_VALUE> CDlgSaveParamFile::IgnoreList() const
{
    std::list<DEVICE_OPTION_VALUE> list;
    for (int i = 0; i < 4; ++i)
        if (m_ignore[i]->isChecked()) {
            DEVICE_OPTION_VALUE v;
            v.oid = kIgnoreBoxes[i].option;
            v.value = L"1";
            list.push_back(std::move(v));
        }
    return list;
}

void CDlgSaveParamFile::OnSave()
{
    const std::wstring name = m_name->currentText().toStdWString();
    if (name.empty()) {
        CanvasPrompts::Instance().MessageBox(this, Text(L"IDC_PARMFILE_NOEMPTY", L"The file name may not be empty."),
                                             L"", ui::MB_OK);
        m_name->setFocus();
        return;
    }
    // Equal in the natural order, letter case aside: the same file.
    const bool exists = std::any_of(m_existing.begin(), m_existing.end(), [&](const std::wstring &e) {
        return !__ctstricmp(e, name) && !__ctstricmp(name, e);
    });
    if (exists &&
        CanvasPrompts::Instance().MessageBox(
            this, Text(L"IDC_PARMFILE_EXISTEOROVERIDDED", L"The file exists. Overwrite it?"), Text(L"IDC_SAVED_TIP"),
            ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) {
        m_name->setFocus();
        return;
    }
    if (SaveAs(name) && m_outName)
        *m_outName = name;
}

void CDlgSaveParamFile::OnSaveDefault() { SaveAs(DEFAULT_PARAM_FILE); }

bool CDlgSaveParamFile::SaveAs(const std::wstring &name)
{
    struct Save {
        std::wstring end;
    };
    auto s = std::make_shared<Save>();
    const std::wstring wall = m_wallId;
    const unsigned window = m_windowId;
    const std::list<DEVICE_OPTION_VALUE> ignore = IgnoreList();
    const auto result = options::AwaitOnWorker<std::uint64_t>(*m_worker, this, Client(), [s, wall, name, window, ignore] {
        return SaveParamFileEx(wall, name, window, ignore, s->end, 3000);
    });
    // Only status 0 is a save: the master answers 1 when it could not read
    // the window's parameters, and that file holds nothing of them.
    if (result && options::StatusOf(*result) == 0) {
        accept();
        return true;
    }
    // The dialog ends before its result shows: the result window is then
    // the window's the save was asked from and opens above it (shown first,
    // it passed to that window as this one went, and could come out under it).
    reject();
    if (result && s->end.empty()) {
        CanvasPrompts::Instance().ShowError(*result);
    } else if (result) {
        options::ShowDeviceFailure(*m_worker, this, *result, s->end);
    }
    return false;
}

} // namespace wallview
