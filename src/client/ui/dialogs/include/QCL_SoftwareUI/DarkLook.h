// The dark look of the client's windows for a window made of plain Qt
// widgets (the skinned controls draw themselves): its palette, which the plain
// fields, buttons, tick boxes, lists and frames inside it take on. Qt's own
// file dialog takes it too; a skinned dialog (CSUIDialog) gives it to the
// plain widgets of its client (UseDarkLookOn).
//
// GUI thread.
#pragma once

#include <QCL_SoftwareUI/ImageTool.h>

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace ui {

inline QPalette DarkLookPalette(QPalette p)
{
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
    // A greyed button stays dark too (the desktop's would be light).
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x3C, 0x3C, 0x3C));
    p.setColor(QPalette::Disabled, QPalette::Light, QColor(0x4A, 0x4A, 0x4A));
    p.setColor(QPalette::Disabled, QPalette::Midlight, QColor(0x44, 0x44, 0x44));
    p.setColor(QPalette::Disabled, QPalette::Mid, QColor(0x34, 0x34, 0x34));
    p.setColor(QPalette::Disabled, QPalette::Dark, QColor(0x20, 0x20, 0x20));
    return p;
}

inline void ApplyDarkLook(QWidget *window)
{
    window->setPalette(DarkLookPalette(window->palette()));
    window->setAutoFillBackground(true);
}

// The plain widgets put on a skinned dialog's client (labels, tick boxes,
// group titles) write their texts over the skin's dark ground in the skin's
// own text colour; the desktop's dark text would not be read there. Fields
// and buttons keep their grounds and texts.
inline void UseSkinTextOn(QWidget *client)
{
    QPalette p = client->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::WindowText, SkinColor(L"clr_txt_noraml"));
    client->setPalette(p);
}

// The plain fields, buttons, boxes and tick boxes put on a skinned dialog's
// client take the dark look's colours, its plain texts the skin's text
// colour (as UseSkinTextOn); the skin keeps painting the ground, the caption
// and the skinned controls. Without it the desktop's white fields and
// buttons stand on the dark dialog.
inline void UseDarkLookOn(QWidget *client)
{
    client->setPalette(DarkLookPalette(client->palette()));
    UseSkinTextOn(client);
}

} // namespace ui
