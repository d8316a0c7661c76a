// The shared half of the two log windows.
#include "LogPageDlg.h"

#include "../module/WarnLogModule.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_LogBrowser/QtExportUi.h>
#include <QCL_LogBrowser/SpreadsheetExporter.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIDateTimeCtrl.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/SystemTime.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QDateTime>

#include <cwchar>

namespace warnlog {

namespace {

// Shared by all log windows of the process, not kept per window. An empty g_ask or g_exportUi
// selects the real message box or the Qt export window; a replacement stays in force until another
// call changes it.
CLogPageDlg::Ask g_ask;
CLogPageDlg::ExportUiFactory g_exportUi;
SheetOptions g_exportOptions;

// The Win32 MB_ and IDOK values. MB_DEFBUTTON2 makes Cancel the default button, so pressing Enter
// at the question does not delete anything.
constexpr unsigned kMbOkCancel = 0x1, kMbIconQuestion = 0x20, kMbDefButton2 = 0x100;
constexpr int kIdOk = 1;

std::wstring FormatOne(const std::wstring &format, long long value)
{
    return ui::FormatLangText(format, {ui::FormatArg(value)});
}

// Reads the picker as local time and returns the same moment as UTC text. The detour over
// SYSTEMTIME is there because SysTimeToUTCTm takes that form.
std::wstring PickerUtc(const CSUIDateTiemCtrl *picker)
{
    const QDateTime local = picker->dateTime();
    SYSTEMTIME st;
    st.wYear = static_cast<std::uint16_t>(local.date().year());
    st.wMonth = static_cast<std::uint16_t>(local.date().month());
    st.wDay = static_cast<std::uint16_t>(local.date().day());
    // Qt counts Monday 1 to Sunday 7, SYSTEMTIME counts Sunday 0 to Saturday 6; the remainder
    // turns 7 into 0 and leaves the other days as they are.
    st.wDayOfWeek = static_cast<std::uint16_t>(local.date().dayOfWeek() % 7);
    st.wHour = static_cast<std::uint16_t>(local.time().hour());
    st.wMinute = static_cast<std::uint16_t>(local.time().minute());
    st.wSecond = static_cast<std::uint16_t>(local.time().second());
    tm utc{};
    SysTimeToUTCTm(st, &utc);
    std::wstring text;
    UTCTimeToString(utc, text);
    return text;
}

} // namespace

// ---- Paging -----------------------------------------------------------------------------------

void LogPaging::Apply(std::uint32_t beginRecord, std::uint32_t total)
{
    m_first = static_cast<std::int32_t>(beginRecord);
    m_total = total;
}

// Leaves index untouched when there is no further page, so the caller must look at the result
// first.
bool LogPaging::NextIndex(std::int32_t &index) const
{
    // The sum is taken in 64 bits so that a large first record cannot overflow and the unsigned
    // total is compared by its true value. With exactly two full pages and the second one shown,
    // first plus page size equals the total, which counts as no next page.
    if (static_cast<std::int64_t>(m_first) + kPageSize >= static_cast<std::int64_t>(m_total))
        return false;
    index = m_first + kPageSize;
    return true;
}

// Turns a typed page number, counted from 1, into the index of that page's first record, counted
// from 0: page 1 gives 0, page 3 gives twice kPageSize.
bool LogPaging::TypedIndex(const std::wstring &typed, std::int32_t &index) const
{
    // Empty text converts to 0 and is refused by the lower bound; a number too long for a long is
    // capped at its maximum instead of wrapping round to a small page.
    const long n = std::wcstol(typed.c_str(), nullptr, 10);
    if (n < 1 || n > PageCount())
        return false;
    index = static_cast<std::int32_t>((n - 1) * kPageSize);
    return true;
}

// ---- The window -------------------------------------------------------------------------------

void CLogPageDlg::ReplaceDeleteQuestion(Ask ask) { g_ask = std::move(ask); }
void CLogPageDlg::ReplaceExportUi(ExportUiFactory factory) { g_exportUi = std::move(factory); }
void CLogPageDlg::SetExportOptionsForTest(const SheetOptions &options) { g_exportOptions = options; }

// Builds the controls without captions or positions. Texts, layout, list columns and the first
// query follow in OnInitDialog, since a constructor cannot reach the overrides of a derived
// window.
CLogPageDlg::CLogPageDlg(const PageDlgSpec &spec, const std::wstring &workerName, QWidget *parent)
    : CSUIDialog(parent), m_spec(spec), m_worker(this, workerName)
{
    EnsureTexts();
    setWindowTitle(QStringLiteral("QCL_WarnLogPlugin"));
    const QSize size = ui::DialogUnitsToPixels(767, 371);
    resize(size);
    Client()->resize(size);
    CreateControls();
}

CLogPageDlg::~CLogPageDlg()
{
    // A request still running finishes on its own; its answer is dropped.
    m_worker.Stop();
}

// Gives null for an id that was never registered; Layout relies on this to pass over such
// controls.
QWidget *CLogPageDlg::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

std::wstring CLogPageDlg::PageLabelText(int id) const
{
    // The page number sits in an edit field, not in a static label, so the label lookup below
    // would not find it.
    if (id == m_spec.pageEdit)
        return m_pageEdit->GetWindowTextW();
    const auto *label = Control<CSUIStatic>(id);
    return label ? label->GetText() : std::wstring();
}

void CLogPageDlg::CreateControls()
{
    QWidget *client = Client();
    // Registers a control under its id in three places: the control id, the Qt object name and
    // m_controls. Control and Layout work from the map, so a control left out of it is neither
    // found nor placed.
    auto keep = [this](int id, QWidget *w) {
        ui::SetCtrlId(w, id);
        w->setObjectName(QString::number(id));
        m_controls[id] = w;
        return w;
    };
    auto label = [&](int id) {
        auto *s = new CSUIStatic(client);
        s->CreateStatic(QRect(), client, static_cast<unsigned>(id), L"", ui::WS_CHILD | ui::WS_VISIBLE);
        keep(id, s);
        return s;
    };
    auto button = [&](int id) {
        auto *b = new CSUIButton(client);
        b->CreatePushButton(QRect(), client, static_cast<unsigned>(id), L"", ui::WS_CHILD | ui::WS_VISIBLE);
        keep(id, b);
        // The id is captured by value, so one handler, OnCommand, serves all buttons and tells
        // them apart by it.
        connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        return b;
    };
    label(m_spec.rangeLabel);
    m_start = new CSUIDateTiemCtrl(client);
    m_start->CreateDateCtrl(QRect(), client, static_cast<unsigned>(m_spec.startPicker), ui::WS_CHILD | ui::WS_VISIBLE);
    keep(m_spec.startPicker, m_start);
    label(m_spec.dash)->SetText(L"-");
    m_end = new CSUIDateTiemCtrl(client);
    m_end->CreateDateCtrl(QRect(), client, static_cast<unsigned>(m_spec.endPicker), ui::WS_CHILD | ui::WS_VISIBLE);
    keep(m_spec.endPicker, m_end);
    CSUIStatic *selectorLabel = label(m_spec.selectorLabel);
    m_selector = new CSUIComboBox(client);
    m_selector->CreateComboBox(QRect(), client, static_cast<unsigned>(m_spec.selector), ui::CBS_DROPDOWNLIST);
    m_selector->SetEditHeight(26);
    keep(m_spec.selector, m_selector);
    // The user log's user chooser, the warning window's chooser of warnings
    // or events.
    selectorLabel->setVisible(m_spec.selectorShown);
    m_selector->setVisible(m_spec.selectorShown);
    for (int id : {m_spec.query, m_spec.reset, m_spec.check, m_spec.exportButton})
        button(id);
    m_delete = button(m_spec.remove);
    for (int id : {m_spec.currentPage, m_spec.pageCount, m_spec.entryCount})
        label(id);
    const std::pair<int, const wchar_t *> images[] = {
        {m_spec.refresh, L"Skin/common/Button/refresh_30x30.png"},
        {m_spec.first, L"Skin/common/Button/left2_30x30.png"},
        {m_spec.previous, L"Skin/common/Button/left1_30x30.png"},
        {m_spec.next, L"Skin/common/Button/right1_30x30.png"},
        {m_spec.last, L"Skin/common/Button/right2_30x30.png"},
    };
    for (const auto &[id, image] : images)
        button(id)->SetZARNImage(image, 2, 4, 0);
    m_pageEdit = new CSUIMaskedEdit(client);
    m_pageEdit->SetValidChars(L"0123456789");
    keep(m_spec.pageEdit, m_pageEdit);
}

bool CLogPageDlg::OnInitDialog()
{
    const bool result = CSUIDialog::OnInitDialog();
    const std::wstring &title = Text(m_spec.titleKey);
    // Without a title text, the title set in the constructor stays.
    if (!title.empty())
        setWindowTitle(QString::fromStdWString(title));
    const std::pair<int, const wchar_t *> texts[] = {
        {m_spec.rangeLabel, m_spec.rangeLabelKey}, {m_spec.selectorLabel, m_spec.selectorLabelKey},
        {m_spec.query, m_spec.queryKey},           {m_spec.reset, m_spec.resetKey},
        {m_spec.remove, m_spec.deleteKey},         {m_spec.check, m_spec.checkKey},
        {m_spec.exportButton, m_spec.exportKey},
    };
    // One table serves labels and buttons: the typed lookup yields null for a control of the other
    // kind, and the second branch then takes it.
    for (const auto &[id, key] : texts) {
        const QString text = QString::fromStdWString(Text(key));
        if (auto *s = Control<CSUIStatic>(id))
            s->SetText(text.toStdWString());
        else if (auto *b = Control<CSUIButton>(id))
            b->setText(text);
    }
    // The formats have to be loaded before anything calls UpdateLabels, which builds the page and
    // entry labels from them.
    m_currentFormat = Text(m_spec.currentFormatKey);
    m_pageCountFormat = Text(m_spec.pageCountFormatKey);
    m_entryCountFormat = Text(m_spec.entryCountFormatKey);
    // One page, one entry: the language's singular ("of 1 page", "1 entry"),
    // the key's "_ONE" text; the plural form where a language has none.
    m_pageCountFormatOne = Text((std::wstring(m_spec.pageCountFormatKey) + L"_ONE").c_str());
    m_entryCountFormatOne = Text((std::wstring(m_spec.entryCountFormatKey) + L"_ONE").c_str());
    Layout();
    InsertColumns();
    ResetWindow();
    Query(0);
    return result;
}

void CLogPageDlg::resizeEvent(QResizeEvent *event)
{
    CSUIDialog::resizeEvent(event);
    Layout();
}

void CLogPageDlg::Layout()
{
    // A resize may arrive before CreateControls has filled the map; there is nothing to place
    // then.
    if (m_controls.empty())
        return;
    const int w = Client()->width(), h = Client()->height();
    int x = 12;
    // Places a control at x and moves x past it with a gap of 6. A hidden control takes no room,
    // apart from the selector and its label. The test is isHidden and not isVisible, because
    // isVisible is false for every child while the window itself is not shown.
    auto place = [&](int id, int width, int y, int height) {
        if (QWidget *c = Control(id)) {
            c->setGeometry(x, y, width, height);
            if (!c->isHidden() || id == m_spec.selector || id == m_spec.selectorLabel)
                x += width + 6;
        }
    };
    place(m_spec.rangeLabel, 120, 14, 26);
    place(m_spec.startPicker, 170, 12, 28);
    place(m_spec.dash, 12, 14, 26);
    place(m_spec.endPicker, 170, 12, 28);
    // Skipping the hidden pair closes its gap. With the selector shown the query button starts at
    // x 760; without it, at 508, directly after the end picker.
    if (m_spec.selectorShown) {
        place(m_spec.selectorLabel, 80, 14, 26);
        place(m_spec.selector, 160, 12, 32);
    }
    place(m_spec.query, 80, 12, 30);
    place(m_spec.reset, 80, 12, 30);
    place(m_spec.remove, 120, 12, 30);
    // The lists get what lies between the two rows of controls. At a client height of 600 they run
    // from 54 to 548, and the lower row starts at 558.
    LayoutLists(QRect(12, 54, w - 24, h - 54 - 52));
    const int y = h - 42;
    x = 12;
    for (int id : {m_spec.refresh, m_spec.first, m_spec.previous, m_spec.next, m_spec.last})
        place(id, 30, y, 30);
    place(m_spec.pageEdit, 50, y + 2, 26);
    place(m_spec.check, 80, y, 30);
    place(m_spec.currentPage, 120, y + 2, 26);
    place(m_spec.pageCount, 120, y + 2, 26);
    place(m_spec.entryCount, 150, y + 2, 26);
    // The export button is measured from the right edge, so it stays in the corner when the window
    // grows.
    x = w - 12 - 100;
    place(m_spec.exportButton, 100, y, 30);
}

// Extended selection of whole rows lets the user mark several entries, which SelectedRange reads.
// The list is entered in m_controls here because the keep helper is local to CreateControls.
CSUIListCtrl *CLogPageDlg::NewList(int id)
{
    auto *list = new CSUIListCtrl(Client());
    ui::SetCtrlId(list, id);
    list->setObjectName(QString::number(id));
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The left-most column's text format (DT_CENTER | DT_VCENTER | DT_SINGLELINE).
    list->SetLeftMostColFormat(37);
    m_controls[id] = list;
    return list;
}

void CLogPageDlg::InsertColumn(CSUIListCtrl *list, int column, const std::wstring &heading, int format, int width)
{
    list->InsertColumn(column, heading.c_str(), format, width);
}

void CLogPageDlg::SetRange(int days)
{
    // One reading of the clock serves both pickers, so they lie exactly the given number of days
    // apart. The end is set to the moment of the call and does not move on with time.
    const QDateTime now = QDateTime::currentDateTime();
    m_end->setDateTime(now);
    m_start->setDateTime(now.addDays(-days));
}

void CLogPageDlg::RangeUtc(std::wstring &start, std::wstring &end) const
{
    start = PickerUtc(m_start);
    end = PickerUtc(m_end);
}

void CLogPageDlg::UpdateLabels()
{
    // CurrentPage counts from 0, the label and the edit field from 1.
    Control<CSUIStatic>(m_spec.currentPage)->SetText(FormatOne(m_currentFormat, m_paging.CurrentPage() + 1));
    const auto count = [](const std::wstring &many, const std::wstring &one, long long n) {
        return FormatOne(n == 1 && !one.empty() ? one : many, n);
    };
    Control<CSUIStatic>(m_spec.pageCount)
        ->SetText(count(m_pageCountFormat, m_pageCountFormatOne, m_paging.ShownPageCount()));
    Control<CSUIStatic>(m_spec.entryCount)->SetText(count(m_entryCountFormat, m_entryCountFormatOne, m_paging.Total()));
    // Overwrites whatever was typed with the page now shown. A number refused by TypedIndex
    // therefore stays in the field until the labels are next updated.
    m_pageEdit->SetWindowTextW(std::to_wstring(m_paging.CurrentPage() + 1).c_str());
}

void CLogPageDlg::ShowFailure(std::uint64_t code)
{
    const wchar_t *language = getUIlang();
    // A std::wstring must not be built from a null pointer, so a missing language becomes empty
    // text.
    const std::wstring lang = language ? language : L"";
    ShowErrorSUIWnd(&code, false, &lang);
}

void CLogPageDlg::QueryFailed(std::uint64_t code, const CSUIListCtrl *shown)
{
    // With no rows listed, counts such as "0 entries" would claim an empty store although the read
    // failed, so the labels are blanked. Rows still listed from an earlier answer keep their
    // labels, which still describe them.
    if (shown && shown->GetItemCount() == 0)
        for (int id : {m_spec.currentPage, m_spec.pageCount, m_spec.entryCount})
            Control<CSUIStatic>(id)->SetText(L"");
    ShowFailure(code);
}

// Relies on the list running from newest to oldest: the first selected row gives the upper time,
// the last one the lower. With rows 0 and 2 selected, the range also spans row 1. A single row
// gives two equal times; with no selection the result is false and both texts stay unchanged.
bool CLogPageDlg::SelectedRange(const CSUIListCtrl *list, int timeColumn, std::wstring &lower, std::wstring &upper)
{
    int row = list->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row < 0)
        return false;
    upper = list->GetItemText(row, timeColumn);
    lower = upper;
    while ((row = list->GetNextItem(row, ui::LVNI_SELECTED)) >= 0)
        lower = list->GetItemText(row, timeColumn);
    return true;
}

// The lower time fills the first placeholder and the upper the second. Any answer other than OK
// counts as a refusal.
bool CLogPageDlg::AskDeletion(const wchar_t *tipKey, const std::wstring &lower, const std::wstring &upper)
{
    const std::wstring text = ui::FormatLangText(Text(tipKey), {ui::FormatArg(lower), ui::FormatArg(upper)});
    const std::wstring &caption = Text(L"IDS_CONFIRM");
    const int answer = g_ask ? g_ask(text, caption)
                             : CSUIMsgBox(this, text.c_str(), caption.c_str(), kMbOkCancel | kMbIconQuestion | kMbDefButton2);
    return answer == kIdOk;
}

void CLogPageDlg::DeletionAnswered(std::uint64_t code)
{
    // Only the low 32 bits decide between success and failure. A failure leaves the list and the
    // paging as they were; a success asks again from the same first record, so the rows shown come
    // from the master and are not removed locally.
    if ((code & 0xFFFFFFFFu) != 0) {
        ShowFailure(code);
        Answered(code);
        return;
    }
    Query(m_paging.First());
}

// Appends at the end, so the order of the calls is the order on screen. Column 0 takes the running
// number, and the cells fill the columns from 1 onwards.
void CLogPageDlg::AddRow(CSUIListCtrl *list, std::uint64_t number, std::initializer_list<std::wstring> cells)
{
    const int row = list->InsertItem(list->GetItemCount(), std::to_wstring(number).c_str());
    int column = 1;
    for (const std::wstring &cell : cells)
        list->SetItemText(row, column++, cell.c_str());
}

// The query and a copy of the options travel with the job, so a later change of g_exportOptions
// does not affect an export already started. The export window's factory is looked up when the job
// runs. The outcome is passed on through exportDone.
void CLogPageDlg::RunExport(SheetQuery query)
{
    QPointer<CLogPageDlg> self(this);
    const SheetOptions options = g_exportOptions;
    Run<int>(
        [self, query = std::move(query), options]() {
            // Inside this lambda, ui is the local object and hides the namespace of that name. The
            // QPointer turns null once the window is destroyed, so a factory may receive null as
            // its parent.
            std::unique_ptr<logbrowser::IExportUi> ui =
                g_exportUi ? g_exportUi(self.data()) : std::make_unique<logbrowser::CQtExportUi>(self.data());
            return static_cast<int>(ExportLogSheet(query, *ui, options));
        },
        [this](int outcome) { emit exportDone(outcome); });
}

void CLogPageDlg::OnCommand(int id)
{
    // The paging state changes only when the answer arrives.
    std::int32_t index = 0;
    if (id == m_spec.query || id == m_spec.first) {
        Query(0);
    } else if (id == m_spec.refresh) {
        Query(m_paging.First());
    } else if (id == m_spec.previous) {
        Query(m_paging.PreviousIndex());
    } else if (id == m_spec.next) {
        // On the last page the click does nothing and no request is sent; the same holds for a
        // typed page out of range below.
        if (m_paging.NextIndex(index))
            Query(index);
    } else if (id == m_spec.last) {
        Query(m_paging.LastIndex());
    } else if (id == m_spec.check) {
        if (m_paging.TypedIndex(m_pageEdit->GetWindowTextW(), index))
            Query(index);
    } else if (id == m_spec.reset) {
        // No query follows a reset here; new rows come with the next one the user asks for.
        ResetWindow();
    } else if (id == m_spec.remove) {
        DeleteSelected();
    } else if (id == m_spec.exportButton) {
        Export();
    }
}

} // namespace warnlog
