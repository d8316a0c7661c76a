// The base of the device resource sheet's pages: a skinned property page
// that keeps the sheet it was made for (GetSheet), runs its initialisation
// when the sheet creates it, and answers the sheet's finish step with a
// FinishResult (the channel and window-size pages commit from it).
#pragma once

#include "SheetHost.h"

#include <QCL_SoftwareUI/SUIPropertySheet.h>

namespace commontip {

class CDevResPageBase : public CSUIPropertyPage {
    Q_OBJECT
public:
    // Every page's size: the sheet sizes itself to it.
    static constexpr int kPageWidth = 480, kPageHeight = 470;

    CDevResPageBase(CResourceSheetHost *sheet, int controlId, QWidget *parent = nullptr);

    CResourceSheetHost *GetSheet() const { return m_sheet; }
    // The page's dialog initialisation; false fails the sheet's creation.
    virtual bool OnInitDialog() { return true; }
    // Finish on this page: validates and commits (kFinishRefused to stay).
    virtual int OnFinish();

protected:
    CResourceSheetHost *m_sheet = nullptr;
};

} // namespace commontip
