// The seat settings dialog: the seat's name and a new output timing for
// ticked channels (screens), chosen as mode, resolution and refresh rate from
// the resolution file and optionally adjusted in the advanced dialog; a
// preview draws the seat's screen grid with the ticked channels hot. Apply
// changes the dialog's copy of the seat only; OK applies and sends it with
// SetSeat on the request worker (the dialog disabled meanwhile) and ends
// only when the processor took it. GUI thread only.
#pragma once

#include "seats/SeatLayout.h"
#include "seats/SeatResolution.h"

#include <QCL_SoftwareUI/SUIDialog.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSUIBox;
class CSUIButton;
class CSUIComboBox;
class CSUIEdit;
class CSUIScrollBar;
class QLineEdit;
namespace wallmgr {
class CBusyRunner;
}

namespace wallmgr::seats {

// Edits the settings dialog's selected resolution and timing in place; OK
// writes every field or, when an edit is empty or its number does not fit
// 32 signed bits, none (a message names the field).
class CSeatBindAdSettingDlg : public CSUIDialog {
    Q_OBJECT
public:
    CSeatBindAdSettingDlg(std::shared_ptr<SingleResolutionData> resolution,
                          std::shared_ptr<TConnection::TS_SCREEN_DISPLAY_INFO> timing, QWidget *parent = nullptr);
    QLineEdit *Edit(int id) const;
    CSUIComboBox *Polarity(bool vertical) const { return vertical ? m_vpol : m_hpol; }
    void OnOK();
    std::function<void(const std::wstring &text)> message;

private:
    struct Field {
        int id;
        const wchar_t *key;
        const wchar_t *fallback;
        QLineEdit *edit;
    };
    std::shared_ptr<SingleResolutionData> m_resolution;
    std::shared_ptr<TConnection::TS_SCREEN_DISPLAY_INFO> m_timing;
    std::vector<Field> m_fields;
    CSUIComboBox *m_hpol = nullptr;
    CSUIComboBox *m_vpol = nullptr;
};

class CSeatBindSettingDlg : public CSUIDialog {
    Q_OBJECT
public:
    CSeatBindSettingDlg(std::wstring processorId, std::shared_ptr<TConnection::TS_WORKSPACE_INFO> seat,
                        SeatRequests requests, QWidget *parent,
                        std::shared_ptr<const SeatResolutionInfo> resolutions = SharedSeatResolution());
    ~CSeatBindSettingDlg() override;

    CSUIEdit *NameEdit() const { return m_name; }
    CSUIButton *SelectAll() const { return m_all; }
    const std::vector<CSUIButton *> &Channels() const { return m_channelBoxes; }
    CSUIComboBox *ModeList() const { return m_modes; }
    CSUIComboBox *ResolutionList() const { return m_resolutions; }
    CSUIComboBox *RateList() const { return m_rates; }
    CSUIScrollBar *ChannelBar() const { return m_bar; }
    const TConnection::TS_WORKSPACE_INFO &Seat() const { return *m_seat; }
    std::shared_ptr<SingleResolutionData> SelectedResolution() const { return m_selRes; }
    std::shared_ptr<TConnection::TS_SCREEN_DISPLAY_INFO> SelectedTiming() const { return m_selTiming; }
    bool Busy() const;

    void FillResolutions();
    void FillRates();
    void TakeRate();
    void OnSelectAll();
    void OnChannel();
    void ApplyToChannels();
    void OnOK();
    void OnAdvanced();

    // What the preview draws: the cells of the seat's grid, each with its
    // screen's text and whether it is hot (only for grids up to 3 x 3).
    struct PreviewCell {
        QRect rect;
        bool hot = false;
        std::wstring text;
    };
    QRect PreviewArea() const;
    bool PreviewFilled() const;
    std::vector<PreviewCell> Preview() const;

    // Test hooks: the failure message and the advanced dialog.
    std::function<void(const std::wstring &key)> message;
    std::function<void(CSeatBindAdSettingDlg &dlg)> runAdvanced;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LayoutChannels();
    std::wstring m_processorId;
    std::shared_ptr<TConnection::TS_WORKSPACE_INFO> m_seat;
    SeatRequests m_requests;
    std::shared_ptr<const SeatResolutionInfo> m_info;
    std::unique_ptr<CBusyRunner> m_runner;
    std::wstring m_format;
    std::vector<std::shared_ptr<TConnection::TS_SEAT_SCREEN_INFO>> m_channelScreens;
    std::vector<CSUIButton *> m_channelBoxes;
    std::shared_ptr<SingleResolutionData> m_selRes;
    std::shared_ptr<TConnection::TS_SCREEN_DISPLAY_INFO> m_selTiming;
    CSUIEdit *m_name = nullptr;
    CSUIEdit *m_id = nullptr;
    CSUIBox *m_channelBox = nullptr;
    CSUIButton *m_all = nullptr;
    CSUIScrollBar *m_bar = nullptr;
    int m_channelPos = 0;
    CSUIComboBox *m_modes = nullptr;
    CSUIComboBox *m_resolutions = nullptr;
    CSUIComboBox *m_rates = nullptr;
    CSUIBox *m_preview = nullptr;
    std::vector<QWidget *> m_controls;
};

} // namespace wallmgr::seats
