// The cube synchronisation dialog.
#include "dialogs/CubeSynConfigDlg.h"

#include "app/Texts.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QComboBox>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <cwchar>
#include <mutex>

namespace {

// Template 366 (213 x 55 dialog units) in pixels, three lines more for the note.
constexpr int kClientWidth = 320, kClientHeight = 146;

// The master's answer to a cube option of a whole wall that has no LED
// cabinet to carry it (its status 0x2008, "the request does not fit").
bool NoWholeWallDevice(std::uint64_t result) { return static_cast<std::uint32_t>(result) == 0x2008; }

struct ApplyAnswer {
    std::uint64_t result = 0;
    std::list<OPERATION_ERROR_INFO> errors;
};

std::mutex g_senderLock;
CCubeSynConfigDlg::Sender g_sender;

bool Failed(std::uint64_t result) { return static_cast<std::uint32_t>(result) != 0; }

// The status that says why: the deepest failing item of the answer's
// details (an LED controller's "does not have this setting" below the
// command's "every setting failed"), else the answer's own.
std::uint64_t ReasonStatus(const std::list<OPERATION_ERROR_INFO> &items, std::uint64_t overall)
{
    for (const OPERATION_ERROR_INFO &item : items)
        if (Failed(item.status))
            return ReasonStatus(item.subroutine, item.status);
    return overall;
}

// The status's text in the operator's language: its own words, else the
// long form with its module and code.
std::wstring ReasonText(std::uint64_t status)
{
    const auto code = static_cast<unsigned>(status & 0xFFFFFFFFu), module = static_cast<unsigned>(status >> 32);
    std::wstring text;
    TVKStatus2StrEx(code, module, text);
    if (text.empty())
        TVKStatus2Str(text, code, module);
    return text;
}

} // namespace

void CCubeSynConfigDlg::ReplaceOptionSender(Sender sender)
{
    std::lock_guard<std::mutex> g(g_senderLock);
    g_sender = std::move(sender);
}

std::wstring CCubeSynConfigDlg::UnitText(std::uint32_t row, std::uint32_t column)
{
    wchar_t text[32] = {};
    std::swprintf(text, std::size(text), CUBE_INDEX_STR_FORMAT, static_cast<int>(row), static_cast<int>(column));
    return text;
}

CCubeSynConfigDlg::CCubeSynConfigDlg(QWidget *parent) : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU)
{
    setObjectName(QStringLiteral("CubeSynConfigDlg"));
    setWindowTitle(QStringLiteral("显示墙同步方式设置"));
    resize(kClientWidth, kClientHeight);
    QWidget *c = Client();
    m_wallsLabel = new CSUIStatic(c);
    m_wallsLabel->CreateStatic(QRect(10, 12, 80, 22), c, kWallsLabel, L"显  示  墙", ui::WS_CHILD | ui::WS_VISIBLE);
    // The skinned lists, dark as the dialog (a plain list would be light).
    m_walls = new CSUIComboBox(c);
    m_walls->setGeometry(95, 10, 130, 24);
    m_walls->setProperty("plexaControlId", static_cast<int>(kWalls));
    m_unitsLabel = new CSUIStatic(c);
    m_unitsLabel->CreateStatic(QRect(10, 46, 80, 22), c, kUnitsLabel, L"起始单元", ui::WS_CHILD | ui::WS_VISIBLE);
    m_units = new CSUIComboBox(c);
    m_units->setGeometry(95, 44, 130, 24);
    m_units->setProperty("plexaControlId", static_cast<int>(kUnits));
    m_apply = new CSUIButton(c);
    m_apply->CreatePushButton(QRect(235, 10, 75, 24), c, kApply, L"应用", 0);
    m_close = new CSUIButton(c);
    m_close->CreatePushButton(QRect(235, 44, 75, 24), c, kClose, L"退出", 0);
    m_note = new CSUIStatic(c);
    m_note->CreateStatic(QRect(10, 78, 300, 60), c, 0, L"", ui::WS_CHILD);
    m_note->SetTextAlign(ui::DT_WORDBREAK);
    m_note->hide();
    connect(m_walls, &QComboBox::currentIndexChanged, this, [this] { WallChanged(); });
    connect(m_apply, &QAbstractButton::clicked, this, &CCubeSynConfigDlg::OnApply);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
}

CCubeSynConfigDlg::~CCubeSynConfigDlg() = default;

bool CCubeSynConfigDlg::OnInitDialog()
{
    const bool result = CSUIDialog::OnInitDialog();
    if (const std::wstring &t = explorer::Text(L"IDD_DIALOG_CUBESYNCONFIG"); !t.empty())
        setWindowTitle(QString::fromStdWString(t));
    if (const std::wstring &t = explorer::Text(L"IDC_STATIC_CUBESYNCONFIG_CUBE"); !t.empty())
        m_unitsLabel->SetText(t);
    if (const std::wstring &t = explorer::Text(L"IDC_BUTTON_CUBESYNCONFIG_APPLY"); !t.empty())
        m_apply->setText(QString::fromStdWString(t));
    if (const std::wstring &t = explorer::Text(L"IDC_BUTTON_CLOSE"); !t.empty())
        m_close->setText(QString::fromStdWString(t));
    if (const std::wstring &t = explorer::Text(L"IDC_STATIC_WALL_LIST"); !t.empty())
        m_wallsLabel->SetText(t);

    const QSignalBlocker quiet(m_walls);
    m_walls->clear();
    m_wallRecords.clear();
    const std::uint64_t read = EnumLocalResourceByType(RT_WALL, m_wallRecords);
    std::wstring current;
    InvokeTVKEvent2(&EVENT_GET_CURRENT_WALL, nullptr, &current);
    int chosen = 0, index = 0;
    for (const std::shared_ptr<TVK_RESOURCE> &wall : m_wallRecords) {
        if (!wall)
            continue;
        m_walls->addItem(QString::fromStdWString(wall->name), QVariant::fromValue(static_cast<qulonglong>(index)));
        if (!current.empty() && wall->oid == current)
            chosen = m_walls->count() - 1;
        ++index;
    }
    m_broadcast = explorer::Text(L"IDS_STR_BROADCAST");
    if (m_walls->count() > 0)
        m_walls->setCurrentIndex(chosen);
    WallChanged();
    // Walls that could not be read are said in the note, never an empty
    // list with nothing to apply.
    if ((read & 0xFFFFFFFFu) != 0) {
        m_note->SetText(ReadFailureText(explorer::Text(L"IDS_STR_CUBESYNC_UNREAD_WALL"), read));
        m_note->show();
        m_apply->setEnabled(false);
    }
    return result;
}

void CCubeSynConfigDlg::WallChanged()
{
    const int entry = m_walls->currentIndex();
    if (entry < 0)
        return;
    const auto at = m_walls->itemData(entry).toULongLong();
    auto it = m_wallRecords.begin();
    std::advance(it, static_cast<long>(std::min<qulonglong>(at, m_wallRecords.size())));
    m_selected = it != m_wallRecords.end() ? *it : nullptr;
    if (m_selected)
        FillUnits(m_selected->oid);
}

void CCubeSynConfigDlg::FillUnits(const std::wstring &wallId)
{
    m_units->clear();
    m_units->addItem(QString::fromStdWString(m_broadcast));
    m_note->hide();
    std::shared_ptr<TVK_RESOURCE> detail;
    const auto *wall = FindLocalResourceDetailByID(RT_WALL, wallId, detail)
                           ? dynamic_cast<const WALL_RESOURCE *>(detail.get())
                           : nullptr;
    int chosen = 0;
    // The synchronisation is that of the wall's display units: a wall of
    // processor outputs alone has nothing to apply it to, and says so.
    const bool noUnits = wall && wall->lsp.empty();
    m_apply->setEnabled(!noUnits && !m_applying);
    if (noUnits) {
        m_note->SetText(ui::FormatLangText(explorer::Text(L"IDS_STR_CUBESYNC_NO_UNITS"), {wall->name}));
        m_note->show();
    } else if (wall) {
        const std::uint64_t units = std::uint64_t(wall->row) * wall->column;
        if (units > kMaxUnits) {
            m_note->SetText(explorer::Text(L"IDS_STR_WALL_TOO_LARGE"));
            m_note->show();
        } else {
            for (std::uint32_t r = 0; r < wall->row; ++r)
                for (std::uint32_t c = 0; c < wall->column; ++c) {
                    m_units->addItem(QString::fromStdWString(UnitText(r, c)));
                    if (wall->syncStartIndex.y == r && wall->syncStartIndex.x == c)
                        chosen = m_units->count() - 1;
                }
        }
    }
    m_units->setCurrentIndex(chosen);
}

void CCubeSynConfigDlg::OnApply()
{
    if (!m_selected || m_applying || !m_apply->isEnabled())
        return;
    const std::wstring wallId = m_selected->oid, wallName = m_selected->name;
    const std::wstring value = m_units->currentIndex() <= 0 ? std::wstring() : m_units->currentText().toStdWString();
    m_applying = true;
    m_apply->setEnabled(false);
    auto *watcher = new QFutureWatcher<ApplyAnswer>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, wallName] {
        watcher->deleteLater();
        const ApplyAnswer answer = watcher->result();
        m_applying = false;
        m_apply->setEnabled(true);
        if (NoWholeWallDevice(answer.result) && answer.errors.empty()) {
            // The result window would only say that the request does not
            // fit: the note names the wall and what the item needs.
            m_note->SetText(ui::FormatLangText(explorer::Text(L"IDS_STR_CUBESYNC_NOT_LED"), {wallName}));
            m_note->show();
        } else if (Failed(answer.result)) {
            // The master's reason stays beside Apply (the result window
            // closes by itself), as the notes above say theirs.
            m_note->SetText(ui::FormatLangText(explorer::Text(L"IDS_STR_CUBESYNC_FAILED"),
                                               {wallName, ReasonText(ReasonStatus(answer.errors, answer.result))}));
            m_note->show();
            const std::wstring language = L"CHS";
            ShowErrorDeviceSUIWnd(answer.result, &answer.errors, nullptr, false, &language);
        } else {
            m_note->hide();
        }
        emit Applied(answer.result);
    });
    watcher->setFuture(QtConcurrent::run([wallId, value] {
        ApplyAnswer answer;
        {
            std::lock_guard<std::mutex> g(g_senderLock);
            if (g_sender) {
                answer.result = g_sender(wallId, value);
                return answer;
            }
        }
        DEVICE_OPTION_VALUE option;
        option.oid = L"KXL3_SynchronizeMode";
        option.value = value;
        std::wstring end;
        answer.result = SetDeviceOption(wallId, L"", RT_CUBE, L"", {option}, end, 4000, nullptr);
        if (Failed(answer.result))
            GetErrorInfoSTL(end, answer.errors, 3000, nullptr);
        return answer;
    }));
}
