// Shared page pieces (see PageCommon.h).
#include "widgets/PageCommon.h"

#include <QCL_SoftwareUI/GlobalManager.h>

#include <QPainter>

namespace svcmgr {

PageBase::PageBase(QWidget *parent, unsigned id, int dluWidth, int dluHeight) : QWidget(parent)
{
    SetControlId(this, id);
    resize(Dlu(0, 0, dluWidth, dluHeight).size());
}

void PageBase::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const std::uint32_t c = ui::GlobalManager::GetTextColorRef(L"clr_bk_body");
    p.fillRect(rect(), QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff));
}

} // namespace svcmgr
