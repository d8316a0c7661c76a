// Outside resource servers end to end: the real master with the demo wall,
// the client core logged in and the signal plug-in in the test host. A
// server of the joined-system kind added under the root through the group
// tree's command and the server dialog is stored by the master as a
// resource server with the grid's values and appears as a server node once
// the master's push arrives; modify keeps its id. The master here loads no
// joined-system database, so it holds no description of the kind.
#include "CoreWallFixture.h"
#include "master_client.h"

#include "WallViewTestHost.h"
#include "UiTestSupport.h"

#include "module/SignalModule.h"
#include "pane/SignalDlg.h"
#include "servers/DlgLoginZorq.h"
#include "trees/SignalMenus.h"
#include "trees/SignalTreeCtrl.h"

#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <regex>

namespace servere2e {

using namespace signalplugin;

bool Spin(const std::function<bool()> &done, int ms = 15000) { return uitest::SpinUntil(done, ms); }

QTreeWidgetItem *ChildNamed(QTreeWidgetItem *parent, const QString &name)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == name)
            return parent->child(i);
    return nullptr;
}

const std::wregex kServerUuid(L"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");

class ServerE2E : public e2e::CoreWallE2E {
protected:
    // These cases are the master without the inter-system link (a kind it
    // has no database for); LinkedServerE2E loads it.
    void BeforeMasterStarts() override { master.extraResDB.clear(); }
    void SetUp() override
    {
        uitest::App();
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        InitTVKExplorerHelper();
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        ASSERT_NO_FATAL_FAILURE(
            ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
        host = std::make_unique<WallViewTestHost>();
        host->resize(1000, 700);
        host->show();
        ASSERT_EQ(signalplugin::Start(nullptr), 1);
        ASSERT_EQ(signalplugin::OnMainWndCreate(), 1);
        ASSERT_TRUE(Spin([&] { return Tree()->RootItem() && Tree()->RootItem()->childCount() > 0; }));
    }
    void TearDown() override
    {
        ReplaceServerDialogOpener({});
        ReplaceResourceErrorWindow({});
        signalplugin::OnMainWndDestroy();
        signalplugin::Stop();
        host.reset();
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
    }
    CSignalTreeCtrlVer *Tree() { return Pane()->SignalTree(); }
    // Runs a group-tree command on an item with `drive` in the dialog's
    // place; true when the dialog opened.
    bool RunCommand(QTreeWidgetItem *item, unsigned command, const std::function<void(CDlgLoginZorq &)> &drive)
    {
        bool opened = false;
        ReplaceServerDialogOpener([&](CDlgLoginZorq &d) {
            opened = true;
            d.failure = [this](std::uint64_t code) { failures.push_back(code); };
            d.OnInitDialog();
            EXPECT_TRUE(Spin([&] { return !d.Busy(); }));
            drive(d);
        });
        Tree()->ClearSelection();
        Tree()->SelectItemsEx(item, true);
        Tree()->setCurrentItem(item);
        Tree()->OnCommand(command);
        ReplaceServerDialogOpener({});
        return opened;
    }
    static void Save(CDlgLoginZorq &d)
    {
        const int saves = d.Saves();
        d.OnOK();
        EXPECT_TRUE(Spin([&] { return d.Saves() == saves + 1; }));
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    std::shared_ptr<V3RD_RESOURCE_SERVER> Stored(const std::wstring &id)
    {
        std::shared_ptr<TVK_RESOURCE> r;
        const TVK_RES_TYPE type = RT_3RDRESOURCESERVER;
        std::wstring end;
        GetResourceDetailByIDSTL(&type, id, r, e2e::kE2eWaitMs, end);
        return std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(r);
    }

    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    std::unique_ptr<WallViewTestHost> host;
    std::vector<std::uint64_t> failures;
};

TEST_F(ServerE2E, AJoinedSystemServerAddedUnderTheRootBecomesAServerNodeAndModifyKeepsItsId)
{
    int refusals = 0;
    ReplaceResourceErrorWindow([&](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &, int) { ++refusals; });
    std::shared_ptr<V3RD_RESOURCE_SERVER> sent;
    std::map<std::wstring, std::wstring> gridValues;
    ASSERT_TRUE(RunCommand(Tree()->RootItem(), ID_GT_3RD, [&](CDlgLoginZorq &d) {
        ASSERT_EQ(d.KindList()->count(), 1);
        EXPECT_EQ(d.KindList()->currentText(), QStringLiteral("INTERTVK"));
        d.Grid()->GetData(gridValues);
        d.NameEdit()->setText(QStringLiteral("Other site"));
        Save(d);
        ASSERT_NE(d.Sent(), nullptr);
        sent = std::make_shared<V3RD_RESOURCE_SERVER>(*d.Sent());
    }));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(refusals, 0);
    // The master answers the description request of a kind it has no
    // database for with success and no description: the grid stays empty
    // and no failure window shows.
    EXPECT_TRUE(failures.empty()) << std::hex << (failures.empty() ? 0 : failures.front());
    EXPECT_TRUE(gridValues.empty());
    const std::wstring prefix = L"INTERTVK.";
    ASSERT_EQ(sent->oid.rfind(prefix, 0), 0u) << QString::fromStdWString(sent->oid).toStdString();
    EXPECT_TRUE(std::regex_match(sent->oid.substr(prefix.size()), kServerUuid)) << QString::fromStdWString(sent->oid).toStdString();

    // Stored by the master as a resource server with the grid's values.
    const auto stored = Stored(sent->oid);
    ASSERT_NE(stored, nullptr) << "the master holds no resource server of that id";
    EXPECT_EQ(stored->type, RT_3RDRESOURCESERVER);
    EXPECT_EQ(stored->name, L"Other site");
    EXPECT_EQ(stored->model, L"INTERTVK.");
    EXPECT_EQ(stored->extra, gridValues);

    // A server node under the root after the master's push.
    QTreeWidgetItem *node = nullptr;
    ASSERT_TRUE(Spin([&] { return (node = ChildNamed(Tree()->RootItem(), QStringLiteral("Other site"))) != nullptr; }));
    const auto *data = CSignalTreeCtrlVer::ItemData(node);
    ASSERT_TRUE(data && data->resource);
    EXPECT_EQ(data->resource->type, RT_3RDRESOURCESERVER);
    EXPECT_EQ(data->resource->oid, sent->oid);

    // Modify from the server node: the stored name shown, a rename keeps the id.
    std::shared_ptr<V3RD_RESOURCE_SERVER> modified;
    ASSERT_TRUE(RunCommand(node, ID_GT_MODIFY, [&](CDlgLoginZorq &d) {
        EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("Other site"));
        EXPECT_EQ(d.KindList()->currentText(), QStringLiteral("INTERTVK"));
        EXPECT_FALSE(d.KindList()->isEnabled());
        d.NameEdit()->setText(QStringLiteral("Other site renamed"));
        Save(d);
        if (d.Sent())
            modified = std::make_shared<V3RD_RESOURCE_SERVER>(*d.Sent());
    }));
    ASSERT_NE(modified, nullptr);
    EXPECT_EQ(modified->oid, sent->oid);
    EXPECT_EQ(refusals, 0);
    QTreeWidgetItem *renamed = nullptr;
    ASSERT_TRUE(Spin([&] {
        return (renamed = ChildNamed(Tree()->RootItem(), QStringLiteral("Other site renamed"))) != nullptr;
    }));
    const auto *after = CSignalTreeCtrlVer::ItemData(renamed);
    ASSERT_TRUE(after && after->resource);
    EXPECT_EQ(after->resource->oid, sent->oid);
    const auto again = Stored(sent->oid);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->name, L"Other site renamed");
    EXPECT_EQ(again->model, L"INTERTVK.");
}

#ifdef INTERPLEXA_PATH
// The master with the inter-system link, which describes the joined-system
// kind: host, port, user and password.
class LinkedServerE2E : public ServerE2E {
protected:
    void BeforeMasterStarts() override { master.extraResDB = {INTERPLEXA_PATH}; }
};

TEST_F(LinkedServerE2E, TheKindsValuesAreSentALinkToThisMasterIsRefusedAndAnotherPortIsStored)
{
    int refusals = 0;
    std::uint64_t refused = 0;
    ReplaceResourceErrorWindow([&](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &, int) {
        ++refusals;
        refused = code;
    });
    std::shared_ptr<V3RD_RESOURCE_SERVER> sent;
    ASSERT_TRUE(RunCommand(Tree()->RootItem(), ID_GT_3RD, [&](CDlgLoginZorq &d) {
        std::map<std::wstring, std::wstring> values;
        d.Grid()->GetData(values);
        for (const wchar_t *key : {L"HostIp", L"Port", L"Username", L"Password"})
            EXPECT_EQ(values.count(key), 1u) << QString::fromWCharArray(key).toStdString();
        EXPECT_EQ(values[L"HostIp"], L"127.0.0.1");
        d.NameEdit()->setText(QStringLiteral("Joined"));
        // A link to this very master: refused, the dialog stays with its input.
        d.Grid()->SetValue({{L"Port", std::to_wstring(master.port)}});
        const int saves = d.Saves();
        d.OnOK();
        ASSERT_TRUE(Spin([&] { return d.Saves() == saves + 1; }));
        EXPECT_EQ(refusals, 1);
        EXPECT_NE(static_cast<std::uint32_t>(refused), 0u) << std::hex << refused;
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("Joined"));
        // A port outside the link's range: stored, and the link tries no
        // connection for it.
        d.Grid()->SetValue({{L"Port", L"65535"}});
        Save(d);
        if (d.Sent())
            sent = std::make_shared<V3RD_RESOURCE_SERVER>(*d.Sent());
    }));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(failures.empty());
    const std::wstring prefix = L"INTERTVK.HostIp.";
    ASSERT_EQ(sent->oid.rfind(prefix, 0), 0u) << QString::fromStdWString(sent->oid).toStdString();
    EXPECT_TRUE(std::regex_match(sent->oid.substr(prefix.size()), kServerUuid));
    EXPECT_EQ(sent->extra.at(L"Port"), L"65535");
    const auto stored = Stored(sent->oid);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->model, L"INTERTVK.");
    EXPECT_EQ(stored->extra[L"HostIp"], L"127.0.0.1");
    EXPECT_EQ(stored->extra[L"Port"], L"65535");
    EXPECT_EQ(stored->extra[L"Username"], sent->extra.at(L"Username"));
    QTreeWidgetItem *node = nullptr;
    ASSERT_TRUE(Spin([&] { return (node = ChildNamed(Tree()->RootItem(), QStringLiteral("Joined"))) != nullptr; }));

    // Modify shows what the master stored (found by id in its main
    // database, though the link's database id prefixes it) and keeps the id.
    std::shared_ptr<V3RD_RESOURCE_SERVER> modified;
    ASSERT_TRUE(RunCommand(node, ID_GT_MODIFY, [&](CDlgLoginZorq &d) {
        EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("Joined"));
        std::wstring port;
        d.Grid()->GetData(L"Port", port);
        EXPECT_EQ(port, L"65535");
        d.NameEdit()->setText(QStringLiteral("Joined renamed"));
        Save(d);
        if (d.Sent())
            modified = std::make_shared<V3RD_RESOURCE_SERVER>(*d.Sent());
    }));
    ASSERT_NE(modified, nullptr);
    EXPECT_EQ(modified->oid, sent->oid);
    EXPECT_EQ(modified->extra.at(L"Port"), L"65535");
    ASSERT_TRUE(Spin([&] { return ChildNamed(Tree()->RootItem(), QStringLiteral("Joined renamed")) != nullptr; }));
}
#endif

} // namespace servere2e
