// Dialog units of a dialog template in pixels: 4 units per average character
// width and 8 per character height of the application's font, as a template's
// sizes are given. UI thread only (reads the application font).
#pragma once

#include <QApplication>
#include <QFontMetrics>
#include <QSize>

namespace ui {

inline QSize DialogUnitsToPixels(int widthUnits, int heightUnits)
{
    const QFontMetrics metrics(QApplication::font());
    return {widthUnits * metrics.averageCharWidth() / 4, heightUnits * metrics.height() / 8};
}

} // namespace ui
