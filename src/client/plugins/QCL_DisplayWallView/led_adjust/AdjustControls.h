// What the adjustment dialogs do alike to their controls: a slider moved
// without telling its field, a picture box filled with its entries (the
// language text of each key, the code as item data, nothing selected).
//
// GUI thread.
#pragma once

#include "LedAdjustVocabulary.h"

#include "../options/OptionTexts.h"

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

// The dark look of the client's windows on a dialog made of plain widgets
// (the skinned sliders and boxes draw themselves): its palette, which the
// plain fields, buttons, tick boxes and frames inside it take on.
inline void ApplyDarkLook(QWidget *dialog)
{
    QPalette p = dialog->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, QColor(0x34, 0x34, 0x34));
        p.setColor(group, QPalette::WindowText, QColor(0xE5, 0xE5, 0xE5));
        p.setColor(group, QPalette::Base, QColor(0x21, 0x21, 0x21));
        p.setColor(group, QPalette::AlternateBase, QColor(0x2B, 0x2B, 0x2B));
        p.setColor(group, QPalette::Text, Qt::white);
        p.setColor(group, QPalette::Button, QColor(0x4A, 0x4A, 0x4A));
        p.setColor(group, QPalette::ButtonText, Qt::white);
        p.setColor(group, QPalette::Light, QColor(0x5A, 0x5A, 0x5A));
        p.setColor(group, QPalette::Midlight, QColor(0x50, 0x50, 0x50));
        p.setColor(group, QPalette::Mid, QColor(0x3C, 0x3C, 0x3C));
        p.setColor(group, QPalette::Dark, QColor(0x20, 0x20, 0x20));
        p.setColor(group, QPalette::Highlight, QColor(0xFF, 0x80, 0x00));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Window, QColor(0x34, 0x34, 0x34));
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(0x2B, 0x2B, 0x2B));
    dialog->setPalette(p);
    dialog->setAutoFillBackground(true);
}

} // namespace wallview::ledadj
