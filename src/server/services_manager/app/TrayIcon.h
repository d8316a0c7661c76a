// The notification-area icon of the manager over QSystemTrayIcon, with the
// listener interface its owner implements. Tips are cut to 127 characters.
// The icon coming back after the tray host restarts is Qt's own business.
// GUI thread only.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>

class QSystemTrayIcon;

namespace tavek {

class ITrayIconDelegate {
public:
    virtual ~ITrayIconDelegate() = default;
    virtual void OnLButtonUp() {}
    virtual void OnLButtonDblClk() {}
    virtual void OnRButtonUp() {}
    virtual void OnRButtonDblClk() {}
    virtual void OnMouseMove() {}
};

class TrayIcon : public QObject {
public:
    TrayIcon();
    ~TrayIcon() override;

    // Holds the listener (not owned) and makes the icon (not yet shown).
    bool Create(ITrayIconDelegate *listener, const std::wstring &className);
    // Shows the icon with its tip, or changes them when shown.
    void SetIcon(const QIcon &icon, const std::wstring &tip);
    // Takes the icon out of the notification area.
    void Remove();

    QString Tip() const { return tip_; }
    bool Shown() const;
    QSystemTrayIcon *Native() const { return icon_.get(); }

    // Activation reasons as the listener sees them (what QSystemTrayIcon's
    // activated signal delivers): trigger, double click, context.
    void Activate(int reason);

    static constexpr int kMaxTip = 127;

private:
    ITrayIconDelegate *listener_ = nullptr;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QString tip_;
};

} // namespace tavek
