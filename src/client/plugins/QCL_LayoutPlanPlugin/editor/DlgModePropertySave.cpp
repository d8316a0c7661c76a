// The mode editor's wall drawing and save (see DlgModeProperty.h): the drawn
// wall and its thumbnail, the checks and the store of the mode.
#include "editor/DlgModeProperty.h"
#include "preview/WallModeDlg.h"
#include "editor/DlgModeProperty_p.h"
#include "editor/LocalAppDlg.h"
#include "editor/ModeEditUtil.h"
#include "editor/NameDlgs.h"
#include "editor/NerkChannelDlg.h"
#include "editor/ResourceChooserDlg.h"
#include "editor/SignalPollingDlg.h"
#include "editor/WallZoneDlg.h"
#include "execute/ModePlugin.h"
#include "preview/PreviewDrawing.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/LocalApps.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>

namespace modeplugin {
// ---- Drawing ---------------------------------------------------------------------------------------

void CDlgModeProperty::PaintWall(QPainter &p, const QRect &area, bool forThumbnail)
{
    // On screen and thumbnail painting share this geometry. If the area leaves no room for a wall,
    // nothing is drawn and m_drawnWall keeps its last value.
    const WallDrawing d = ComputeWallDrawing(area, static_cast<int>(m_rows), static_cast<int>(m_columns));
    if (d.wall.isEmpty())
        return;
    // Only the wall as seen on screen is remembered; rendering a thumbnail must not move it.
    if (!forThumbnail)
        m_drawnWall = d.wall;
    p.save();
    // From here on everything is drawn relative to the wall's corner. The thumbnail image is
    // exactly as large as the wall, so its origin is already that corner.
    if (!forThumbnail)
        p.translate(d.wall.topLeft());
    DrawWallForUser(m_userId, m_currentWall, &p, static_cast<int>(m_rows), static_cast<int>(m_columns), d.cellWidth,
                    d.cellHeight, m_allowedUnits, nullptr, QRect(0, 0, 0, 0), QColor(65, 65, 65), true,
                    QColor(61, 61, 61), QColor(61, 61, 61), QColor(52, 52, 52), QColor(20, 20, 20));
    if (m_unitWidth == 0 || m_unitHeight == 0) {
        p.restore();
        return; // a wall record without a unit size: cells only
    }
    // The item data are the addresses of the windows held in the row vectors. They serve for
    // comparison alone and are not dereferenced.
    std::set<const MODE_WINDOW *> selected;
    for (CSUIListCtrl *list : {m_winList, m_switchList})
        for (int row = list->GetNextItem(-1, ui::LVNI_SELECTED); row >= 0; row = list->GetNextItem(row, ui::LVNI_SELECTED))
            selected.insert(reinterpret_cast<const MODE_WINDOW *>(list->GetItemData(row)));
    // Later rows paint over earlier ones, and the switch entries come after the windows, so the
    // last row lies on top.
    for (const auto *rows : {&m_winRows, &m_switchRows})
        for (const auto &w : *rows) {
            const std::optional<QRect> r = WindowDrawRect(w->rect, d, m_unitWidth, m_unitHeight);
            if (!r)
                continue;
            const bool sel = selected.count(w.get()) > 0;
            p.fillRect(*r, ModeWindowBodyColour(w->type));
            // The title band lies one pixel inside the window and is at most 19 high. A window 60
            // high gets 19, one 12 high gets 11.
            const QRect band(r->left() + 1, r->top() + 1, r->width() - 1, std::min(19, r->height() - 1));
            p.fillRect(band, sel ? QColor(153, 180, 209) : QColor(191, 205, 219));
            p.setPen(sel ? QColor(255, 0, 0) : QColor(191, 205, 219));
            // A one pixel frame reaches one pixel beyond the rectangle's width and height, so it
            // is shrunk to stay inside the window.
            p.drawRect(r->adjusted(0, 0, -1, -1));
            if (w->type != WT_MDEVICE && w->type != WT_KVM) {
                p.setPen(Qt::black);
                // The 4 pixels taken off match the margin of 2 on either side in the next line.
                const QString name = p.fontMetrics().elidedText(Q(SourceName(*w)), Qt::ElideRight, band.width() - 4);
                p.drawText(band.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, name);
            }
        }
    p.restore();
}

// Draws the wall into an image of its own size for the thumbnail. The cast is needed because
// PaintWall is not const, though with forThumbnail set it assigns no member.
QImage CDlgModeProperty::RenderDrawnWall() const
{
    auto *self = const_cast<CDlgModeProperty *>(this);
    const QRect area = m_drawing->rect();
    const WallDrawing d = ComputeWallDrawing(area, static_cast<int>(m_rows), static_cast<int>(m_columns));
    if (d.wall.isEmpty())
        return {};
    QImage image(d.wall.size(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled before anything is painted on it.
    image.fill(QColor(52, 52, 52));
    QPainter p(&image);
    // Gets the full drawing area and not the image's rectangle, so PaintWall arrives at the same
    // wall size as the image.
    self->PaintWall(p, area, true);
    return image;
}

// ---- Checks and save -------------------------------------------------------------------------------

bool CDlgModeProperty::CheckMode()
{
    // The trimmed name goes into the mode even if a later check fails.
    const std::wstring name = TrimBlanks(m_name->text().toStdWString());
    m_mode->name = name;
    // Between 1 and 128 characters are accepted, counted after trimming.
    if (name.empty() || name.size() > 128) {
        showMessage(L"IDS_MODENAME_EMPTY");
        m_name->setFocus();
        return false;
    }
    if (m_mode->wallid.empty()) {
        showMessage(L"IDS_WALL_EMPTY");
        return false;
    }
    // Must come before the count, as rows edited on the current wall are not in the mode until
    // now.
    WriteBackWallState(true);
    // Windows and switch entries of all walls count together, so a wall may be empty while another
    // has an entry. Local applications do not count.
    std::size_t windows = m_mode->windows.window.size();
    for (const SLAVE_MODE &slave : m_mode->slaveModes)
        windows += slave.windows.window.size();
    if (windows == 0) {
        showMessage(L"IDS_WND_EMPTY");
        return false;
    }
    // Both sets are rebuilt from their boxes: a ticked one gives a single entry, an unticked one
    // an empty set.
    m_mode->windows.ModeMDeviceVideoClose.clear();
    m_mode->windows.ModeMDeviceAudioClose.clear();
    if (Check(kCloseMDeviceVideo)->isChecked())
        m_mode->windows.ModeMDeviceVideoClose.insert(0xFFFFFFFFu);
    if (Check(kCloseMDeviceAudio)->isChecked())
        m_mode->windows.ModeMDeviceAudioClose.insert(0xFFFFFFFFu);
    // Text that gives no order leaves the former one and does not fail the check.
    if (const std::optional<std::int32_t> order = ParseOrder(m_order->text().toStdWString()))
        m_mode->order = *order;
    // The empty first category carries none and leaves the mode's as it is.
    if (const QVariant section = m_section->currentData(); section.isValid())
        m_mode->Section = section.toString().toStdWString();
    return true;
}

// Checks the mode, sends a copy of it and closes the dialog only once the request has succeeded.
// With saveAs an existing mode is added as a new one.
void CDlgModeProperty::Save(bool saveAs)
{
    if (m_kind == kEditorView || Busy())
        return;
    if (!CheckMode())
        return;
    // A replace mode closes nothing by window type or area.
    if (Check(kReplaceMode)->isChecked()) {
        m_mode->windows.closedwndtype.clear();
        m_mode->windows.cleararea.clear();
        for (SLAVE_MODE &slave : m_mode->slaveModes) {
            slave.windows.closedwndtype.clear();
            slave.windows.cleararea.clear();
        }
    } else {
        m_mode->ReplaceModeId.clear();
    }
    // Without a new thumbnail the image already stored in the mode stays.
    const std::wstring thumbnail = MakeThumbnail(RenderDrawnWall());
    if (!thumbnail.empty())
        m_mode->extra[L"MODE"][L"IMG"] = thumbnail;

    // The request works on its own copy, so a new name and id for saving under another name do not
    // touch the mode in the dialog.
    auto sent = std::make_shared<MODE_RESOURCE>(*m_mode);
    if (m_kind == kEditorModify && m_missingWall) {
        // Walls deleted since: the mode keeps the walls that still have a
        // tab, the first of them becoming its own; its channel functions and
        // replaced modes depend on no wall and stay.
        auto rebuilt = std::make_shared<MODE_RESOURCE>(*m_mode);
        rebuilt->windows = {};
        rebuilt->slaveModes.clear();
        bool first = true;
        for (const std::wstring &wall : m_tabWalls) {
            // A tab without a window set is skipped. With tabs A, B and C and no set for A, B
            // becomes the mode's own wall and C a further one.
            MODE_WINDOW_SET *set = SetOfWall(wall);
            if (!set)
                continue;
            if (first) {
                rebuilt->windows = *set;
                rebuilt->wallid = wall;
                first = false;
            } else {
                rebuilt->slaveModes.push_back({*set, wall});
            }
        }
        sent = rebuilt;
    }
    bool add = m_kind == kEditorAdd;
    if (m_kind == kEditorModify && saveAs) {
        // A missing name handler counts as cancelling.
        const std::optional<std::wstring> name = askModeName ? askModeName(this, m_mode->name) : std::nullopt;
        if (!name)
            return; // cancelled: nothing is sent
        sent->name = TrimBlanks(*name);
        // The new id makes this a separate mode and leaves the edited one as it is stored.
        sent->oid = MakeResourceID(RT_MODE);
        add = true;
    }
    struct Outcome {
        std::uint64_t code = 0;
        std::list<RESOURCE_ERROR_INFO> errors;
    };
    const std::wstring group = m_groupId;
    SetBusy(true);
    const bool posted = m_worker->Post<std::shared_ptr<Outcome>>(
        [sent, add, group] {
            auto o = std::make_shared<Outcome>();
            std::wstring end;
            const TVK_RES_TYPE type = RT_MODE;
            const TVK_RESOURCE_LIST list{sent};
            // Adding needs the group the mode goes into, while modifying finds it by its id.
            o->code = add ? AddResourceSTL_s(&type, group, list, end, kRequestTimeoutMs)
                          : ModifyResourceSTLEx(&type, list, end, kRequestTimeoutMs);
            // The error list is fetched only after a failure, and only if the request filled in
            // its end value.
            if (static_cast<std::uint32_t>(o->code) != 0 && !end.empty())
                GetResourceErrorInfoSTL(end, o->errors, kRequestTimeoutMs, nullptr);
            return o;
        },
        [this](std::shared_ptr<Outcome> o) {
            // Done for success and failure alike, so the dialog can be used again after a failed
            // save.
            SetBusy(false);
            emit RequestDone();
            if (static_cast<std::uint32_t>(o->code) != 0) {
                if (showSaveFailure)
                    showSaveFailure(o->code, o->errors);
                return; // the dialog stays open with its fields
            }
            // Listeners hear of the save before the dialog closes.
            emit Saved();
            accept();
        });
    // If the request was not accepted the answer function does not run, so the busy state is
    // lifted here.
    if (!posted)
        SetBusy(false);
}

} // namespace modeplugin
