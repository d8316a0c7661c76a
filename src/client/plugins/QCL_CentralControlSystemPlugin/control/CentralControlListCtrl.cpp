// The pane's list of hosts (see CentralControlListCtrl.h).
#include "control/CentralControlListCtrl.h"

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QSV_CommonHelper/EnumTables.h>

namespace centralctl {

namespace {
// Sets up the host list by passing the kit's list the resource type RT_CREATOR and two skin
// colours, body and text, looked up once when the list is built.
QColor SkinColor(const wchar_t *key) { return ui::ColorRefToQColor(ui::GlobalManager::GetTextColorRef(key)); }
} // namespace

CCentralControlListCtrl::CCentralControlListCtrl(QWidget *parent)
    : CPaneResourceList(RT_CREATOR, SkinColor(L"clr_bk_body"), SkinColor(L"clr_txt_noraml"), parent)
{}

} // namespace centralctl
