// The central-control pane and host dialog against the real master (the
// demo configuration; its database seeds the model descriptions of type
// 4116): the client core logged in as the administrator with its pushed
// messages flowing. The host dialog adds "Room 1" of model "CR-PGM3" at
// 127.0.0.2:5000 and the row comes with the push; its channel list adds two
// lights, a volume control, an air conditioner and a curtain, which the
// host's OK sends; a second client renames and deletes hosts and the rows
// follow; a deletion through the pane asked with No sends nothing, with Yes
// the row goes; view/modify cancelled or refused leaves the store's record
// as the master holds it.
#include "CentralE2ESupport.h"
#include "CoreWallFixture.h"
#include "SecondClient.h"
#include "master_client.h"

#include "UiTestSupport.h"

#include "config/CentralConfigDlg.h"
#include "config/CentralHostResDlg.h"
#include "config/CentralItems.h"
#include "config/CentralPlugin.h"
#include "pane/CentralControlSystemDlg.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QElapsedTimer>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace central_e2e {

using namespace centralctl;

using central_e2e_support::Spin;
using central_e2e_support::Stored;

class CentralPaneE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        uitest::App();
        InitTVKExplorerHelper();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        ASSERT_NO_FATAL_FAILURE(
            ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
        pane = std::make_unique<CCentralControlSystemDlg>();
        pane->resize(300, 400);
        pane->show();
        ASSERT_TRUE(other.Connect(master.port));
        ASSERT_EQ(*other.Login("admin", "482957").status, qsvtest::Master(0));
    }
    void TearDown() override
    {
        pane.reset();
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
    }
    // The host dialog on a record, its models and grid loaded.
    std::unique_ptr<CCentralHostResDlg> OpenHost(int mode, std::shared_ptr<CENTRAL_RESOURCE> host)
    {
        return central_e2e_support::OpenHostDialog(mode, std::move(host), failures);
    }
    // "Room 1" added through the dialog; its id.
    std::wstring AddRoom()
    {
        auto host = std::make_shared<CENTRAL_RESOURCE>();
        auto d = OpenHost(kHostAdd, host);
        central_e2e_support::FillRoom1(*d);
        EXPECT_TRUE(d->OnBnClickedOk());
        EXPECT_TRUE(Spin([&] { return d->result() == QDialog::Accepted; })) << "the master accepted";
        return host->oid;
    }
    int RowText(const std::wstring &id, std::wstring &text) const
    {
        const int row = pane->List()->FindResourceItem(id);
        text = row >= 0 ? pane->List()->GetItemText(row, 0) : std::wstring();
        return row;
    }
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    qsvtest::MasterClient other;
    std::unique_ptr<CCentralControlSystemDlg> pane;
    int failures = 0;
};

TEST_F(CentralPaneE2E, AddAHostThenItsChannelsAndTheRowFollowsThePushes)
{
    // No host yet: the pane says so instead of showing nothing.
    EXPECT_TRUE(pane->ShowsEmptyText());
    EXPECT_EQ(pane->EmptyText(), QStringLiteral("No central-control host is configured."));
    const std::wstring id = AddRoom();
    ASSERT_EQ(id.rfind(L"RT_CREATOR.", 0), 0u);
    std::wstring text;
    ASSERT_TRUE(Spin([&] { return RowText(id, text) >= 0; })) << "the row comes with the push";
    EXPECT_FALSE(pane->ShowsEmptyText()) << "a host is listed";
    EXPECT_EQ(text, L"Room 1");
    auto stored = Stored(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->ctrlstring, L"CR-PGM3://127.0.0.2:5000");
    EXPECT_EQ(stored->model, L"CR-PGM3");
    EXPECT_EQ(stored->extra.count(L"M.IPAddr"), 0u);
    EXPECT_EQ(stored->extra.count(L"M.NetPort"), 0u);

    // The channels, on the pane's copy as view/modify hands it.
    pane->runHostDialog = [this](int mode, const std::shared_ptr<CENTRAL_RESOURCE> &host) {
        auto d = OpenHost(mode, host);
        d->runChannels = [](QWidget *owner, const std::shared_ptr<CENTRAL_RESOURCE> &clone) {
            CCentralConfigDlg list(clone, owner);
            int next = 0;
            const int kinds[] = {CENTRAL_KIND_LIGHT, CENTRAL_KIND_LIGHT, CENTRAL_KIND_VOLUME, CENTRAL_KIND_AC,
                                 CENTRAL_KIND_CURTAIN};
            list.editItem = [&](QWidget *, std::shared_ptr<CENTRAL_BASE_INFO>) {
                auto item = NewCentralItem(kinds[next]);
                item->oid = MakeCentralItemID(RT_CREATOR);
                item->name = L"item " + std::to_wstring(next++);
                return item;
            };
            for (int i = 0; i < 5; ++i)
                list.OnBnClickedChannelAdd();
            return true;
        };
        d->OnBnClickedCentralConfig();
        EXPECT_TRUE(d->OnBnClickedOk());
        EXPECT_TRUE(Spin([&] { return d->result() == QDialog::Accepted; }));
    };
    pane->List()->SetItemState(pane->List()->FindResourceItem(id), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    pane->OnMenuViewOrModify();
    ASSERT_TRUE(Spin([&] {
        auto s = Stored(id);
        return s && s->light.size() == 2 && s->curtain.size() == 1;
    })) << "the items come back with the push";
    stored = Stored(id);
    EXPECT_EQ(stored->light[0].channel, 65537);
    EXPECT_EQ(stored->light[1].channel, 65538);
    ASSERT_EQ(stored->volume.size(), 1u);
    EXPECT_EQ(stored->volume[0].channel, 131073);
    ASSERT_EQ(stored->AC.size(), 1u);
    EXPECT_EQ(stored->AC[0].channel, 196609);
    EXPECT_EQ(stored->curtain[0].channel, 262145);
}

TEST_F(CentralPaneE2E, SecondClientsChangesAndTheDeleteAnswered)
{
    const std::wstring id = AddRoom();
    std::wstring text;
    ASSERT_TRUE(Spin([&] { return RowText(id, text) >= 0; }));
    auto renamed = Stored(id);
    ASSERT_TRUE(renamed);
    auto copy = std::make_shared<CENTRAL_RESOURCE>(*renamed);
    copy->name = L"Room 2";
    ASSERT_TRUE(e2e::SendResourceFromSecond(other, 0x2007, RT_CREATOR, copy));
    ASSERT_TRUE(Spin([&] { return RowText(id, text) >= 0 && text == L"Room 2"; })) << "the row changes";

    // Through the pane: No sends nothing, Yes deletes.
    pane->List()->SetItemState(pane->List()->FindResourceItem(id), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    pane->askDelete = [](QWidget *) { return false; };
    pane->OnMenuDelete();
    EXPECT_FALSE(pane->Busy());
    pane->askDelete = [](QWidget *) { return true; };
    pane->OnMenuDelete();
    ASSERT_TRUE(Spin([&] { return RowText(id, text) < 0; })) << "the row goes with the push";
    EXPECT_EQ(failures, 0);

    // A second client's deletion.
    const std::wstring second = AddRoom();
    ASSERT_TRUE(Spin([&] { return RowText(second, text) >= 0; }));
    const auto r = other.Request(0x2008, "<request version=\"1\"><record><item type=\"RT_CREATOR\" oid=\"" +
                                             QString::fromStdWString(second).toStdString() + "\"/></record></request>");
    ASSERT_TRUE(r.status) << r.xml;
    ASSERT_TRUE(Spin([&] { return RowText(second, text) < 0; }));
}

TEST_F(CentralPaneE2E, ViewModifyCancelledOrRefusedLeavesTheStoresRecord)
{
    const std::wstring id = AddRoom();
    std::wstring text;
    ASSERT_TRUE(Spin([&] { return RowText(id, text) >= 0; }));
    const auto before = Stored(id);
    ASSERT_TRUE(before);
    const CENTRAL_RESOURCE kept = *before;
    pane->List()->SetItemState(pane->List()->FindResourceItem(id), ui::LVIS_SELECTED, ui::LVIS_SELECTED);

    // Cancel after editing.
    pane->runHostDialog = [this](int mode, const std::shared_ptr<CENTRAL_RESOURCE> &host) {
        auto d = OpenHost(mode, host);
        d->NameEdit()->setText(QStringLiteral("edited"));
        d->Grid()->SetValue({{L"M.IPAddr", L"127.0.0.9"}});
        d->runChannels = [](QWidget *, const std::shared_ptr<CENTRAL_RESOURCE> &clone) {
            clone->light.resize(3);
            return true;
        };
        d->OnBnClickedCentralConfig();
        d->reject();
    };
    pane->OnMenuViewOrModify();
    // Refused by the master: a name another host of the same id cannot take
    // is not at hand, so the refusal is a model the master does not know.
    pane->runHostDialog = [this](int mode, const std::shared_ptr<CENTRAL_RESOURCE> &host) {
        auto d = OpenHost(mode, host);
        host->oid = L"RT_CREATOR.not-there";
        d->NameEdit()->setText(QStringLiteral("edited"));
        EXPECT_TRUE(d->OnBnClickedOk());
        EXPECT_TRUE(Spin([&] { return failures == 1 || d->result() == QDialog::Accepted; }));
        EXPECT_EQ(failures, 1) << "the master refuses a modification of a host it does not hold";
    };
    pane->OnMenuViewOrModify();
    const auto after = Stored(id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->name, kept.name);
    EXPECT_EQ(after->ctrlstring, kept.ctrlstring);
    EXPECT_EQ(after->extra, kept.extra);
    EXPECT_EQ(after->light.size(), kept.light.size());
}

} // namespace central_e2e
