// CResLstBaseWithToolTips: the resource list (ResourceListBase.h) with a
// hover tooltip naming the row under the mouse: the resource's name, for a
// device its model, for a full device also the name of its signal output
// kind, then the extra line when one is set (lines joined by line feeds).
//
// The tooltip is off until a tool text is given (SetTipText): while the text
// is empty no tooltip window is made or shown. It is made on the first hover
// after that (1000 ms delay, descriptions at most 200 pixels wide) and
// hidden when the mouse leaves the rows. GUI thread only.
#pragma once

#include <QCL_PluginKit/ResourceListBase.h>

#include <string>

class CSUIToolTipCtrl;

namespace pluginkit {

class CResLstBaseWithToolTips : public CResourceListBase {
    Q_OBJECT
public:
    explicit CResLstBaseWithToolTips(QWidget *parent = nullptr);
    ~CResLstBaseWithToolTips() override;

    virtual void SetTipText(const std::wstring &text) { m_tipText = text; }
    const std::wstring &TipText() const { return m_tipText; }
    void SetExtraTipLine(const std::wstring &line) { m_extraTipLine = line; }

    // The hover of a row (-1: off the rows) at a viewport point; what the
    // list's own mouse tracking calls.
    void OnHotTrack(int row, const QPoint &viewportPoint);
    // The tooltip's lines for a resource.
    std::wstring TipDescription(const TVK_RESOURCE &resource) const;
    // The tooltip window, null until the first hover with a tool text.
    CSUIToolTipCtrl *ToolTip() const { return m_toolTip; }

protected:
    bool viewportEvent(QEvent *event) override;

private:
    std::wstring m_extraTipLine;
    CSUIToolTipCtrl *m_toolTip = nullptr; // child of the list
    std::wstring m_tipText;
};

} // namespace pluginkit
