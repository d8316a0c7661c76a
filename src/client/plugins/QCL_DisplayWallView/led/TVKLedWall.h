// The LED wall canvas (CTVKLedWall): the wall canvas for a wall of one large
// LED screen. The operator may lay a grid of rows and columns of their own
// over the screen; the grid is kept per wall in "LEDCustomSize.ini" beside
// the client program (read when the canvas is made, written when it goes),
// the unit size in wall pixels follows from the screen's resolution and
// that grid, made even, and the LED commands of the wall menu open the
// sending-box dialogs.
//
// GUI thread only, as the canvas.
#pragma once

#include "../canvas/TVKWall.h"

#include <filesystem>
#include <string>

namespace wallview {

// The custom grid of a wall in the file: missing file, section or key, text
// that is no number, 0 or a negative count all read as 0 (no custom value).
void ReadLedCustomGrid(const std::filesystem::path &file, const std::wstring &wallId, int &rows, int &columns);
// Writes both values into the wall's section (atomically); false when the
// file could not be written.
bool SaveLedCustomGrid(const std::filesystem::path &file, const std::wstring &wallId, int rows, int columns);
// The LED unit size: wall size / (custom value, else the wall's count),
// each made even; 0 where the count is 0.
void LedUnitSize(int wallWidth, int wallHeight, int rows, int columns, int customRows, int customColumns,
                 int &unitWidth, int &unitHeight);

class CTVKLedWall : public CTVKWall {
    Q_OBJECT
public:
    CTVKLedWall(std::shared_ptr<TVK_RESOURCE> wall, ICanvasHost *host, QWidget *parent = nullptr);
    ~CTVKLedWall() override;

    void AdjustDrawnGrid(int &rows, int &columns) const override;
    bool GetWndWallRect(const QRect &client, TVK_RECT &out) override;
    void OpenPowerParams() override;
    void OpenUnitAdjust() override;
    void OpenUnitConfig() override;
    void RestoreDefaultGrid() override;
    void SetCustomGrid() override;

private:
    // Refused (with the message) while a window is open on the wall.
    bool NoWindowsOpen();
    void ApplyCustomGrid(int rows, int columns);
};

} // namespace wallview
