// The signal path road dialog (CSignalPathRoadDlg): how the signal of one
// wall window reaches the wall, drawn as a box for the signal at the bottom,
// one for the intermediate device (a matrix) when the road has one, and one
// for the processor at the top, joined by arrows, with each hop's ports and
// a colour legend. The road comes from the window record itself (no
// request); device names from the local store, with the first matrix or
// processor of the store standing in for one it lacks. Fixed size 452 x 305.
//
// SignalPathRoad is the model on its own (tests build it from records).
// GUI thread.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceBase.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <QColor>
#include <QImage>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wallview {

struct SignalPathRoad {
    using Connection = std::vector<std::wstring>;
    // Per road item: level -> connections (level 1 between devices of
    // different types and at the ends, 2 between devices of one type, 0 / 3
    // / 4 around cube interfaces).
    std::vector<std::map<int, std::list<Connection>>> roads;
    std::list<int> deviceTypes; // intermediate device types, each once
    std::wstring signalId, matrixId, lastDeviceId;

    void Build(const TVK_WINDOW &window);
    // The first road's level-1 connections (empty when none).
    const std::list<Connection> &FirstLevelOne() const;
};

// The road dialog's signal icon: every channel above 130 becomes 255, the
// others 0, and what is then dark (all three channels below 100) takes the
// colour, so the icon's outline stands out on a box of that colour.
// Transparent pixels count as black.
QImage RecolourRoadIcon(const QImage &icon, const QColor &colour);

class CSignalPathRoadDlg : public CSUIDialog {
public:
    static constexpr int kWidth = 452, kHeight = 305;

    CSignalPathRoadDlg(const TVK_WINDOW &window, std::shared_ptr<TVK_RESOURCE> wall,
                       std::shared_ptr<TVK_RESOURCE> signal, QWidget *parent = nullptr);

    // Shows the dialog (modal when asked) with the title; the rectangle is
    // not used: the dialog always opens at its fixed size, centred.
    int ShowFromTemplate(const std::wstring &title, bool modal);

    // Paints the road into a client area of `size` (the dialog's own paint).
    void Draw(QPainter &painter, const QRect &client) const;
    const SignalPathRoad &Road() const { return m_road; }
    QColor SignalColour() const { return m_signalColour; }
    QColor MatrixColour() const { return m_matrixColour; }
    QColor ProcessorColour() const { return m_processorColour; }
    // The texts drawn in the boxes (tests).
    QString MatrixText() const;
    QString ProcessorText() const;
    // The signal's icon as drawn (null without one) and its index in the
    // dialog's picture list.
    const QImage &Icon() const { return m_icon; }
    int ImageIndex() const { return m_imageIndex; }
    // The three boxes in client coordinates.
    static QRect MiddleBox(const QRect &client);
    static QRect ProcessorBox(const QRect &client);
    static QRect SignalBox(const QRect &client);

protected:
    bool OnInitDialog() override;

private:
    TVK_WINDOW m_window;
    std::shared_ptr<TVK_RESOURCE> m_wall, m_signal;
    std::list<std::shared_ptr<TVK_RESOURCE>> m_matrices, m_processors;
    SignalPathRoad m_road;
    QColor m_signalColour, m_matrixColour, m_processorColour;
    QString m_processorLabel, m_matrixLabel, m_signalLabel;
    QImage m_icon;
    std::vector<QImage> m_images; // the 16 x 16 resource pictures
    int m_imageIndex = 0;
};

} // namespace wallview
