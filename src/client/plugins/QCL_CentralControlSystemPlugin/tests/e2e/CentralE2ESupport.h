// What the central-control end-to-end tests share: the local store's
// detailed record of a host, the host dialog opened with its models and
// grid answered by the master, "Room 1" filled in as an administrator
// does it, and the channel editor run as the operator fills it in.
#pragma once

#include "UiTestSupport.h"

#include "config/AddCentralChannelDlg.h"
#include "config/CentralHostResDlg.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace central_e2e_support {

inline bool Spin(const std::function<bool()> &done, int timeoutMs = 20000)
{
    return uitest::SpinUntil(done, timeoutMs);
}

// The store's own record of a host (read only), or null.
inline std::shared_ptr<CENTRAL_RESOURCE> Stored(const std::wstring &id)
{
    std::shared_ptr<TVK_RESOURCE> r;
    if (!FindLocalResourceDetailByID(RT_CREATOR, id, r))
        return nullptr;
    return std::dynamic_pointer_cast<CENTRAL_RESOURCE>(r);
}

// The host dialog on a record, shown, its model list and grid answered.
// Its failures count into `failures`; a warning box would wait for a click
// nobody makes, so one fails the test instead. The address check answers
// "free" (no other device of the test uses 127.0.0.2:5000).
inline std::unique_ptr<centralctl::CCentralHostResDlg> OpenHostDialog(int mode,
                                                                      std::shared_ptr<CENTRAL_RESOURCE> host,
                                                                      int &failures)
{
    auto d = std::make_unique<centralctl::CCentralHostResDlg>(mode, std::move(host));
    d->addressTaken = [](const std::wstring &, const std::set<std::wstring> &) { return false; };
    d->showResourceFailure = [&failures](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++failures; };
    d->warn = [](const std::wstring &key) { ADD_FAILURE() << "warning " << QString::fromStdWString(key).toStdString(); };
    int answers = 0;
    QObject::connect(d.get(), &centralctl::CCentralHostResDlg::RequestDone, [&answers] { ++answers; });
    d->show();
    EXPECT_TRUE(Spin([&] { return answers >= 2 && !d->Busy(); })) << "the models and the grid";
    QObject::disconnect(d.get(), &centralctl::CCentralHostResDlg::RequestDone, nullptr, nullptr);
    return d;
}

// "Room 1" of model "CR-PGM3" at the grid's address 127.0.0.2 and port
// 5000, as the administrator types it into an add dialog.
inline void FillRoom1(centralctl::CCentralHostResDlg &d)
{
    const int model = d.ModelBox()->findText(QStringLiteral("CR-PGM3"));
    ASSERT_GE(model, 0) << "the master describes CR-PGM3";
    d.ModelBox()->setCurrentIndex(model);
    d.LoadModelXmlUI();
    ASSERT_TRUE(Spin([&] { return !d.Busy(); }));
    d.NameEdit()->setText(QStringLiteral("Room 1"));
    d.Grid()->SetValue({{L"M.IPAddr", L"127.0.0.2"}, {L"M.NetPort", L"5000"}});
}

// The channel editor as the operator fills it in for a new item of a kind
// (an air conditioner with its cooling minimum; the editor sets its range
// to 10 above that and its temperature to 5 above); its OK's item, null
// when refused.
inline std::shared_ptr<CENTRAL_BASE_INFO> EditNewItem(QWidget *owner, int kind, const std::wstring &name,
                                                      int coolingMinimum = 16)
{
    centralctl::CAddCentralChannelDlg dialog(nullptr, owner);
    dialog.warn = [](const std::wstring &key) {
        ADD_FAILURE() << "channel editor refused: " << QString::fromStdWString(key).toStdString();
    };
    dialog.KindBox()->setCurrentIndex(dialog.KindBox()->findData(kind));
    dialog.NameEdit()->setText(QString::fromStdWString(name));
    if (kind == CENTRAL_KIND_AC)
        dialog.CoolingEdit()->setText(QString::number(coolingMinimum));
    return dialog.OnOK() ? dialog.Item() : nullptr;
}

} // namespace central_e2e_support
