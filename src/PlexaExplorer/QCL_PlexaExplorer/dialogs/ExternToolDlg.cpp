// The external tools dialog.
#include "dialogs/ExternToolDlg.h"

#include "app/Texts.h"

#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <plexa_os/Paths.h>
#include <plexa_os/SysCalls.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>

#include <pugixml.hpp>

#include <filesystem>

namespace {

// Template 372 (441 x 276 dialog units) in pixels.
constexpr int kClientWidth = 662, kClientHeight = 449;

bool SameNoCase(const std::wstring &a, const std::wstring &b)
{
    return QString::fromStdWString(a).compare(QString::fromStdWString(b), Qt::CaseInsensitive) == 0;
}

bool SameTool(const EXTERN_TOOL_ITEM &a, const EXTERN_TOOL_ITEM &b)
{
    return a.value == b.value && a.DirPath == b.DirPath && a.IconPath == b.IconPath && a.bValid == b.bValid &&
           a.ExtraData == b.ExtraData;
}

QLineEdit *MakeEdit(QWidget *parent, int id, const QRect &rect)
{
    auto *edit = new QLineEdit(parent);
    edit->setGeometry(rect);
    edit->setProperty("plexaControlId", id);
    edit->setObjectName(QStringLiteral("ExternTool%1").arg(id));
    return edit;
}

} // namespace

CExternToolDlg::CExternToolDlg(std::wstring configFile, std::function<void()> restart, QWidget *parent)
    : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU), m_configFile(std::move(configFile)),
      m_restart(std::move(restart))
{
    setObjectName(QStringLiteral("ExternToolDlg"));
    setWindowTitle(QStringLiteral("外部工具"));
    resize(kClientWidth, kClientHeight);
    QWidget *c = Client();
    struct Label {
        int id;
        const wchar_t *text;
        QRect rect;
    } labels[] = {
        {1058, L"应用程序列表：", QRect(12, 10, 200, 20)}, {1059, L"应用程序名称：", QRect(240, 40, 130, 22)},
        {1060, L"安装路径：", QRect(240, 80, 130, 22)},      {1061, L"图标路径：", QRect(240, 120, 130, 22)},
        {1070, L"命令行参数：", QRect(240, 160, 130, 22)},   {1062, L"是否显示工具栏：", QRect(240, 200, 130, 22)},
    };
    for (const Label &l : labels) {
        auto *label = new CSUIStatic(c);
        label->CreateStatic(l.rect, c, l.id, l.text, ui::WS_CHILD | ui::WS_VISIBLE);
    }
    m_list = new QListWidget(c);
    m_list->setGeometry(12, 34, 210, 360);
    m_list->setProperty("plexaControlId", static_cast<int>(kList));
    m_list->setSortingEnabled(false);
    m_name = MakeEdit(c, kName, QRect(375, 40, 270, 24));
    m_path = MakeEdit(c, kPath, QRect(375, 80, 190, 24));
    m_icon = MakeEdit(c, kIcon, QRect(375, 120, 190, 24));
    m_args = MakeEdit(c, kArgs, QRect(375, 160, 270, 24));
    m_yes = new QCheckBox(QStringLiteral("是"), c);
    m_yes->setGeometry(375, 200, 80, 24);
    m_no = new QCheckBox(QStringLiteral("否"), c);
    m_no->setGeometry(465, 200, 80, 24);
    struct Btn {
        int id;
        const wchar_t *text;
        QRect rect;
    } buttons[] = {
        {kBrowsePath, L"浏览", QRect(570, 80, 75, 24)}, {kBrowseIcon, L"浏览", QRect(570, 120, 75, 24)},
        {kAdd, L"添加", QRect(375, 260, 80, 28)},       {kModify, L"修改", QRect(465, 260, 80, 28)},
        {kDelete, L"删除", QRect(555, 260, 80, 28)},    {ui::IDOK, L"确定", QRect(555, 405, 90, 30)},
    };
    for (const Btn &b : buttons) {
        auto *button = new CSUIButton(c);
        button->CreatePushButton(b.rect, c, static_cast<unsigned>(b.id), b.text, 0);
        m_buttons[b.id] = button;
    }
    m_ok = m_buttons[ui::IDOK];
    connect(m_buttons[kAdd], &QAbstractButton::clicked, this, &CExternToolDlg::OnAdd);
    connect(m_buttons[kModify], &QAbstractButton::clicked, this, &CExternToolDlg::OnModify);
    connect(m_buttons[kDelete], &QAbstractButton::clicked, this, &CExternToolDlg::OnDelete);
    connect(m_ok, &QAbstractButton::clicked, this, &CExternToolDlg::OnOK);
    connect(m_yes, &QCheckBox::clicked, this, [this] { SetShownInToolBar(true); });
    connect(m_no, &QCheckBox::clicked, this, [this] { SetShownInToolBar(false); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            ShowTool(m_list->item(row)->text().toStdWString());
    });
    auto browse = [](QLineEdit *edit, bool program) {
        QFileDialog dlg(nullptr);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setOption(QFileDialog::ReadOnly);
        if (program) {
            // Programs have no extension here: the executable files are offered.
            dlg.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
        } else {
            dlg.setNameFilter(QStringLiteral("(*.png;*bmp;*ico) (*.png *.bmp *.ico)"));
        }
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            edit->setText(dlg.selectedFiles().front());
    };
    connect(m_buttons[kBrowsePath], &QAbstractButton::clicked, this, [this, browse] { browse(m_path, true); });
    connect(m_buttons[kBrowseIcon], &QAbstractButton::clicked, this, [this, browse] { browse(m_icon, false); });
}

CExternToolDlg::~CExternToolDlg() = default;

CSUIButton *CExternToolDlg::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it != m_buttons.end() ? it->second : nullptr;
}

// ---- The list in the file -----------------------------------------------------------------

std::list<EXTERN_TOOL_ITEM> CExternToolDlg::ReadToolList(const std::wstring &configFile)
{
    std::list<EXTERN_TOOL_ITEM> tools;
    pugi::xml_document doc;
    if (!doc.load_file(std::filesystem::path(configFile).c_str()))
        return tools;
    pugi::xml_node holder;
    for (pugi::xml_node item : doc.child("PlexaExplorer").child("App").children("item"))
        if (std::string(item.attribute("oid").value()) == "AppList") {
            holder = item;
            break;
        }
    for (pugi::xml_node entry : holder.child("AppList").children("item")) {
        EXTERN_TOOL_ITEM t;
        t.value = pugi::as_wide(entry.attribute("value").value());
        t.DirPath = pugi::as_wide(entry.attribute("DirPath").value());
        t.IconPath = pugi::as_wide(entry.attribute("IconPath").value());
        t.bValid = pugi::as_wide(entry.attribute("bValid").value());
        t.ExtraData = pugi::as_wide(entry.attribute("ExtraData").value());
        tools.push_back(std::move(t));
    }
    return tools;
}

bool CExternToolDlg::DefaultVaziRovEntry(EXTERN_TOOL_ITEM &out)
{
    const std::filesystem::path base = plexa::os::LocalAppDataDir() / "Rivu Veze" / "VaziROV";
    const std::filesystem::path program = base / "Bin" / "VaziROV";
    const std::filesystem::path icon = base / "Source" / "DeskTop.ico";
    std::error_code ec;
    if (!std::filesystem::exists(program, ec) || !std::filesystem::exists(icon, ec))
        return false;
    out = EXTERN_TOOL_ITEM{explorer::Text(L"IDS_NW_SOFTNAME"), program.wstring(), icon.wstring(), L"true", L""};
    return true;
}

// ---- Showing ------------------------------------------------------------------------------

bool CExternToolDlg::OnInitDialog()
{
    const bool result = CSUIDialog::OnInitDialog();
    m_ok->setEnabled(false);
    GetItems(L"App", L"AppList");
    std::list<EXTERN_TOOL_ITEM> read = ReadToolList(m_configFile);
    EXTERN_TOOL_ITEM vaziRov;
    if (DefaultVaziRovEntry(vaziRov))
        read.push_back(vaziRov);
    if (read.empty()) {
        SetShownInToolBar(true);
    } else {
        for (const EXTERN_TOOL_ITEM &t : read)
            if (m_tools.emplace(t.value, t).second) // the first of one name
                m_list->addItem(QString::fromStdWString(t.value));
        ShowFirst();
    }
    if (const std::wstring &t = explorer::Text(L"IDD_DLG_EXTERN_TOOL"); !t.empty())
        setWindowTitle(QString::fromStdWString(t));
    if (const std::wstring &t = explorer::Text(L"IDOK"); !t.empty())
        m_ok->setText(QString::fromStdWString(t));
    const std::pair<int, const wchar_t *> texts[] = {
        {1058, L"IDC_APPLICATION_LIST"}, {1059, L"IDC_APPLICATION_NAME"}, {1060, L"IDC_DIR_PATH"},
        {1061, L"IDC_ICON_PATH"},        {1062, L"IDC_BTOOLS"},           {1070, L"IDC_EXTRA_DATA"},
    };
    for (const auto &[id, key] : texts)
        if (const std::wstring &t = explorer::Text(key); !t.empty())
            if (auto *label = qobject_cast<CSUIStatic *>(ui::GetDlgItem(Client(), id)))
                label->SetText(t);
    const std::pair<int, const wchar_t *> buttons[] = {
        {kAdd, L"IDC_ADD"}, {kModify, L"IDC_MODIFY"}, {kDelete, L"IDC_DELETE"},
        {kBrowsePath, L"IDC_INSTALL_PATH_BROWER"}, {kBrowseIcon, L"IDC_ICON_PATH_BROWER"},
    };
    for (const auto &[id, key] : buttons)
        if (const std::wstring &t = explorer::Text(key); !t.empty())
            m_buttons[id]->setText(QString::fromStdWString(t));
    if (const std::wstring &t = explorer::Text(L"IDC_CHECK_YES"); !t.empty())
        m_yes->setText(QString::fromStdWString(t));
    if (const std::wstring &t = explorer::Text(L"IDC_CHECK_NO"); !t.empty())
        m_no->setText(QString::fromStdWString(t));
    m_caption = explorer::Text(L"IDS_TIPS");
    return result;
}

void CExternToolDlg::SetShownInToolBar(bool shown)
{
    m_shown = shown;
    m_yes->setChecked(shown);
    m_no->setChecked(!shown);
}

void CExternToolDlg::ShowFirst()
{
    if (m_list->count() == 0) {
        m_name->clear();
        m_path->clear();
        m_icon->clear();
        m_args->clear();
        SetShownInToolBar(true);
        return;
    }
    m_list->setCurrentRow(0);
    ShowTool(m_list->item(0)->text().toStdWString());
}

void CExternToolDlg::ShowTool(const std::wstring &name)
{
    const auto it = m_tools.find(name);
    if (it == m_tools.end())
        return;
    const EXTERN_TOOL_ITEM &t = it->second;
    m_name->setText(QString::fromStdWString(t.value));
    m_path->setText(QString::fromStdWString(t.DirPath));
    m_icon->setText(QString::fromStdWString(t.IconPath));
    m_args->setText(QString::fromStdWString(t.ExtraData));
    SetShownInToolBar(SameNoCase(t.bValid, L"true"));
}

void CExternToolDlg::Message(const wchar_t *key)
{
    CSUIMsgBox(this, explorer::Text(key).c_str(), m_caption.c_str(), ui::MB_OK);
}

EXTERN_TOOL_ITEM CExternToolDlg::FromFields() const
{
    return EXTERN_TOOL_ITEM{m_name->text().toStdWString(), m_path->text().toStdWString(),
                            m_icon->text().toStdWString(), m_shown ? L"true" : L"false",
                            m_args->text().toStdWString()};
}

const EXTERN_TOOL_ITEM *CExternToolDlg::FindByPath(const std::wstring &path, const std::wstring &except) const
{
    for (const auto &[name, t] : m_tools)
        if (name != except && SameNoCase(t.DirPath, path))
            return &t;
    return nullptr;
}

const EXTERN_TOOL_ITEM *CExternToolDlg::FindByName(const std::wstring &name, const std::wstring &except) const
{
    for (const auto &[key, t] : m_tools)
        if (key != except && SameNoCase(key, name))
            return &t;
    return nullptr;
}

void CExternToolDlg::RememberToEnd(const std::wstring &path)
{
    if (!path.empty() && std::find(m_toEnd.begin(), m_toEnd.end(), path) == m_toEnd.end())
        m_toEnd.push_back(path);
}

void CExternToolDlg::UpdateOk() { m_ok->setEnabled(m_changed); }

// Appends the tool to the file and reads the file back: only a tool that is
// there counts as written.
bool CExternToolDlg::WriteTool(const EXTERN_TOOL_ITEM &tool)
{
    const OidValueMap attributes{{L"value", tool.value},         {L"DirPath", tool.DirPath},
                                 {L"IconPath", tool.IconPath},   {L"ExtraData", tool.ExtraData},
                                 {L"bValid", tool.bValid}};
    PushOidValue2XML_EX(attributes, L"App", L"AppList");
    for (const EXTERN_TOOL_ITEM &t : ReadToolList(m_configFile))
        if (SameTool(t, tool))
            return true;
    return false;
}

// ---- Editing ------------------------------------------------------------------------------

void CExternToolDlg::OnAdd()
{
    const EXTERN_TOOL_ITEM tool = FromFields();
    if (tool.value.empty()) {
        Message(L"IDS_STR_NAME_WARN_INFO");
        m_name->setFocus();
        return;
    }
    if (tool.DirPath.empty()) {
        Message(L"IDS_STR_DIRPATH_WARN_INFO");
        m_path->setFocus();
        return;
    }
    if (FindByPath(tool.DirPath, {})) {
        Message(L"IDS_STR_SAME_DIRPATH_WARN_INFO");
        m_path->setFocus();
        return;
    }
    if (FindByName(tool.value, {})) {
        Message(L"IDS_STR_SAME_NAME_WARN_INFO");
        m_name->setFocus();
        return;
    }
    if (!WriteTool(tool)) {
        Message(L"IDS_STR_MODIFY_APP_WARN_INFO");
        return;
    }
    RememberToEnd(tool.DirPath);
    m_list->addItem(QString::fromStdWString(tool.value));
    m_tools[tool.value] = tool;
    m_list->setCurrentRow(m_list->count() - 1);
    m_changed = true;
    UpdateOk();
}

void CExternToolDlg::OnDelete()
{
    const int row = m_list->currentRow();
    if (row < 0) {
        Message(L"IDS_STR_DELETE_APP_NOT_SELECT_WARN_INFO");
        return;
    }
    const std::wstring name = m_list->item(row)->text().toStdWString();
    if (name.empty() || !DeleteItem(name.c_str())) {
        Message(L"IDS_STR_DELETE_APP_WARN_INFO");
        return;
    }
    delete m_list->takeItem(row);
    if (const auto it = m_tools.find(name); it != m_tools.end()) {
        RememberToEnd(it->second.DirPath);
        m_tools.erase(it);
    }
    m_changed = true;
    ShowFirst();
    UpdateOk();
}

void CExternToolDlg::OnModify()
{
    const int row = m_list->currentRow();
    if (row < 0) {
        Message(L"IDS_STR_MODIFY_APP_NOT_SELECT_WARN_INFO");
        return;
    }
    const std::wstring oldName = m_list->item(row)->text().toStdWString();
    const auto found = m_tools.find(oldName);
    const EXTERN_TOOL_ITEM old = found != m_tools.end() ? found->second : EXTERN_TOOL_ITEM{oldName, {}, {}, {}, {}};
    const EXTERN_TOOL_ITEM tool = FromFields();
    bool differs = false;
    if (tool.value.empty()) {
        Message(L"IDS_STR_NAME_WARN_INFO");
        m_name->setFocus();
        return;
    }
    if (!SameNoCase(tool.value, old.value)) {
        if (FindByName(tool.value, oldName)) {
            Message(L"IDS_STR_SAME_NAME_WARN_INFO");
            m_name->setFocus();
            return;
        }
        differs = true;
    }
    if (tool.DirPath.empty()) {
        Message(L"IDS_STR_DIRPATH_WARN_INFO");
        m_path->setFocus();
        return;
    }
    if (!SameNoCase(tool.DirPath, old.DirPath)) {
        if (FindByPath(tool.DirPath, oldName)) {
            Message(L"IDS_STR_SAME_DIRPATH_WARN_INFO");
            m_path->setFocus();
            return;
        }
        differs = true;
    }
    if (!SameNoCase(tool.IconPath, old.IconPath) || !SameNoCase(tool.ExtraData, old.ExtraData) ||
        !SameNoCase(tool.bValid, old.bValid))
        differs = true;
    if (!differs && !m_changed)
        return;
    // The new entry first: a failed write leaves the old one in the file.
    if (!WriteTool(tool)) {
        Message(L"IDS_STR_MODIFY_APP_WARN_INFO");
        return;
    }
    const bool deleted = DeleteItem(oldName.c_str());
    // The new entry is looked up by its name from now on (Delete in this run).
    GetItems(L"App", L"AppList");
    m_changed = true;
    RememberToEnd(old.DirPath);
    if (deleted)
        m_tools.erase(oldName);
    m_tools[tool.value] = tool;
    m_list->item(row)->setText(QString::fromStdWString(tool.value));
    m_list->setCurrentRow(row);
    Message(deleted ? L"IDS_STR_MODIFY_SUCCESS_WARN_INFO" : L"IDS_STR_MODIFY_APP_WARN_INFO");
    UpdateOk();
}

void CExternToolDlg::OnOK()
{
    if (m_changed &&
        CSUIMsgBox(this, explorer::Text(L"IDD_STR_RESTART").c_str(), explorer::Text(L"IDS_CONFIRM").c_str(),
                   ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES) {
        // One running copy per changed tool: this user's processes of that
        // program file, never another program of the same file name.
        for (const std::wstring &path : m_toEnd) {
            const std::string program = std::filesystem::path(path).string();
            const std::vector<long> pids = plexa::os::FindUserProcessesByExecutable(program);
            if (!pids.empty())
                plexa::os::EndUserProcess(pids.front(), program);
        }
        if (m_restart)
            m_restart();
    }
    accept();
}
