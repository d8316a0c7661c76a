// What the layout window's sources share: colours, drawing helpers, the
// prompts' defaults and the explorer-side services. The audio and web
// services live in a source of their own: the explorer helper's audio value
// and the UI library's audio value are two records of one name.
#pragma once

#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>

#include <QColor>
#include <QPainter>
#include <QString>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace mdevice {

// The client's dark skin: the list background, the lines between cells and
// the text of its theme.
inline const QColor kLine(85, 88, 93);
inline const QColor kBackground(47, 48, 51);
inline const QColor kText(230, 230, 230);
// The audio control's background, as a colour reference (0x00BBGGRR).
inline constexpr std::uint32_t kAudioBackground = 0x00FEF3E6;

QString Q(const std::wstring &s);
void Frame(QPainter *dc, const QRect &r, const QColor &colour);
// Each line of text centred in r, the block of lines centred vertically.
void DrawLines(QPainter *dc, const QRect &r, const std::wstring &text);
bool Contains(const MDEVICE_POSITION &p, int column, int row);
std::shared_ptr<MDEVICE_RESOURCE> FindDevice(const std::wstring &id, bool detail);

int ShowMessage(QWidget *owner, const std::wstring &text);
void ShowWndErrors(std::uint64_t code, const std::list<WND_ERROR_INFO> &items);
void ShowFailure(std::uint64_t code);

// A window's audio as the master reports it.
struct AudioRead {
    bool ok = false;
    bool hadAudio = false;
    int silence = 3;
    int value[4] = {15, 0, 0, 15}; // default, minimum, maximum, volume
};
AudioRead ReadWndAudio(unsigned wndId);            // worker thread
bool SendWndAudio(unsigned wndId, const std::wstring &key, int value); // worker thread
// "http://host:port" of the master's web server.
std::wstring WebAddress();
void OpenWebPage(const std::wstring &address, const std::wstring &title, const QRect &rect);
void ViewResource(int type, const std::wstring &id);
void ModifyResource(int type, const std::wstring &id);

} // namespace mdevice
