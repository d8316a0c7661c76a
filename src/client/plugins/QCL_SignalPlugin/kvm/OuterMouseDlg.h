// The outer mouse of a KVM-capable signal: a resizable window whose mouse
// and keys drive the signal's source computer through the master. Every
// mouse event inside the window becomes one KVM record with the message
// number the wire carries (512 to 521) and the position on the 1920 scale of
// the window's size; every key one record with 256 or 257 and the key's
// virtual code (keys without a code send nothing). The caption's menu
// (a right click on the caption band) begins, ends and switches the mark
// mode, in which every mouse record carries "mark". Records go out in order
// on the dialog's worker. GUI thread.
#pragma once

#include <QCL_PlexaProtocolHelper/DeviceRecords.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <memory>
#include <optional>
#include <string>

namespace signalplugin {

class COuterMouseDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum : unsigned { kTemplate = 1998, kMenu = 1800, ID_BEGIN = 1801, ID_END = 1802, ID_MARK = 1803 };
    enum : std::uint32_t {
        kMouseMove = 512, kLeftDown = 513, kLeftUp = 514, kLeftDouble = 515, kRightDown = 516, kRightUp = 517,
        kRightDouble = 518, kMiddleDown = 519, kMiddleUp = 520, kMiddleDouble = 521, kKeyDown = 256, kKeyUp = 257,
    };
    explicit COuterMouseDlg(std::wstring signalId, QWidget *parent = nullptr);
    ~COuterMouseDlg() override;

    // The record of a mouse message at a point of a window of that size;
    // none for a window without a size.
    static std::optional<KVM> MouseRecord(const std::wstring &signal, std::uint32_t message, std::uint32_t buttons,
                                          QPoint at, QSize window, bool mark);
    static KVM KeyRecord(const std::wstring &signal, std::uint32_t message, std::uint32_t virtualKey);
    static KVM FlagRecord(const std::wstring &signal, const wchar_t *flag);
    // The virtual-key code of a Qt key (0: none).
    static std::uint32_t VirtualKeyOf(int qtKey);

    void OnMenuCommand(unsigned id);
    bool MarkMode() const { return m_mark; }
    // Records queued or being sent.
    std::size_t Pending() const { return m_worker ? m_worker->Pending() : 0; }
    // Registers the caption menu (1800) with the menu registry.
    static void RegisterMenu();
    static void UnregisterMenu();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void Mouse(std::uint32_t message, QPoint clientPos);
    void Send(const KVM &record);
    std::uint32_t Buttons() const { return (m_left ? 1u : 0u) + (m_right ? 2u : 0u) + (m_middle ? 4u : 0u); }

    std::wstring m_signal;
    bool m_left = false, m_right = false, m_middle = false, m_mark = false;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace signalplugin
