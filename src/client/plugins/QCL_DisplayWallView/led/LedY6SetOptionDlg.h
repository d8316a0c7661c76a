// The network sending-box options dialog (CDlgLedY6SetOption) of an LED
// wall fed by network senders: the senders found by a search (behind the
// progress window) or typed by hand, their main/backup roles and walls
// stored for the whole system ("LED-CFG-ZAD-SENDERLIST-INFO"), the system's
// main/backup switch, and the picture commands (brightness, colour
// temperature and its modes, test patterns, the input type, keeping all
// parameters) for one sender, all, all main or all backup senders. The
// last brightness and colour temperature are kept per wall as for the USB
// box. Every command is a device option of the wall's controller (its first
// display unit) through the master.
//
// GUI thread; requests run on the dialog's worker while a local loop keeps
// the dialog painting; the search worker hands its result to the GUI thread,
// which shows a failure once the progress window has closed.
#pragma once

#include "LedRecords.h"
#include "PictureCommands.h"

#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CSUIComboBox;
class CSUIListCtrl;
class CSUISlider;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pluginkit {
class RequestWorker;
}

namespace wallview {

namespace led {

// Who a picture command goes to: the chosen sender, all senders, all main,
// all backup senders, or one sender still to be chosen.
enum SendTarget { kChosenSender = -1, kAllSenders = 0, kMainSenders = 1, kBackupSenders = 2, kOneSender = 3 };
enum class PictureCommand { Brightness, ColorTemp, TestPattern, InputType };

// The sender's dotted IPv4 address as one number (10.0.0.7: 167772167);
// nothing for a text that is no such address.
std::optional<std::uint32_t> SenderAddressNumber(const std::wstring &sender);
// The number the controller expects for a sender in the input-type
// commands: the address number, 1 for a text that is no address.
std::uint32_t IpStringToNumber(const std::wstring &sender);
// The option of a command for the target. A target without a key for the
// command (the input type for the main or backup senders; every command but
// brightness for one sender still to be chosen) gives one option whose key
// and value are empty: the request still goes out and its answer is shown
// like any other.
DEVICE_OPTION_VALUE PictureOption(PictureCommand command, int target, const std::wstring &sender,
                                  const std::wstring &setting);
// Address order: by the number after the last '.'; empty texts first.
bool CompareSenderAddress(const std::wstring &a, const std::wstring &b);
std::vector<std::wstring> SplitSenderAddresses(int count, std::wstring text);
// The senders of an "LED_GetSendCardCount" answer ("NET-" count "-" addresses),
// in address order.
std::vector<std::wstring> SearchedSenders(const std::wstring &value);
// The search time-out of "Config.ini" (section "COBSENDERAUTOSEARCH", key
// "timeout"): 6000 ms when missing or empty, else its leading number.
int SenderSearchTimeoutMs(const std::filesystem::path &configIni);
// The system switch: the value of an entry's language key, and back.
const std::vector<std::pair<std::wstring, std::wstring>> &SystemModes(); // (text key, value)

} // namespace led

class CDlgLedY6SetOption : public QDialog {
    Q_OBJECT
public:
    CDlgLedY6SetOption(const std::wstring &wallId, const std::wstring &deviceId, const WALL_RESOURCE &wall,
                       QWidget *parent = nullptr);
    ~CDlgLedY6SetOption() override;

    // The search time-out's file (tests: another one; empty: beside the client).
    static void SetConfigIniForTest(std::filesystem::path file);

    // Handlers (the controls call them; tests too).
    void OnTarget(int target);
    void OnSenderChosen();
    void OnBrightnessReleased();
    void OnColorTempReleased();
    void OnPatternChanged();
    void OnModeChanged();
    void OnCustomSet();
    void OnSaveAllParams();
    void OnInputType(bool dvi);
    // The hidden read button 5212: the chosen sender's input type and size.
    void OnReadInputType();
    void OnSearch();
    void OnManualSenders();
    // Adds addresses as a search result does (sender box; rows when no
    // records are stored).
    void TakeSenders(const std::vector<std::wstring> &addresses);
    void OnSaveAssignment();
    void OnClearAssignment();
    void OnSystemSwitch();
    void done(int result) override;

    int Target() const { return m_target; }
    int SearchTimeoutMs() const { return m_searchTimeoutMs; }
    CSUIComboBox *SenderBox() const { return m_senders; }
    CSUISlider *BrightSlider() const { return m_bright; }
    CSUISlider *TempSlider() const { return m_temp; }
    QLineEdit *BrightText() const { return m_brightText; }
    QLineEdit *TempText() const { return m_tempText; }
    CSUIComboBox *PatternBox() const { return m_patterns; }
    CSUIComboBox *ModeBox() const { return m_modes; }
    QLineEdit *CustomEdit() const { return m_custom; }
    // The input-type controls: the read button and the two number edits
    // (hidden, as the dialog has them), and the type text label.
    QPushButton *InputTypeReadButton() const { return m_inputRead; }
    QLineEdit *InputWidthEdit() const { return m_inputWidth; }
    QLineEdit *InputHeightEdit() const { return m_inputHeight; }
    QLabel *InputTypeLabel() const { return m_inputType; }
    CSUIListCtrl *SenderList() const { return m_list; }
    CSUIComboBox *SwitchBox() const { return m_switch; }
    const std::list<led::LED_SENDER_INFO> &Records() const { return m_records; }
    const TVK_RESOURCE_LIST &Walls() const { return m_walls; }

private:
    bool ChosenSender(std::wstring &sender);
    void NoSender();
    // Waits kLedAnswerWaitMs for the master: a setting the master refuses is
    // shown, never taken for done.
    void SendPicture(led::PictureCommand command, const std::wstring &setting);
    void QueryColorTempInfo();
    void QueryRealTimeBright();
    void LoadSenderList();
    void ShowRecords();
    void LoadSystemSwitch();
    void SetCustomEnabled(bool on);
    std::wstring RoleText(int mode) const;
    std::wstring WallName(const std::wstring &id) const;

    std::wstring m_wallId, m_deviceId, m_firstUnit;
    std::shared_ptr<WALL_RESOURCE> m_wall;
    int m_target = led::kChosenSender;
    int m_searchTimeoutMs = 6000;
    std::list<led::LED_SENDER_INFO> m_records;
    TVK_RESOURCE_LIST m_walls;
    led::LightModes m_lightModes;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    CSUIComboBox *m_senders = nullptr, *m_patterns = nullptr, *m_modes = nullptr, *m_switch = nullptr;
    QRadioButton *m_single = nullptr, *m_all = nullptr, *m_main = nullptr, *m_backup = nullptr;
    CSUISlider *m_bright = nullptr, *m_temp = nullptr;
    QLineEdit *m_brightText = nullptr, *m_tempText = nullptr, *m_custom = nullptr;
    QPushButton *m_customSet = nullptr;
    QPushButton *m_inputRead = nullptr;
    QLineEdit *m_inputWidth = nullptr, *m_inputHeight = nullptr;
    QLabel *m_inputType = nullptr;
    CSUIListCtrl *m_list = nullptr;
};

} // namespace wallview
