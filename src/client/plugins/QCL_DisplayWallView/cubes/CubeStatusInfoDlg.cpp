// The cube status and version dialog (see CubeStatusInfoDlg.h).
#include "CubeStatusInfoDlg.h"

#include "../options/OptionRequests.h"
#include "AllCubesStatusDlg.h"
#include "../options/OptionTexts.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace wallview::cubes {

QString CubeLabel(int row, int column)
{
    return QStringLiteral("%1-%2").arg(row, 2, 10, QLatin1Char('0')).arg(column, 2, 10, QLatin1Char('0'));
}

CCubeStatusInfoDlg::CCubeStatusInfoDlg(const std::wstring &cubeId, std::shared_ptr<TVK_RESOURCE> wall,
                                       bool interfaceBoard, bool ravond, QWidget *parent)
    : CStatusPanesDlg(parent, interfaceBoard ? options::QText(L"IDD_CUBE_DLPINTERACE_STATUSINFO", L"接口板状态信息")
                                             : options::QText(L"IDD_CUBE_STATUSINFO", L"显示单元状态信息")),
      m_wall(std::move(wall)), m_kind(KindOf(ravond, interfaceBoard)), m_ravond(ravond)
{
    m_multiWall = new QPushButton(options::QText(L"IDC_BUTTON_SHOWALL", L"多墙查询"), ButtonRow());
    m_multiWall->setObjectName(QStringLiteral("multiWall"));
    m_multiWall->setGeometry(0, 0, 100, 28);
    connect(m_multiWall, &QPushButton::clicked, this, &CCubeStatusInfoDlg::OnMultiWallQuery);
    const QString label = options::QText(L"IDC_CUBE1", L"显示单元:");
    for (QLabel *l : Client()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        l->setText(label);
    std::vector<Entry> entries;
    QString opener;
    if (const auto *w = dynamic_cast<const WALL_RESOURCE *>(m_wall.get()))
        for (const WALL_CELL_ENTRY &e : w->lsp) {
            const QString text = CubeLabel(static_cast<int>(e.index.y), static_cast<int>(e.index.x));
            if (opener.isEmpty() && e.oid == cubeId)
                opener = text;
            entries.push_back({text, e.oid});
        }
    // The selectors keep their entries sorted by text.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.label < b.label; });
    int select = -1;
    for (std::size_t i = 0; !opener.isEmpty() && i < entries.size(); ++i)
        if (entries[i].label.startsWith(opener, Qt::CaseInsensitive)) {
            select = static_cast<int>(i);
            break;
        }
    if (interfaceBoard) {
        Selector(Left)->setEnabled(false);
        RefreshButton()->setEnabled(false);
        ToggleButton()->setEnabled(false);
        m_multiWall->setEnabled(false);
    }
    SetEntries(std::move(entries), select);
    m_reportErrors = true;
}

CCubeStatusInfoDlg::~CCubeStatusInfoDlg() = default;

void CCubeStatusInfoDlg::OnMultiWallQuery()
{
    // This dialog stays open behind the all-cubes dialog.
    CDlgCubeAllStatus dlg(m_wall, m_ravond, this);
    dlg.exec();
}

std::function<StatusAnswer()> CCubeStatusInfoDlg::MakeQuery(int index, bool status)
{
    const std::wstring wallId = m_wall ? m_wall->oid : std::wstring();
    const std::wstring key = status ? StatusKeyOf(m_kind) : VersionKeyOf(m_kind);
    return [wallId, cube = Entries()[static_cast<std::size_t>(index)].cacheKey, key, status] {
        StatusAnswer a;
        a.result = status ? QueryDeviceStatusSTL(wallId, cube, RT_CUBE, L"", a.devices, a.reply, key, 3000)
                          : QueryDeviceVersionSTL(wallId, cube, RT_CUBE, L"", a.devices, a.reply, key, 3000);
        return a;
    };
}

std::list<DEVICE_OPTION_VALUE> CCubeStatusInfoDlg::TakeAnswer(StatusAnswer &answer, bool status)
{
    if (m_reportErrors && (answer.result & 0xFFFFFFFFu) != 0)
        options::ShowDeviceFailure(Worker(), this, answer.result, answer.reply);
    // Whatever came back is shown, failed or not.
    ExpandAnswer(answer.devices, m_kind, status);
    return ShownRows(answer.devices);
}

} // namespace wallview::cubes
