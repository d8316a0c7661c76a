// The LBO cube identity and test-pattern pages (see LboCubeDlgs.h).
#include "LboCubeDlgs.h"

#include "../canvas/CanvasPrompts.h"
#include "../options/OptionRequests.h"
#include "../options/OptionTexts.h"

#include <QCL_SoftwareUI/DarkLook.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cwchar>

namespace wallview::cubes {

namespace {
constexpr std::pair<const wchar_t *, const wchar_t *> kPatterns[] = {
    {L"IDS_LBOTSETPATER_CLOSE", L"TESTPATERN_CLOSE"}, {L"IDS_LBOTSETPATER_LOOP", L"TESTPATERN_LOOP"},
    {L"IDS_LBOTSETPATER_RED", L"TESTPATERN_RED"},     {L"IDS_LBOTSETPATER_GREEN", L"TESTPATERN_GREEN"},
    {L"IDS_LBOTSETPATER_BLUE", L"TESTPATERN_BLUE"},   {L"IDS_LBOTSETPATER_BLACK", L"TESTPATERN_BLACK"},
    {L"IDS_LBOTSETPATER_WHITE", L"TESTPATERN_WHITE"},
};

int Number(const std::wstring &t) { return static_cast<int>(std::wcstol(t.c_str(), nullptr, 10)); }

DEVICE_OPTION_VALUE Option(const wchar_t *key, std::wstring value)
{
    DEVICE_OPTION_VALUE o;
    o.oid = key;
    o.value = std::move(value);
    return o;
}
} // namespace

CubeIdCheck CheckCubeId(const std::wstring &sn, const std::wstring &row, const std::wstring &column,
                        std::wstring &valueText)
{
    const int r = Number(row), c = Number(column);
    if (r < 1 || r > 8 || c < 1 || c > 32)
        return CubeIdCheck::OutOfRange;
    if (sn.empty() || row.empty() || column.empty())
        return CubeIdCheck::Incomplete;
    valueText = sn + L"-" + row + L"-" + column;
    return CubeIdCheck::Send;
}

std::wstring ShowSnText(unsigned indexX, unsigned indexY)
{
    return std::to_wstring(indexY & 0xFFFFu) + L"-" + std::to_wstring(indexX & 0xFFFFu);
}

std::vector<std::pair<std::wstring, std::wstring>> TestPatternItems()
{
    std::vector<std::pair<std::wstring, std::wstring>> items;
    for (const auto &[key, name] : kPatterns)
        items.emplace_back(getLangDesc(kModuleName, key), name);
    return items;
}

std::wstring TestPatternValue(const std::map<std::wstring, std::wstring> &textToPattern, const std::wstring &text)
{
    const auto it = textToPattern.find(text);
    const std::wstring name = it == textToPattern.end() ? std::wstring() : it->second;
    for (std::size_t i = 0; i < std::size(kPatterns); ++i)
        if (IsSameTextNoCase(name, kPatterns[i].second))
            return std::to_wstring(i);
    return name;
}

// ---- CLboCubeIdDlg ---------------------------------------------------------------------------------

CLboCubeIdDlg::CLboCubeIdDlg(unsigned indexX, unsigned indexY, std::wstring cubeId, std::wstring wallId, QWidget *parent)
    : CSUIDialog(parent), m_x(indexX), m_y(indexY), m_cubeId(std::move(cubeId)), m_wallId(std::move(wallId)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"LboCubeId"))
{
    setModal(true);
    setWindowTitle(options::QText(L"IDD_DIALOG_SETLBOCUBEID", L"设置机芯ID"));
    QWidget *c = Client();
    // Its labels over the skin's dark ground in the skin's text colour.
    ui::UseSkinTextOn(c);
    auto row = [&](int y, const wchar_t *key, const wchar_t *text, const char *name) {
        auto *l = new QLabel(options::QText(key, text), c);
        l->setGeometry(12, y + 2, 80, 22);
        auto *e = new QLineEdit(c);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(96, y, 120, 24);
        return e;
    };
    m_sn = row(12, L"IDC_STATIC_SN", L"SN码", "sn");
    m_row = row(46, L"IDC_STATIC_CUBEROW", L"机芯行", "cubeRow");
    m_column = row(80, L"IDC_STATIC_CUBECOL", L"机芯列", "cubeColumn");
    m_set = new QPushButton(options::QText(L"IDC_BUTTON_SETCUBEID", L"设置ID"), c);
    m_set->setGeometry(12, 118, 96, 28);
    m_showSn = new QPushButton(options::QText(L"IDC_BUTTON_OPENSN", L"显示SN"), c);
    m_showSn->setGeometry(120, 118, 96, 28);
    connect(m_set, &QPushButton::clicked, this, &CLboCubeIdDlg::OnSetCubeId);
    connect(m_showSn, &QPushButton::clicked, this, &CLboCubeIdDlg::OnShowSn);
    resize(230, 158);
}

CLboCubeIdDlg::~CLboCubeIdDlg() { m_worker->Stop(std::chrono::milliseconds(4000)); }

void CLboCubeIdDlg::OnSetCubeId()
{
    std::wstring value;
    switch (CheckCubeId(m_sn->text().toStdWString(), m_row->text().toStdWString(), m_column->text().toStdWString(), value)) {
    case CubeIdCheck::OutOfRange:
        CanvasPrompts::Instance().MessageBox(this, options::Text(L"IDS_SET08CUBEID_ALAMVALUE", L"行为1-8, 列为1-32"),
                                             options::Text(L"IDS_STR_INFORMATION", L"提示"), 0x31);
        return;
    case CubeIdCheck::Incomplete: return;
    case CubeIdCheck::Send: options::SetCubeOption(*m_worker, this, m_wallId, m_cubeId, Option(L"LCDLBOSetCubeID", value));
    }
}

void CLboCubeIdDlg::OnShowSn()
{
    options::SetCubeOption(*m_worker, this, m_wallId, m_cubeId, Option(L"LCDLBObOpenSn", ShowSnText(m_x, m_y)));
}

// ---- CLboTestPatternDlg ------------------------------------------------------------------------------

CLboTestPatternDlg::CLboTestPatternDlg(std::wstring cubeId, std::wstring wallId, QWidget *parent)
    : CSUIDialog(parent), m_cubeId(std::move(cubeId)), m_wallId(std::move(wallId)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"LboTestPattern"))
{
    setModal(true);
    setWindowTitle(options::QText(L"IDD_DIALOG_SETLBOTESTPATERN", L"测试图设置"));
    m_list = new QComboBox(Client());
    m_list->setObjectName(QStringLiteral("patterns"));
    m_list->setGeometry(12, 12, 150, 24);
    // A text shown twice keeps the first pattern.
    for (const auto &[text, name] : TestPatternItems()) {
        m_list->addItem(QString::fromStdWString(text));
        m_textToPattern.emplace(text, name);
    }
    m_list->setCurrentIndex(-1);
    connect(m_list, qOverload<int>(&QComboBox::activated), this, &CLboTestPatternDlg::OnPatternChanged);
    resize(176, 150);
}

CLboTestPatternDlg::~CLboTestPatternDlg() { m_worker->Stop(std::chrono::milliseconds(4000)); }

void CLboTestPatternDlg::OnPatternChanged(int index)
{
    if (index < 0)
        return;
    const std::wstring value = TestPatternValue(m_textToPattern, m_list->itemText(index).toStdWString());
    options::SetCubeOption(*m_worker, this, m_wallId, m_cubeId, Option(L"LCDLBOSetTestPattern", value));
}

} // namespace wallview::cubes
