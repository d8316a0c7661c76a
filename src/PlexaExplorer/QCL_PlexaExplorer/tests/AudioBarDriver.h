// The audio bar as a test drives it, in plain types: the bar's header and the
// client core's headers name two different audio records, so a test that
// needs both reaches the bar through this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CAdjustAudioPropDlg;

namespace audiobar {

std::uint32_t PlayBit();

// A shown bar of one wall window, not playing, volume 40 of 0..100.
class Bar {
public:
    Bar(const std::wstring &wallId, std::uint32_t windowId);
    ~Bar();
    // Clicks play/stop and waits for the master's answer: whether it accepted.
    bool Press();
    bool Playing() const;
    std::wstring ButtonText() const;

private:
    std::unique_ptr<CAdjustAudioPropDlg> m_bar;
};

} // namespace audiobar
