// The processor board status dialog (see ProcessorInfoDlg.h).
#include "ProcessorInfoDlg.h"

#include "../canvas/CanvasPrompts.h"
#include "../options/AwaitWorker.h"
#include "../options/OptionRequests.h"
#include "../options/OptionTexts.h"
#include "CubeStatusFields.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QComboBox>
#include <QLabel>

namespace wallview::cubes {

namespace {
// Lists the boards of a wall's processors, picks the one to open on and supplies the status pages
// the base class shows. The constructor builds m_boards and the selector entries in the same
// order, so the index given to MakeQuery finds its board directly. MakeQuery packs a board's ids
// into a function that reads the device, TakeAnswer turns the answer into rows or a reason, and
// ShowRows puts the rows into a grid.
std::wstring Trimmed(const std::wstring &s)
{
    return QString::fromStdWString(s).trimmed().toStdWString();
}
} // namespace

QString BoardLabel(const std::wstring &processorId, const QString &address)
{
    // A name made only of blanks counts as no name.
    std::shared_ptr<TVK_RESOURCE> found;
    if (!FindLocalResourceByID(RT_PROCESSOR, processorId, found) || !found || Trimmed(found->name).empty())
        return address;
    // Both texts go in through one arg call, so a "%2" inside a stored name isn't taken for the
    // address's place.
    return QStringLiteral("%1 (%2)").arg(QString::fromStdWString(Trimmed(found->name)), address);
}

// Example: boards 0 and 1 belong to processor A, 2 and 3 to B, and only the text of board 0 begins
// with the label. Asked for B, the loop notes 0 by text and 2 by processor, and 2 is returned. An
// id that matches no board would give 0.
int PickBoard(const std::vector<std::shared_ptr<DEVICE_KEYINFO>> &boards, const std::vector<QString> &texts,
              const std::wstring &label, const std::wstring &processorId)
{
    const QString prefix = QString::fromStdWString(label);
    const auto begins = [&](std::size_t i) { return i < texts.size() && texts[i].startsWith(prefix, Qt::CaseInsensitive); };
    const auto ofProcessor = [&](std::size_t i) {
        return !processorId.empty() && boards[i] && QString::fromStdWString(boards[i]->deviceId)
                                                                 .compare(QString::fromStdWString(processorId), Qt::CaseInsensitive) == 0;
    };
    int firstOfProcessor = -1, firstByText = -1;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        if (ofProcessor(i)) {
            // Both conditions met is the best match, so the search ends at once; the weaker
            // matches are only noted, since a later board may still meet both.
            if (begins(i))
                return static_cast<int>(i);
            if (firstOfProcessor < 0)
                firstOfProcessor = static_cast<int>(i);
        }
        if (firstByText < 0 && begins(i))
            firstByText = static_cast<int>(i);
    }
    if (firstOfProcessor >= 0)
        return firstOfProcessor;
    if (firstByText >= 0)
        return firstByText;
    // With no match at all the first board is taken, so -1 means an empty list only.
    return boards.empty() ? -1 : 0;
}

CProcessorInfoDlg::CProcessorInfoDlg(const std::wstring &processor, std::shared_ptr<TVK_RESOURCE> wall,
                                     QWidget *parent, const std::wstring &processorId)
    : CStatusPanesDlg(parent, options::QText(L"IDD_DSP_STATUSINFO", L"处理器状态信息")), m_wall(std::move(wall))
{
    const QString label = options::QText(L"IDC_PROCESSOR1", L"处理器:");
    // Sets the same caption on the labels that sit directly in the client area; labels nested
    // deeper are left alone.
    for (QLabel *l : Client()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        l->setText(label);
    std::vector<Entry> entries;
    int select = -1;
    // A null wall or a resource that isn't a wall fails the cast, which leaves no entries and a
    // selection of -1.
    if (const auto *w = dynamic_cast<const WALL_RESOURCE *>(m_wall.get())) {
        EnumProcessorBoards(*w, m_boardSet, true);
        m_boards = BoardsByHost(m_boardSet);
        std::vector<QString> texts;
        for (const auto &b : m_boards) {
            std::wstring text;
            FormatProcSlotIp(b->model, b->host, b->address, text);
            texts.push_back(QString::fromStdWString(text));
            entries.push_back({BoardLabel(b->deviceId, texts.back()), b->deviceId + b->address});
        }
        // The opener's text is an address: it picks by the boards' addresses.
        select = PickBoard(m_boards, texts, processor, processorId);
    }
    SetEntries(std::move(entries), select);
}

CProcessorInfoDlg::~CProcessorInfoDlg() = default;

// The index must be a valid position in m_boards; -1 isn't handled. The returned function holds
// copies of the ids and no pointer to the dialog.
std::function<StatusAnswer()> CProcessorInfoDlg::MakeQuery(int index, bool status)
{
    const std::shared_ptr<DEVICE_KEYINFO> board = m_boards[static_cast<std::size_t>(index)];
    const std::wstring wallId = m_wall ? m_wall->oid : std::wstring();
    return [wallId, deviceId = board->deviceId, address = board->address, status] {
        return ReadDeviceStatus(wallId, deviceId, RT_PROCESSOR, address, status);
    };
}

std::list<DEVICE_OPTION_VALUE> CProcessorInfoDlg::TakeAnswer(StatusAnswer &answer, bool)
{
    // The status is the low half; the high half names who answered.
    if (options::StatusOf(answer.result) == 0)
        return ShownRows(answer.devices);
    // The reason is written back into the caller's answer. It is set for a time-out too, which
    // skips only the result window.
    answer.why = WhyNotRead(answer);
    if (answer.result != kStatusReadTimedOut)
        CanvasPrompts::Instance().ShowDeviceErrors(answer.result, answer.details);
    // What a processor not read answers is not its status.
    return {};
}

// Columns are sized by character counts: with 30 characters of names, 90 of values and a width of
// 400, the first gets 400 * 30 / 120 = 100 and the second 300.
void CProcessorInfoDlg::ShowRows(CKeepSelHighLightList *grid, const std::list<DEVICE_OPTION_VALUE> &rows)
{
    std::size_t keys = 0, values = 0;
    int i = 0;
    for (const DEVICE_OPTION_VALUE &r : rows) {
        grid->InsertItem(i, r.oid.c_str());
        grid->SetItemText(i, 1, Trimmed(r.value).c_str());
        keys += r.oid.size();
        values += r.value.size();
        ++i;
    }
    // The columns share the width as the texts they hold.
    if (keys > 0 && values > 0) {
        // Multiplied before dividing, as the integer quotient of the counts alone would be 0; long
        // long keeps the product from overflowing.
        const int width = grid->viewport()->width();
        const int c = static_cast<int>(static_cast<long long>(width) * static_cast<long long>(keys) /
                                       static_cast<long long>(keys + values));
        if (c > 0) {
            grid->SetColumnWidth(0, c);
            grid->SetColumnWidth(1, width - c);
        }
    }
}

// A 401 by 301 window at (100, 100) has its centre at (300, 250), so a 601 by 401 target is placed
// at (0, 50).
QRect CProcessorInfoDlg::ToggledGeometry(const QRect &now, const QSize &target) const
{
    // The window keeps its centre.
    const QPoint centre = now.center();
    return QRect(centre.x() - target.width() / 2, centre.y() - target.height() / 2, target.width(), target.height());
}

} // namespace wallview::cubes
