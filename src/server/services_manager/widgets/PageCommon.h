// What the manager's pages share: dialog units of the page templates in
// pixels, control creation with the control id as object name, the request
// messages the status page sends, and the pages' background.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QRect>

#include <functional>
#include <string>
#include <QString>
#include <QWidget>

namespace svcmgr {

// Visible child controls.
inline constexpr std::uint32_t kChild = ui::WS_CHILD | ui::WS_VISIBLE;

// Requests of the status page to the main dialog (sent, wParam and lParam 0).
inline constexpr unsigned WM_SRVMGR_START_MASTER = 1124;
inline constexpr unsigned WM_SRVMGR_STOP_MASTER = 1125;
inline constexpr unsigned WM_SRVMGR_START_PREVIEW = 1224;
inline constexpr unsigned WM_SRVMGR_STOP_PREVIEW = 1225;
inline constexpr unsigned WM_SRVMGR_START_GB28181 = 1324;
inline constexpr unsigned WM_SRVMGR_STOP_GB28181 = 1325;

// A rectangle of a template in dialog units, in pixels of the dialogs' font
// (8-point, 6 by 13 pixel base units).
inline QRect Dlu(int x, int y, int cx, int cy)
{
    return QRect(x * 6 / 4, y * 13 / 8, cx * 6 / 4, cy * 13 / 8);
}

inline void SetControlId(QWidget *w, unsigned id) { w->setObjectName(QString::number(id)); }
template <typename T> T *FindControl(const QWidget *parent, unsigned id)
{
    return parent->findChild<T *>(QString::number(id));
}

// The pages' message box (the UI library's skinned box; tests answer it):
// the text and caption are language keys looked up here.
using PageMessageBoxFn = std::function<int(const std::wstring &text, const std::wstring &caption, unsigned type)>;
int PageMessageBox(QWidget *owner, const std::wstring &textKey, const std::wstring &captionKey, unsigned type);
void ReplacePageMessageBox(PageMessageBoxFn fn);

// The writes of one save of a page: the first that fails is kept with the
// file it wrote and why (the C library's words for the error number it left,
// cleared before it; else that it could not be written), the writes after
// it are not tried, and Tell shows the failure once in the page's box
// ("IDS_STR_SAVE_FAILED"). A save never looks done when a file was not.
class SaveReport {
public:
    explicit SaveReport(QWidget *owner) : owner_(owner) {}
    // Runs `write` unless an earlier write failed; false when either did.
    bool Write(const std::wstring &file, const std::function<bool()> &write);
    bool Failed() const { return !file_.empty(); }
    // The failure in the page's box, when there was one; true when every
    // write succeeded.
    bool Tell() const;

private:
    QWidget *owner_;
    std::wstring file_, reason_;
};

// The C library's decimal reading of a port box: leading blanks and digits,
// no digits give 0; texts too long to be a port read as out of range.
long PortNumber(const std::wstring &text);

// A page fills its background with the skin colour "clr_bk_body".
class PageBase : public QWidget {
public:
    explicit PageBase(QWidget *parent, unsigned id, int dluWidth, int dluHeight);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace svcmgr
