// The per-kind result dialogs (devices, resources, window results per wall,
// mode results) and the five exports that show them.
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QSV_CommonHelper/Constants.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTreeWidgetItem>
#include <QWindow>

#include <cwctype>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

constexpr int kResultWallType = 7; // RT_WALL

bool ResLowFails(std::uint64_t code) { return (code & 0xFFFFFFFFu) != 0; }


} // namespace

// ---- Devices --------------------------------------------------------------------------------

CDeviceErrorDlg::CDeviceErrorDlg(const std::list<OPERATION_ERROR_INFO> *list, const std::wstring *text,
                                 const std::wstring *language, QWidget *parent)
    : CErrorDlg(text, language, 0, parent), m_list(list)
{
}

void CDeviceErrorDlg::LoadTexts() { m_title = LangText(L"IDS_STR_DEVICEOPERATION", L"Device operation"); }

void CDeviceErrorDlg::FillErrorTree()
{
    QTreeWidgetItem *root = InsertLine(m_title, nullptr);
    if (m_list)
        for (const OPERATION_ERROR_INFO &r : *m_list)
            AddDeviceResult(root, r);
    CErrorDlg::FillErrorTree();
}

// ---- Resources ------------------------------------------------------------------------------

CResourceErrorDlg::CResourceErrorDlg(const std::list<RESOURCE_ERROR_INFO> *list, const std::wstring *text,
                                     const std::wstring *language, QWidget *parent)
    : CErrorDlg(text, language, 0, parent), m_list(list)
{
}

void CResourceErrorDlg::LoadTexts()
{
    m_title = LangText(L"IDS_STR_RESOURCEOPER", L"Resource operation");
    m_line = LangText(L"IDS_ERROR_RESOURCESTATUS", L"Resource: %s Status: %s");
}

void CResourceErrorDlg::FillErrorTree()
{
    QTreeWidgetItem *root = InsertLine(m_title, nullptr);
    if (m_list)
        for (const RESOURCE_ERROR_INFO &r : *m_list)
            if (ResLowFails(r.status))
                InsertLine(Fill(m_line, r.resource.name, FormatStatus(r.status)), root);
    CErrorDlg::FillErrorTree();
}

// ---- Window results per wall ----------------------------------------------------------------

CWndErrorDlg::CWndErrorDlg(const std::list<WND_ERROR_INFO> *list, const std::wstring *text,
                           const std::wstring *language, QWidget *parent)
    : CErrorDlg(text, language, 0, parent), m_list(list)
{
}

void CWndErrorDlg::LoadTexts()
{
    m_title = LangText(L"IDS_STR_WNDOPER", L"Window operation");
    m_noWall = LangText(L"IDS_ERROR_MDEVICESTATUS", L"MDevice error Status: %s");
    m_preview = LangText(L"IDS_ERROR_PREVIEWSTATUS", L"Signal preview error Status: %s");
    m_wall = LangText(L"IDS_STR_WALLNAMESTATUS", L"Wall: %s Status: %s");
    m_notFound = LangText(L"IDS_STR_NOTFOUNDNAME", L"<not found>");
}

void CWndErrorDlg::FillErrorTree()
{
    QTreeWidgetItem *root = InsertLine(m_title, nullptr);
    if (m_list) {
        for (const WND_ERROR_INFO &r : *m_list) {
            if (!ResLowFails(r.status))
                continue;
            std::wstring line;
            if (r.oid.empty()) {
                line = Fill(m_noWall, FormatStatus(r.status));
            } else if (IsSameTextNoCase(r.oid, PREVIEW_ID)) {
                line = Fill(m_preview, FormatStatus(r.status));
            } else {
                std::shared_ptr<TVK_RESOURCE> wall;
                const std::wstring name =
                    FindLocalResourceByID(kResultWallType, r.oid, wall) && wall ? wall->name : m_notFound;
                line = Fill(m_wall, name, FormatStatus(r.status));
            }
            AddWindowResults(InsertLine(line, root), r.window);
        }
    }
    CErrorDlg::FillErrorTree();
}

// ---- Mode results ---------------------------------------------------------------------------

CModeErrorDlg::CModeErrorDlg(const std::list<MODE_ERROR_INFO> *list, const std::list<LOCAL_APP_ERROR_INFO> *apps,
                             const std::wstring *text, const std::wstring *language, QWidget *parent)
    : CErrorDlg(text, language, 0, parent), m_list(list), m_apps(apps)
{
}

bool CModeErrorDlg::HasDeviceFailure(const std::list<OPERATION_ERROR_INFO> &list)
{
    for (const OPERATION_ERROR_INFO &r : list)
        if (ResLowFails(r.status) || HasDeviceFailure(r.subroutine))
            return true;
    return false;
}

bool CModeErrorDlg::HasWindowFailure(const std::list<WndOpResultTree> &list)
{
    for (const WndOpResultTree &w : list)
        if (ResLowFails(w.status) || HasDeviceFailure(w.statustree))
            return true;
    return false;
}

void CModeErrorDlg::LoadTexts()
{
    m_title = LangText(L"IDS_STR_MODEEXECUTERESULT", L"Execution mode result");
    m_windowGroup = LangText(L"IDS_STR_WNDOPER", L"Window operation");
    m_otherGroup = LangText(L"IDS_STR_OTHEROPER", L"Other operation");
    m_missingWall = LangText(L"IDS_ERROR_DISPLAYWALLNOTEXIST", L"Display wall does not exist");
    // The same key as the window dialog's wall line, with its own default.
    m_wall = LangText(L"IDS_STR_WALLNAMESTATUS", L"Display wall name: %s Status: %s");
    m_appGroup = LangText(L"IDS_STR_LOCALAPPLICATION", L"Local application");
    m_appLine = LangText(L"IDS_ERROR_APPLICATIONNAMERESULT", L"Application name: %s Result: failed Reason: %s");
    m_subModeGroup = LangText(L"IDS_STR_SUBMODE", L"SubMode");
}

void CModeErrorDlg::AddWallGroups(QTreeWidgetItem *parent, const std::list<WndOpResultTree> &open,
                                  const std::list<WndOpResultTree> &close,
                                  const std::list<OPERATION_ERROR_INFO> &other)
{
    const bool openFails = HasWindowFailure(open), closeFails = HasWindowFailure(close);
    if (openFails || closeFails) {
        QTreeWidgetItem *group = InsertLine(m_windowGroup, parent);
        if (openFails)
            AddWindowResults(group, open);
        if (closeFails)
            AddWindowResults(group, close);
    }
    if (HasDeviceFailure(other)) {
        QTreeWidgetItem *group = InsertLine(m_otherGroup, parent);
        for (const OPERATION_ERROR_INFO &d : other)
            AddDeviceResult(group, d);
    }
}

void CModeErrorDlg::AddSubModeResult(QTreeWidgetItem *parent, const SUBMODE_ERROR_INFO &subMode)
{
    if (!ResLowFails(subMode.status))
        return;
    std::shared_ptr<TVK_RESOURCE> wall;
    if (!FindLocalResourceByID(kResultWallType, subMode.wallid, wall) || !wall) {
        InsertLine(m_missingWall, parent);
        return;
    }
    QTreeWidgetItem *item = InsertLine(Fill(m_wall, wall->name, FormatStatus(subMode.status)), parent);
    AddWallGroups(item, subMode.open, subMode.close, subMode.statustree);
}

void CModeErrorDlg::FillErrorTree()
{
    QTreeWidgetItem *root = InsertLine(m_title, nullptr);
    if (m_list) {
        for (const MODE_ERROR_INFO &r : *m_list) {
            if (!ResLowFails(r.status))
                continue;
            std::shared_ptr<TVK_RESOURCE> wall;
            if (!FindLocalResourceByID(kResultWallType, r.wallid, wall) || !wall) {
                InsertLine(m_missingWall, root);
                FormatStatus(r.status); // it may still give the summary
                continue;
            }
            QTreeWidgetItem *item = InsertLine(Fill(m_wall, wall->name, FormatStatus(r.status)), root);
            AddWallGroups(item, r.open, r.close, r.statustree);
            bool subModeFails = false;
            for (const SUBMODE_ERROR_INFO &s : r.SubMode)
                subModeFails = subModeFails || ResLowFails(s.status) || HasWindowFailure(s.open) ||
                               HasWindowFailure(s.close) || HasDeviceFailure(s.statustree);
            if (subModeFails) {
                QTreeWidgetItem *group = InsertLine(m_subModeGroup, item);
                for (const SUBMODE_ERROR_INFO &s : r.SubMode)
                    AddSubModeResult(group, s);
            }
        }
    }
    if (m_apps && !m_apps->empty()) {
        QTreeWidgetItem *group = InsertLine(m_appGroup, root);
        for (const LOCAL_APP_ERROR_INFO &a : *m_apps)
            if (!a.success)
                InsertLine(Fill(m_appLine, a.name, a.reason), group);
    }
    CErrorDlg::FillErrorTree();
}

// ---- Exports --------------------------------------------------------------------------------

namespace {

// The window a result belongs to: the modal dialog that holds the input,
// else the window the operator acted in. A result window without an owner
// is the transient of the application's hidden leader window: a window
// manager maps it below the main window while a modal dialog holds the
// focus, and that dialog's modality blocks it, so it is never seen.
QWidget *ResOwner()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// A modeless result window outlives the dialog that owned it: when that
// dialog goes (closed, or closed and deleted right after it showed the
// result), the result window passes to the window above it in the chain of
// owners, where it stays in sight, instead of going with it unread.
class ResKeepPastOwner : public QObject {
public:
    ResKeepPastOwner(QDialog *result, QWidget *owner) : QObject(result), m_result(result) { Watch(owner); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Hide || event->spontaneous() || watched != m_result->parentWidget())
            return false;
        auto *owner = static_cast<QWidget *>(watched);
        owner->removeEventFilter(this);
        if (!m_result->isVisible())
            return false;
        QWidget *next = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
        const QPoint at = m_result->pos();
        m_result->setParent(next, m_result->windowFlags());
        // It shows again in a new native window. The reparenting unmapped the
        // one it had, which the window manager withdraws in its own time;
        // mapped again before that (the window manager still busy with the
        // dialog's end), it was left unmapped, out of sight (about one hand-
        // over in two under openbox on a loaded machine). A new window is
        // managed afresh, above the window it now belongs to.
        if (QWindow *native = m_result->windowHandle())
            native->destroy();
        m_result->move(at);
        Watch(next);
        m_result->show();
        m_result->raise();
        return false;
    }

private:
    void Watch(QWidget *owner)
    {
        if (owner)
            owner->installEventFilter(this);
    }
    QDialog *m_result;
};

// What a modeless result window reads when it is shown and after: copies
// of what the caller's pointers name, living as long as the window. Under a
// dialog that is opening it is shown after the caller has returned, when
// the caller's rows are gone.
class ResKept : public QObject {
public:
    explicit ResKept(QObject *window) : QObject(window) {}
    template <class T> const T *Copy(const T *of)
    {
        if (!of)
            return nullptr;
        auto copy = std::make_shared<const T>(*of);
        m_copies.push_back(copy);
        return copy.get();
    }
    template <class T> T Copy(T value) requires(!std::is_pointer_v<T>) { return value; }

private:
    std::vector<std::shared_ptr<const void>> m_copies;
};

// Modal: the dialog lives on this stack until it returns. Modeless: it
// deletes itself once closed. Either way it is the owner's child, raised
// above it.
template <class Dialog, class... Args> void ResRunDialog(bool modal, Args &&...args)
{
    if (!QApplication::instance())
        return;
    QWidget *owner = ResOwner();
    if (modal) {
        Dialog dialog(std::forward<Args>(args)..., owner);
        dialog.exec();
        return;
    }
    // A dialog that is opening (its first request answered while it
    // initialises, before Qt makes it modal) owns the result, which shows
    // once that dialog is shown: shown before, it went under the dialog.
    CSUIDialog *opening = CSUIDialog::Opening();
    if (opening)
        owner = opening;
    auto kept = std::make_unique<ResKept>(nullptr);
    auto *dialog = new Dialog(kept->Copy(args)..., owner);
    kept.release()->setParent(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    if (owner)
        new ResKeepPastOwner(dialog, owner);
    auto show = [dialog] {
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    };
    if (opening)
        opening->AfterOpened([result = QPointer<QDialog>(dialog), show] {
            if (result)
                show();
        });
    else
        show();
}

// An empty list: the caller's text goes to the clipboard only when a
// dialog is shown (a success must not replace what the operator copied),
// and the plain status dialog shows the code.
void ResShowPlain(std::uint64_t code, const std::wstring *text, bool modal, const std::wstring *language)
{
    if (!ResLowFails(code))
        return;
    if (text && !text->empty())
        CopyStrToClipboard(nullptr, *text);
    ShowErrorSUIWnd(&code, modal, language);
}

} // namespace

void ShowErrorSUIWnd(const std::uint64_t *code, bool modal, const std::wstring *language)
{
    try {
        if (!code || !ResLowFails(*code))
            return;
        CSUIAutoChangeInstance change;
        ResRunDialog<CErrorDlg>(modal, nullptr, language, *code);
    } catch (...) {}
}

void ShowErrorDeviceSUIWnd(std::uint64_t code, const std::list<OPERATION_ERROR_INFO> *list, const std::wstring *text,
                           bool modal, const std::wstring *language)
{
    try {
        if (!list || list->empty())
            return ResShowPlain(code, text, modal, language);
        CSUIAutoChangeInstance change;
        ResRunDialog<CDeviceErrorDlg>(modal, list, text, language);
    } catch (...) {}
}

void ShowErrorResSUIWnd(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> *list, const std::wstring *text,
                        bool modal, const std::wstring *language)
{
    try {
        if (!list || list->empty())
            return ResShowPlain(code, text, modal, language);
        CSUIAutoChangeInstance change;
        ResRunDialog<CResourceErrorDlg>(modal, list, text, language);
    } catch (...) {}
}

void ShowErrorWallSUIWnd(std::uint64_t code, const std::list<WND_ERROR_INFO> *list, const std::wstring *text,
                         bool modal, const std::wstring *language)
{
    try {
        if (!list || list->empty())
            return ResShowPlain(code, text, modal, language);
        CSUIAutoChangeInstance change;
        ResRunDialog<CWndErrorDlg>(modal, list, text, language);
    } catch (...) {}
}

void ShowErrorModeSUIWnd(std::uint64_t code, const std::list<MODE_ERROR_INFO> *list, const std::wstring *text,
                         const std::list<LOCAL_APP_ERROR_INFO> *apps, bool modal, const std::wstring *language)
{
    try {
        if (!list || list->empty())
            return ResShowPlain(code, text, modal, language);
        CSUIAutoChangeInstance change;
        ResRunDialog<CModeErrorDlg>(modal, list, apps, text, language);
    } catch (...) {}
}
