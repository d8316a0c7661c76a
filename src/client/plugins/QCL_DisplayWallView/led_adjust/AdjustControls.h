// What the adjustment dialogs do alike to their controls: a slider moved
// without telling its field, a picture box filled with its entries (the
// language text of each key, the code as item data, nothing selected).
//
// GUI thread.
#pragma once

#include "LedAdjustVocabulary.h"

#include "../options/OptionTexts.h"

#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUISlider.h>

#include <QSignalBlocker>
#include <QPalette>
#include <QWidget>

#include <vector>

namespace wallview::ledadj {

inline void SetSliderQuietly(CSUISlider *s, int value)
{
    const QSignalBlocker quiet(s);
    s->setValue(value);
}

inline void FillPictureBox(CSUIComboBox *box, const std::vector<PictureEntry> &entries)
{
    box->clear();
    for (const PictureEntry &e : entries)
        box->addItem(QString::fromStdWString(options::Text(e.key.c_str(), e.key.c_str())), e.code);
    box->setCurrentIndex(-1);
}

// The dark look of the client's windows on a dialog made of plain widgets.
inline void ApplyDarkLook(QWidget *dialog) { ui::ApplyDarkLook(dialog); }

} // namespace wallview::ledadj
