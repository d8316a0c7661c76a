// The login dialog's skinned controls: widgets that paint themselves from a
// picture strip and their text, over whatever their parent painted.
//
// CSkinButton and CSkinCheckButton (QAbstractButton): one frame of the strip
// by draw state (normal, hover, pressed; none when disabled) and the text in
// one of three colours; the check box picks its four frames by its own check
// flag, which the owner toggles (a click does not). CSkinEdit (QLineEdit):
// its background picture unscaled, white text (one '*' per character for a
// password), a half-transparent white selection and a caret, the last two
// only with the focus. CSkinStatic: a label drawn like the push button.
//
// AttachCanvas / DrawOnCanvas keep their contract on a QPainter:
// DrawOnCanvas(canvas, target, quiet) draws the control in the target
// widget's coordinates (so the rules are testable on a QImage) and returns
// 1, or 0 when the canvas or the target is missing. A control paints itself
// through the same function. UI thread only.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QEnterEvent>
#include <QFont>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace skin {

inline constexpr QRgb kDisabledColour = qRgb(42, 56, 80);
inline constexpr QRgb kPressedColour = qRgb(22, 252, 240);
inline constexpr QRgb kNormalColour = qRgb(78, 188, 221);

// Draw states and mouse states.
enum DrawState { kNormal = 0, kPressed = 1, kHover = 2, kDisabled = 3 };
enum MouseState { kOutside = 0, kOver = 1, kDown = 2 };

// What the push button, the check box and the static share: the strip, the
// layout, the text format, font and colours, and the drawing of one frame
// with the text.
struct SkinLook {
    const QPixmap *image = nullptr; // not owned
    int frameCount = 1;
    bool horizontal = false;
    int layoutMode = 0;
    QRect imageRect, textRect;
    Qt::Alignment textFormat = Qt::AlignLeft | Qt::AlignVCenter;
    QFont font;
    QColor normal = QColor(kNormalColour), pressed = QColor(kPressedColour), disabled = QColor(kDisabledColour);
    QPointer<QWidget> target;
    QPainter *canvas = nullptr;

    SkinLook();
    // The frame's size along the strip (0 without an image).
    int FrameSize() const;
    QSize FrameExtent() const;
    // Lays out for rectangle r (target coordinates) with the image-left gap.
    void Layout(const QRect &r, int gap, double topAdjust);
    // Draws frame `frame` (-1: none) and, unless in layout mode 3, the text in `colour`.
    void Draw(QPainter *p, int frame, const QColor &colour, const QString &text) const;
    // The control's rectangle in the target's coordinates.
    static QRect RectIn(const QWidget *control, const QWidget *target);
};

// The settings and the hover tracking that the push button, the check box
// and the static share, over the widget class each one is.
template <class Base> class SkinLookControl : public Base {
public:
    SkinLookControl(const QPixmap *image, int frameCount, bool horizontal, QWidget *parent) : Base(parent)
    {
        m_look.image = image;
        m_look.frameCount = frameCount < 1 ? 1 : frameCount;
        m_look.horizontal = horizontal;
        this->setMouseTracking(true);
    }
    void SetLayout(int mode, const QRect &imageRect, const QRect &textRect)
    {
        m_look.layoutMode = mode;
        m_look.imageRect = imageRect;
        m_look.textRect = textRect;
    }
    void SetTextFormat(Qt::Alignment alignment) { m_look.textFormat = alignment; }
    void SetTextColors(const QColor &normal, const QColor &pressed, const QColor &disabled)
    {
        m_look.normal = normal;
        m_look.pressed = pressed;
        m_look.disabled = disabled;
    }
    void SetTextFont(const QString &face, int pixelSize)
    {
        m_look.font = QFont(face);
        m_look.font.setPixelSize(pixelSize);
    }
    void AttachCanvas(QPainter *canvas, QWidget *target)
    {
        m_look.canvas = canvas;
        m_look.target = target;
    }
    int MouseState() const { return m_mouse; }
    int DrawState() const
    {
        if (!this->isEnabled())
            return kDisabled;
        return m_mouse == kOver ? kHover : m_mouse == kDown ? kPressed : kNormal;
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        Base::enterEvent(event);
        SetMouse(kOver);
    }
    void leaveEvent(QEvent *event) override
    {
        Base::leaveEvent(event);
        SetMouse(kOutside);
    }
    void SetMouse(int state)
    {
        m_mouse = state;
        this->update();
    }

    SkinLook m_look;
    int m_mouse = kOutside;
};

} // namespace skin

class CSkinButton : public skin::SkinLookControl<QAbstractButton> {
    Q_OBJECT
public:
    CSkinButton(const QPixmap *image, int frameCount, bool horizontal, QWidget *parent = nullptr);
    int DrawOnCanvas(QPainter *canvas, QWidget *target, bool quiet);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    QSize sizeHint() const override { return size(); }
};

class CSkinCheckButton : public CSkinButton {
    Q_OBJECT
public:
    CSkinCheckButton(const QPixmap *image, int frameCount, bool horizontal, QWidget *parent = nullptr);
    void SetCheck(bool checked);
    bool GetCheck() const { return m_check; }
    int DrawOnCanvas(QPainter *canvas, QWidget *target, bool quiet);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_check = false;
};

class CSkinStatic : public skin::SkinLookControl<QWidget> {
    Q_OBJECT
public:
    CSkinStatic(const QPixmap *image, int frameCount, bool horizontal, QWidget *parent = nullptr);
    int DrawOnCanvas(QPainter *canvas, QWidget *target, bool quiet);
    void SetText(const QString &text);
    QString Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_text;
};

class CSkinEdit : public QLineEdit {
    Q_OBJECT
public:
    CSkinEdit(const QPixmap *background, bool digitsOnly, QWidget *parent = nullptr);
    void AttachCanvas(QPainter *canvas, QWidget *target);
    int DrawOnCanvas(QPainter *canvas, QWidget *target, bool quiet);
    void SetTextFont(const QString &face, int pixelHeight);
    void SetTextColor(const QColor &colour);
    void SetText(const QString &text);
    // Password boxes: every way to paste (keys, middle button, context
    // menu, drop) is refused.
    void SetNoPaste(bool noPaste);
    // The text as drawn (masked for a password).
    QString ShownText() const;
    // Where the text starts, in the control's coordinates.
    static constexpr int kTextLeft = 2;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    const QPixmap *m_background = nullptr;
    QColor m_textColour = Qt::white;
    QColor m_selectionColour = QColor(255, 255, 255, 128);
    QPointer<QWidget> m_target;
    QPainter *m_canvas = nullptr;
    bool m_noPaste = false;
};
