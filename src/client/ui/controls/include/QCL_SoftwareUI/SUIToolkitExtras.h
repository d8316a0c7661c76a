// Four small pieces of the library the grids and the plug-ins use:
//
// - CSUIToolTipCtrl: a tooltip window; tools are widgets (or rectangles of
//   them) with a text and a description, shown after a hover delay; the
//   description is drawn line by line, split at line feeds.
// - CSUIMaskEdit2: the masked edit whose paste deletes the selection and
//   appends the clipboard text at the end, dropping characters outside the
//   valid set.
// - CSUIImage2: the loading strip (GIF 7060 of the skin maker) played frame
//   by frame with a text beside it, stepped by a UI-thread timer; paused,
//   resumed and stopped by its owner.
// - CPropComListCtrl: the serial-port chooser of the grids' port rows: an
//   editable drop-down of the ports the client program reports for the
//   device at the grid's "M.IPAddr" (127.0.0.1 when missing) and a Refresh
//   button. The ports are asked for on a worker (the host may wait seconds
//   on the master); the list there is stays usable meanwhile and an answer
//   that comes after the editor closed is dropped. The owning row and grid
//   are reached through callbacks the creating row sets.
//
// UI thread only, except the port question on its worker.
#pragma once

#include <QCL_SoftwareUI/SUIInputs.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CSUIButton;
class CSUIComboBox;

class PLEXA_API CSUIToolTipCtrl : public QWidget {
    Q_OBJECT
public:
    // The tooltip parameters the library's windows set.
    struct Params {
        bool drawDescription = true;
        int fixedWidthRegular = 0; // 0: sized to the text
        int maxDescrWidth = 200;
        int imageWidth = 0;        // width of an image shown left of the text
        int imageMargin = 4;
    };

    explicit CSUIToolTipCtrl(QWidget *parent = nullptr);
    ~CSUIToolTipCtrl() override;

    void SetParams(const Params &params) { m_params = params; }
    const Params &GetParams() const { return m_params; }
    // A tool: the widget (or the rectangle of it, when not empty) with a text.
    void AddTool(QWidget *widget, const std::wstring &text, const QRect &rect = {}, unsigned id = 0);
    void DelTool(QWidget *widget, unsigned id = 0);
    void UpdateTipText(const std::wstring &text, QWidget *widget, unsigned id = 0);
    void SetDescription(const std::wstring &description);
    void Activate(bool on);
    void SetDelayTime(int milliseconds) { m_delay.setInterval(milliseconds); }
    int GetToolCount() const { return static_cast<int>(m_tools.size()); }
    // Shows the tip of the tool under a global position (the hover delay's end).
    bool PopAt(const QPoint &global);
    void Pop();
    const std::wstring &ShownText() const { return m_text; }

    // Draws (or only measures) the description in rect; answers its size
    // (width of the widest line, rect.top + the height of the lines).
    virtual QSize OnDrawDescription(QPainter *dc, QRect rect, bool calcOnly);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Tool {
        QPointer<QWidget> widget;
        unsigned id = 0;
        QRect rect;
        std::wstring text;
    };
    const Tool *ToolAt(const QPoint &global) const;

    Params m_params;
    std::vector<Tool> m_tools;
    std::wstring m_text, m_description;
    bool m_active = true;
    QTimer m_delay;
    QPoint m_hoverAt;
};

class PLEXA_API CSUIMaskEdit2 : public CSUIMaskedEdit {
    Q_OBJECT
public:
    explicit CSUIMaskEdit2(QWidget *parent = nullptr);
    // The paste: the selection goes, the clipboard's valid characters are
    // appended at the end.
    void Paste();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

class PLEXA_API CSUIImage2 : public QObject {
    Q_OBJECT
public:
    // Loads the strip from the library's GIF 7060.
    explicit CSUIImage2(QObject *parent = nullptr);
    ~CSUIImage2() override;

    // Frames and their delays in hundredths of a second (tests and other strips).
    void SetFrames(std::vector<QImage> frames, std::vector<int> delays);
    bool IsLoaded() const { return !m_frames.empty(); }
    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    int ActiveFrame() const { return m_active; }
    // Shows a frame; the next step goes on after it.
    void SetActiveFrame(int index);
    bool IsRunning() const { return m_timer.isActive(); }
    const QImage *Frame(int index) const;

    void SetTextFont(const wchar_t *family, int pixelSize);
    const QFont &TextFont() const { return m_font; }
    void SetText(const std::wstring &text) { m_text = text; }
    void SetTextRect(const QRectF &rect) { m_textRect = rect; }
    void SetTextColor(QColor colour) { m_textColour = colour; }
    void SetPosition(QPoint at) { m_pos = at; }
    void SetDrawSize(QSize size) { m_drawSize = size; }
    QSize DrawSize() const { return m_drawSize; }
    // The widget the strip paints into (repainted at every step).
    void SetOwner(QWidget *owner) { m_owner = owner; }

    // Draws the active frame and the text; 0 without frames, painter or owner.
    int DrawAnimFrame(QPainter *dc);
    // Starts (or goes on with) the animation: clears the hold flag.
    void Resume();
    // Keeps the frame shown: sets the hold flag.
    void Pause();
    // Ends the animation for good.
    void Stop();
    bool IsHeld() const { return m_hold; }
    bool IsStopped() const { return m_stopped; }
    // The timer's tick: the next frame, then the timer waits its delay.
    void Step();
    // The delay of the active frame, in milliseconds.
    int DelayMs() const;
    QTimer &Timer() { return m_timer; }

private:
    std::vector<QImage> m_frames;
    std::vector<int> m_delays; // hundredths
    int m_active = 0;
    int m_counter = 0;
    QPoint m_pos;
    QSize m_drawSize;
    QPointer<QWidget> m_owner;
    bool m_hold = true;
    bool m_stopped = false;
    QFont m_font;
    QColor m_textColour = QColor::fromRgba(0xFF4EBCDDu);
    std::wstring m_text;
    QRectF m_textRect;
    QTimer m_timer;
};

class PLEXA_API CPropComListCtrl : public QWidget {
    Q_OBJECT
public:
    enum : int { kComboId = 1284, kButtonId = 1283 };
    // The port question: the ports of the device at an address (the host's
    // GetSeriPort by default). Runs on a worker thread.
    using PortSource = std::function<std::list<std::wstring>(const std::wstring &address)>;

    explicit CPropComListCtrl(QWidget *parent = nullptr);
    ~CPropComListCtrl() override;

    // Set by the creating row before Create.
    std::wstring initialValue;
    // The grid's values by oid, as the XML grid collects them.
    std::function<std::map<std::wstring, std::wstring>()> collectValues;
    // Told when Refresh put a new choice in (the row takes the value).
    std::function<void()> ownerUpdate;

    bool Create(const QRect &rect, QWidget *parent, unsigned id);
    // Asks for the ports again (the Refresh button).
    void Refresh();
    // The address the ports are asked for.
    std::wstring DeviceAddress() const;
    bool IsWaiting() const { return m_waiting; }
    std::wstring CurrentText() const;
    CSUIComboBox *Combo() const { return m_combo; }
    CSUIButton *RefreshButton() const { return m_button; }

    // Replaces the port question (tests; null: the host's export).
    static void SetPortSource(PortSource source);

signals:
    // The answer of a port question reached the list.
    void PortsArrived();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void AskPorts(bool takeChoice);
    void Layout();

    CSUIComboBox *m_combo = nullptr;
    CSUIButton *m_button = nullptr;
    bool m_waiting = false;
    unsigned m_question = 0;
};
