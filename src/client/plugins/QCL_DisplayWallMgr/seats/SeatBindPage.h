// The seat sheet of a processor driven through the Connection kit: a skinned
// dialog with one tab, the seat binding page. The page lists the processor's
// seats and its free output boxes (module type 2) as columns of radio
// buttons; the selected seat's screens sit on a 4 x 4 grid of cells, where
// outputs are dropped from the output list, moved with the mouse and removed
// with their close buttons. The page names the seat, chooses its master
// screen and adds, saves, clears and deletes seats on the processor.
//
// Threads: every seat request runs on the page's request worker, one at a
// time; while one runs the page is disabled and the wait cursor shows, and
// its answer is applied on the GUI thread. A question comes first, on the
// GUI thread. Widgets are touched on the GUI thread only.
#pragma once

#include "seats/SeatLayout.h"

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUITabCtrl.h>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

class CSUIButton;
class CSUIComboBox;
class CSUIEdit;
class CSUIScrollBar;
class CSUITabCtrlComplex;
class QMimeData;
class PROCESSOR_RESOURCE;
namespace wallmgr {
class CBusyRunner;
}

namespace wallmgr::seats {

// Private window messages of the page (posted, never sent).
inline constexpr unsigned WM_SEAT_SCREEN_CLOSE = 0x0BD0, WM_SEAT_OUTPUT_DRAG = 0x0BD1,
                          WM_SEAT_OUTPUT_RESELECT = 0x0BD2;
// The registered drag format of an output (its box id, UTF-8 and a NUL).
inline constexpr wchar_t kSeatOutputFormatName[] = L"{f7333800-be23-702a-c0c1-84ee0dd4e3aa}";
QString SeatOutputMimeType();

inline constexpr int kCellWidth = 168, kCellHeight = 117, kRowHeight = 40;

// One screen of the shown seat on its cell: its name, box name, address and
// timing on the hot fill, and a 26 x 26 close button that posts
// WM_SEAT_SCREEN_CLOSE (its own id) to the page. Mouse presses elsewhere go
// through to the page, which moves the screen.
class CSeatBindDisplayWnd : public QWidget {
    Q_OBJECT
public:
    CSeatBindDisplayWnd(std::shared_ptr<const TConnection::TS_BOX_INFO> box,
                        std::shared_ptr<const TConnection::TS_SEAT_SCREEN_INFO> screen, int id, QWidget *page);
    int Id() const { return m_id; }
    CSUIButton *CloseButton() const { return m_close; }
    // The four lines the window shows.
    std::vector<std::wstring> Lines() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::shared_ptr<const TConnection::TS_BOX_INFO> m_box;
    std::shared_ptr<const TConnection::TS_SEAT_SCREEN_INFO> m_screen;
    int m_id;
    std::wstring m_format;
    CSUIButton *m_close = nullptr;
};

// Asks a new seat's name; an empty name is refused and the dialog stays.
class CSeatAddDlg : public CSUIDialog {
    Q_OBJECT
public:
    explicit CSeatAddDlg(QWidget *parent = nullptr);
    std::wstring Name() const { return m_name; }
    CSUIEdit *NameEdit() const { return m_edit; }
    void OnOK();
    // The refusal's message (tests replace it).
    std::function<void(const std::wstring &key)> message;

protected:
    bool OnInitDialog() override;

private:
    CSUIEdit *m_edit = nullptr;
    std::wstring m_name;
};

// A column of radio buttons in 40-pixel rows with its skinned scroll bar
// (shown from `barFrom` rows on); the buttons the page hides are left out.
class CSeatButtonColumn : public QWidget {
    Q_OBJECT
public:
    CSeatButtonColumn(QWidget *page, int barFrom);
    CSUIScrollBar *ScrollBar() const { return m_bar; }
    bool BarShown() const;
    // Lays the shown buttons out in order (the bar from barFrom of them on).
    void LayoutRows(const std::vector<CSUIButton *> &shown, const std::vector<CSUIButton *> &hidden);
    // A scroll-bar code (SB_LINEUP ... SB_BOTTOM) or wheel steps.
    void Scroll(int code, int thumb = 0);
    void Wheel(int steps);
    int Position() const { return m_pos; }
    void PlaceBar(const QRect &listRect);

private:
    void Apply();
    CSUIScrollBar *m_bar = nullptr;
    int m_barFrom;
    int m_pos = 0;
    int m_count = 0;
    QRect m_listRect;
    std::vector<CSUIButton *> m_shown;
};

class CWndSeatList : public CSeatButtonColumn {
    Q_OBJECT
public:
    explicit CWndSeatList(QWidget *page) : CSeatButtonColumn(page, 14) {}
};

class CWndSeatOutputList : public CSeatButtonColumn {
    Q_OBJECT
public:
    explicit CWndSeatOutputList(QWidget *page) : CSeatButtonColumn(page, 16) {}
};

class CSeatBindPage : public QWidget {
    Q_OBJECT
public:
    CSeatBindPage(std::shared_ptr<const PROCESSOR_RESOURCE> processor, SeatRequests requests, QWidget *parent);
    ~CSeatBindPage() override;

    struct SeatEntry {
        CSUIButton *button = nullptr;
        std::shared_ptr<TConnection::TS_WORKSPACE_INFO> seat;
        bool isNew = false;
    };
    struct OutputEntry {
        bool free = true;
        std::shared_ptr<TConnection::TS_BOX_INFO> box;
        CSUIButton *button = nullptr;
    };
    struct ScreenEntry {
        CSeatBindDisplayWnd *wnd = nullptr;
        std::shared_ptr<TConnection::TS_BOX_INFO> box;
        std::shared_ptr<TConnection::TS_SEAT_SCREEN_INFO> screen;
        int row = 0, column = 0;
    };

    // Reads the outputs, then the seats (on the worker).
    void Start();
    bool Busy() const;
    const std::vector<SeatEntry> &Seats() const { return m_seatEntries; }
    const std::vector<OutputEntry> &Outputs() const { return m_outputs; }
    const std::vector<ScreenEntry> &Screens() const { return m_screens; }
    const SeatEntry *Current() const;
    CSUIEdit *NameEdit() const { return m_name; }
    CSUIComboBox *MasterList() const { return m_master; }
    CWndSeatList *SeatList() const { return m_seatList; }
    CWndSeatOutputList *OutputList() const { return m_outputList; }
    CSUIButton *Button(int id) const;
    // The cell rectangle in page coordinates, and the layout area.
    static QRect CellRect(const QRect &area, int row, int column);
    QRect LayoutArea() const { return m_area; }

    void SelectSeat(const CSUIButton *button);
    void ReloadSeats(bool keep);
    void ShowSeatLayout();
    void RefreshFreeOutputs();
    void PlaceOutput(int row, int column);
    // A drop of `data` at a page point (the drop target calls it).
    void DropAt(const QMimeData *data, QPoint pagePoint);
    void RemoveScreen(int windowId);
    void OnAdd();
    void OnDelete();
    void OnClear();
    void OnSave();
    void OnSettings();

    // Test hooks: messages (key, text shown), the delete question, the add
    // dialog's name, the drag (gets the drag's data; the default runs a
    // QDrag) and the settings dialog (true: it ended with OK).
    std::function<void(const std::wstring &key, const std::wstring &text)> message;
    std::function<bool(const std::wstring &text)> ask;
    std::function<bool(std::wstring &name)> askName;
    std::function<void(QMimeData *data)> runDrag;
    std::function<bool(const TConnection::TS_WORKSPACE_INFO &seat)> runSettings;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct Move {
        std::size_t entry = 0;
        int row = 0, column = 0;
        QRect start;
        QPoint from;
    };
    void LoadOutputs();
    void DestroyScreens();
    void FillMasterList();
    void LayoutOutputs();
    void LayoutSeats();
    void Reselect();
    void StartOutputDrag(QPoint globalPoint);
    CSeatBindDisplayWnd *MakeWindow(const ScreenEntry &entry);
    int NewWindowId() const;
    void Say(const wchar_t *key, const std::wstring &text = {});
    void Run(std::function<void()> work, std::function<void()> apply);
    void Relayout();
    std::wstring ProcessorId() const;

    std::shared_ptr<const PROCESSOR_RESOURCE> m_processor;
    SeatRequests m_requests;
    std::unique_ptr<CBusyRunner> m_runner;
    std::list<TConnection::TS_WORKSPACE_INFO> m_stored; // last read from the processor
    std::vector<SeatEntry> m_seatEntries;
    std::shared_ptr<TConnection::TS_WORKSPACE_INFO> m_current;
    std::vector<OutputEntry> m_outputs;
    std::vector<ScreenEntry> m_screens;
    std::optional<Move> m_move;
    std::wstring m_screenFormat;
    QRect m_area, m_panel;
    CWndSeatList *m_seatList = nullptr;
    CWndSeatOutputList *m_outputList = nullptr;
    CSUIEdit *m_name = nullptr;
    CSUIComboBox *m_master = nullptr;
    std::vector<QWidget *> m_controls;
};

// The sheet: the page as its only tab, titled with the processor's host.
class CSeatConfigSheetDlg : public CSUIDialog, public CSUITabCtrl::Notify {
    Q_OBJECT
public:
    CSeatConfigSheetDlg(std::shared_ptr<const PROCESSOR_RESOURCE> processor, QWidget *parent,
                        SeatRequests requests = SeatRequests::Library());
    CSeatBindPage *Page() const { return m_page; }
    void OnTabSelected(CSUITabCtrl *, CSUITabCtrl::HTAB) override {}
    void OnButtonMenuClick(CSUITabCtrl *, const ui::CRect *, QPoint) override {}

protected:
    bool OnInitDialog() override;
    void __ES__RepositionControls(bool init) override;

private:
    std::shared_ptr<const PROCESSOR_RESOURCE> m_processor;
    CSUITabCtrlComplex *m_tab = nullptr;
    CSeatBindPage *m_page = nullptr;
};

// Runs the sheet modally for the processor (the wall configuration's seat button).
void RunSeatSheet(std::shared_ptr<const PROCESSOR_RESOURCE> processor, QWidget *parent);

} // namespace wallmgr::seats
