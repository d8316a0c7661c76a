// The pages' base (see DevResPage.h).
#include "DevResPage.h"

#include <QCL_SoftwareUI/Types.h>

namespace commontip {

// Gives a page its sheet and control id, and turns the yes or no of OnWizardFinish into a
// FinishResult.
CDevResPageBase::CDevResPageBase(CResourceSheetHost *sheet, int controlId, QWidget *parent)
    : CSUIPropertyPage(QString(), parent), m_sheet(sheet)
{
    ui::SetCtrlId(this, controlId);
}

int CDevResPageBase::OnFinish() { return OnWizardFinish() ? kFinishDone : kFinishRefused; }

} // namespace commontip
