// The cube address list (see CubeIpListDlg.h).
#include "CubeIpListDlg.h"

#include "../options/AwaitWorker.h"
#include "../options/OptionRequests.h"
#include "../options/OptionTexts.h"

#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <QCheckBox>
#include <QPushButton>

namespace wallview::cubes {

std::wstring CubeIpLabel(unsigned row, unsigned column) { return fmt::format(L"{:02} - {:02}", row, column); }

std::map<std::pair<unsigned, unsigned>, std::wstring> PlaceCubeAddresses(const WALL_RESOURCE &wall,
                                                                          const std::list<DEVICE_OPTION_ITEM> &answers)
{
    std::map<std::pair<unsigned, unsigned>, std::wstring> placed;
    for (const DEVICE_OPTION_ITEM &a : answers) {
        if (a.options.empty())
            continue;
        for (const WALL_CELL_ENTRY &u : wall.lsp)
            if (u.oid == a.oid) {
                placed[{u.index.y, u.index.x}] = a.options.front().value;
                break;
            }
    }
    return placed;
}

CDlgGetCubeIP::CDlgGetCubeIP(std::shared_ptr<TVK_RESOURCE> wall, std::wstring cubeId, QWidget *parent)
    : CSUIDialog(parent), m_wall(std::move(wall)), m_cubeId(std::move(cubeId)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"CubeIp"))
{
    setModal(true);
    setWindowTitle(options::QText(L"IDD_DIALOG_GETCUBEIP", L"获取显示单元IP"));
    QWidget *c = Client();
    // Its labels over the skin's dark ground in the skin's text colour.
    ui::UseSkinTextOn(c);
    m_list = new CSUIListCtrl(c);
    m_list->setObjectName(QStringLiteral("cubeAddresses"));
    m_list->setGeometry(10, 10, 380, 230);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->SetReadOnly(true);
    m_list->InsertColumn(0, options::Text(L"CUBENAME", L"显示单元").c_str(), ui::LVCFMT_CENTER, 120);
    m_list->InsertColumn(1, options::Text(L"CUBEIP", L"IP").c_str(), ui::LVCFMT_CENTER, 240);
    m_showAll = new QCheckBox(options::QText(L"IDC_CHECK_SHOWALL", L"显示所有机芯IP"), c);
    m_showAll->setGeometry(10, 250, 240, 24);
    auto *close = new QPushButton(options::QText(L"IDCANCEL", L"关闭"), c);
    close->setGeometry(310, 248, 80, 28);
    connect(m_showAll, &QCheckBox::clicked, this, &CDlgGetCubeIP::FillList);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(400, 286);
}

CDlgGetCubeIP::~CDlgGetCubeIP() { m_worker->Stop(std::chrono::milliseconds(4000)); }

bool CDlgGetCubeIP::OnInitDialog()
{
    const bool ok = CSUIDialog::OnInitDialog();
    FillList();
    return ok;
}

void CDlgGetCubeIP::FillList()
{
    m_list->DeleteAllItems();
    const auto *wall = dynamic_cast<const WALL_RESOURCE *>(m_wall.get());
    if (!wall)
        return;
    std::wstring device;
    if (!m_showAll->isChecked()) {
        bool found = false;
        for (const WALL_CELL_ENTRY &u : wall->lsp)
            found = found || u.oid == m_cubeId;
        if (!found)
            return;
        device = m_cubeId;
    }
    struct Got {
        std::uint64_t result = 0;
        std::list<DEVICE_OPTION_ITEM> answers;
        std::wstring reply;
    };
    QPointer<CDlgGetCubeIP> self(this);
    auto got = options::AwaitOnWorker<Got>(*m_worker, this, this, [wallId = wall->oid, device] {
        Got g;
        g.result = GetDeviceOption(wallId, device, RT_CUBE, L"", {L"GetCubeIP"}, g.answers, g.reply, 3000, nullptr);
        return g;
    });
    if (!self || !got)
        return;
    if (options::StatusOf(got->result) != 0)
        options::ShowDeviceFailure(*m_worker, this, got->result, got->reply);
    int row = 0;
    for (const auto &[place, address] : PlaceCubeAddresses(*wall, got->answers)) {
        m_list->InsertItem(row, CubeIpLabel(place.first, place.second).c_str());
        m_list->SetItemText(row, 1, address.c_str());
        ++row;
    }
}

} // namespace wallview::cubes
