// Notification-area icon (see TrayIcon.h).
#include "app/TrayIcon.h"

#include <QSystemTrayIcon>

namespace tavek {

TrayIcon::TrayIcon() = default;
TrayIcon::~TrayIcon() = default;

// Must run before SetIcon, which does nothing without an icon. The listener has to outlive this
// object or at least its last activation.
bool TrayIcon::Create(ITrayIconDelegate *listener, const std::wstring &className)
{
    listener_ = listener;
    icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setObjectName(QString::fromStdWString(className));
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason r) { Activate(static_cast<int>(r)); });
    return true;
}

void TrayIcon::SetIcon(const QIcon &icon, const std::wstring &tip)
{
    if (!icon_)
        return;
    // Only the first 127 characters are kept: a tip of 130 loses its last three, a shorter one
    // stays whole.
    tip_ = QString::fromStdWString(tip.substr(0, kMaxTip));
    icon_->setIcon(icon);
    icon_->setToolTip(tip_);
    if (!icon_->isVisible())
        icon_->show();
}

void TrayIcon::Remove()
{
    // The icon object is only hidden, so a later SetIcon shows it again.
    if (icon_)
        icon_->hide();
}

bool TrayIcon::Shown() const { return icon_ && icon_->isVisible(); }

void TrayIcon::Activate(int reason)
{
    if (!listener_)
        return;
    // Other reasons, such as a middle click, are ignored.
    switch (static_cast<QSystemTrayIcon::ActivationReason>(reason)) {
    case QSystemTrayIcon::Trigger: listener_->OnLButtonUp(); break;
    case QSystemTrayIcon::DoubleClick: listener_->OnLButtonDblClk(); break;
    case QSystemTrayIcon::Context: listener_->OnRButtonUp(); break;
    default: break;
    }
}

} // namespace tavek
