// The resource list with a hover tooltip (see ResLstBaseWithToolTips.h).
#include <QCL_PluginKit/ResLstBaseWithToolTips.h>

#include <QCL_SoftwareUI/SUIToolkitExtras.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QMouseEvent>

namespace pluginkit {

namespace {
constexpr int kTipDelayMs = 1000, kTipDescriptionWidth = 200;
}

CResLstBaseWithToolTips::CResLstBaseWithToolTips(QWidget *parent) : CResourceListBase(parent)
{
    // Without tracking, Qt sends mouse moves only while a button is held, and hovering would go
    // unnoticed.
    viewport()->setMouseTracking(true);
}

CResLstBaseWithToolTips::~CResLstBaseWithToolTips()
{
    m_extraTipLine.clear();
    m_tipText.clear();
    delete m_toolTip;
    m_toolTip = nullptr;
}

// Builds one line per known part: the name, then the model for a device, the output kind for a
// channel device, and the extra line if set. A plain record without an extra line shows just its
// name.
std::wstring CResLstBaseWithToolTips::TipDescription(const TVK_RESOURCE &resource) const
{
    std::wstring text = resource.name;
    if (const auto *device = dynamic_cast<const BASE_DEVICE_RESOURCE *>(&resource)) {
        text += L"\n" + device->model;
        if (const auto *full = dynamic_cast<const TVK_DEVICE_RESOURCE *>(&resource)) {
            const wchar_t *output = SignalOutput2Str(full->output);
            text += L"\n" + std::wstring(output ? output : L"");
        }
    }
    if (!m_extraTipLine.empty())
        text += L"\n" + m_extraTipLine;
    return text;
}

void CResLstBaseWithToolTips::OnHotTrack(int row, const QPoint &viewportPoint)
{
    // An empty tip text turns the feature off: no tooltip is created or updated.
    if (m_tipText.empty())
        return;
    // Created on the first hover and reused afterwards; later calls change only its description
    // and active state.
    if (!m_toolTip) {
        m_toolTip = new CSUIToolTipCtrl(this);
        m_toolTip->Activate(true);
        CSUIToolTipCtrl::Params params;
        params.drawDescription = true;
        params.maxDescrWidth = kTipDescriptionWidth;
        m_toolTip->SetParams(params);
        m_toolTip->SetDelayTime(kTipDelayMs);
        m_toolTip->AddTool(viewport(), m_tipText);
    }
    const std::shared_ptr<TVK_RESOURCE> resource = row < 0 ? nullptr : GetItemResource(row);
    if (!resource) {
        // Off the rows: hidden, and no hover delay runs until a row is hit.
        m_toolTip->Activate(false);
        return;
    }
    // The tooltip follows the list's mouse moves itself (its hover delay);
    // here it only learns whose lines to show.
    m_toolTip->SetDescription(TipDescription(*resource));
    m_toolTip->Activate(true);
    (void)viewportPoint;
}

bool CResLstBaseWithToolTips::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::MouseMove) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        OnHotTrack(HitTest(at), at);
    } else if (event->type() == QEvent::Leave) {
        // Leaving the viewport counts as row -1, which takes the same path as empty space and
        // hides the tooltip.
        OnHotTrack(-1, QPoint());
    }
    // The base class still gets the event, so the tracking above only watches and consumes
    // nothing.
    return CResourceListBase::viewportEvent(event);
}

} // namespace pluginkit
