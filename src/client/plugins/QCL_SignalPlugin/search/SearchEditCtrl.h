// The signal pane's search box: a text box with a browse button at its right
// end. Enter (on its release) and a click on the button post the search
// message to the dialog that holds the box, under the wait cursor; the
// dialog runs the search. Its look comes from the skin: a 3-pixel border in
// "clr_border_4", the background in "clr_lbl_bk_noraml" and the text in
// "clr_txt_noraml"; the button's face is a plain fill of the background
// with the browse picture centred on it, or "..." without a picture. The
// owner may colour the text area (the pane does). GUI thread.
#pragma once

#include <QCL_SoftwareUI/SUIEdit.h>

#include <QPixmap>

#include <cstdint>

namespace signalplugin {

class CSearchEditCtrl : public CSUIEdit {
    Q_OBJECT
public:
    static constexpr unsigned kSearchMessage = 0x465; // WM_USER + 101
    static constexpr int kBorder = 3;

    explicit CSearchEditCtrl(QWidget *parent = nullptr);
    ~CSearchEditCtrl() override;

    // The skin's colours read at construction (COLORREF, 0x00BBGGRR).
    std::uint32_t BorderColour() const { return m_border; }
    std::uint32_t BackgroundColour() const { return m_background; }
    std::uint32_t TextColour() const { return m_text; }
    // The button's picture (none: the button shows "...").
    void SetBrowseImage(const QPixmap &image);
    const QPixmap &BrowseImage() const { return m_image; }
    // Where the browse button is, in the box's coordinates.
    QRect BrowseButtonRect() const;
    // Posts the search message to the dialog that holds the box.
    void OnBrowse();

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void PlaceText();

    std::uint32_t m_border = 0, m_background = 0, m_text = 0;
    QPixmap m_image;
    bool m_buttonPressed = false;
};

} // namespace signalplugin
