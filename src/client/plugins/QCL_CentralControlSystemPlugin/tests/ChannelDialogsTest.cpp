// The item editor and the channel list of a host under the offscreen
// platform: the editor's checks in their order and its air-conditioner
// layout; the list's rows, channels of added items, deletion without two
// items on one channel, modification in place, Cancel leaving the host's
// record as it was, and the remark column with and without the bar.
#include "UiTestSupport.h"

#include "config/AddCentralChannelDlg.h"
#include "config/CentralConfigDlg.h"
#include "config/CentralItems.h"
#include "config/CentralPlugin.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>

#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include <gtest/gtest.h>

#include <set>

using namespace centralctl;

namespace {

// Drives the item editor and the channel list by calling their handlers, with the warn, editItem
// and askDelete hooks replaced so that no message box or nested dialog has to be answered.
// HostWith builds a record with numbered channels, the list dialog changes that same shared
// record, and the tests then read the result both from the record and from the list's rows. SetUp
// runs first in each test because no widget may be built before the application exists.
class ChannelDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    }
    // One counter runs on through the three lists, so an id is unique in the host and ends in the
    // item's row: HostWith(2, 0, 1) gives L0, L1 and C2.
    static std::shared_ptr<CENTRAL_RESOURCE> HostWith(int lights, int volumes, int curtains)
    {
        auto host = std::make_shared<CENTRAL_RESOURCE>();
        host->light.resize(lights);
        host->volume.resize(volumes);
        host->curtain.resize(curtains);
        int n = 0;
        for (auto &l : host->light)
            l.oid = L"L" + std::to_wstring(n++), l.name = l.oid;
        for (auto &v : host->volume)
            v.oid = L"V" + std::to_wstring(n++), v.name = v.oid;
        for (auto &c : host->curtain)
            c.oid = L"C" + std::to_wstring(n++), c.name = c.oid;
        // Gives the items the channels that the add test builds on: with three volumes numbered,
        // the next one added is expected at 2 * 65536 + 4.
        NumberCentralChannels(*host);
        return host;
    }
    std::vector<std::wstring> warnings;
};

// A row that fails one check also breaks a later one where there is one, so the warning received
// tells which check ran first.
TEST_F(ChannelDialogs, TheEditorChecksTheNameFirstThenCoolingThenHeating)
{
    struct Case {
        const char *what;
        const wchar_t *name, *cooling, *heating;
        const wchar_t *warning; // null: accepted
    };
    const Case cases[] = {
        {"empty name before bad temperatures", L"", L"41", L"41", L"IDS_ERROR_NAMEISEMPTY"},
        {"cooling before heating", L"AC", L"41", L"99", L"IDS_ERROR_COOLINGMININVALID"},
        {"heating", L"AC", L"40", L"41", L"IDS_ERROR_HEATINGMININVALID"},
        {"both at the limits", L"AC", L"40", L"0", nullptr},
    };
    for (const Case &c : cases) {
        CAddCentralChannelDlg dialog(nullptr);
        dialog.warn = [&](const std::wstring &key) { warnings.push_back(key); };
        // Looked up by the kind's number, not by row, because the box lists the kinds in the order
        // 2, 1, 3, 4 and opens on volume.
        dialog.KindBox()->setCurrentIndex(dialog.KindBox()->findData(CENTRAL_KIND_AC));
        dialog.NameEdit()->setText(QString::fromWCharArray(c.name));
        dialog.CoolingEdit()->setText(QString::fromWCharArray(c.cooling));
        dialog.HeatingEdit()->setText(QString::fromWCharArray(c.heating));
        // Cleared after the fields are filled, so only what OnOK itself reports is compared.
        warnings.clear();
        const bool ok = dialog.OnOK();
        EXPECT_EQ(ok, c.warning == nullptr) << c.what;
        if (c.warning) {
            // Comparing the whole vector also proves that OnOK stops at the first failed check: a
            // second warning would make the lists differ.
            EXPECT_EQ(warnings, std::vector<std::wstring>{c.warning}) << c.what;
            EXPECT_FALSE(dialog.Item()) << c.what << ": nothing made";
            continue;
        }
        auto ac = std::dynamic_pointer_cast<CENTRAL_AC_INFO>(dialog.Item());
        ASSERT_TRUE(ac);
        // The two fields hold minimums and the upper ends follow from them: cooling 40 gives a
        // maximum of 50 and a starting value of 45, heating 0 gives a maximum of 4.
        EXPECT_EQ(ac->max, 50);
        EXPECT_EQ(ac->maxHeat, 4);
        EXPECT_EQ(ac->value, 45);
        EXPECT_EQ(ac->kind, CENTRAL_KIND_AC);
        // rfind with position 0 can match only at the start, so this tests for a prefix; the rest
        // of the id is generated.
        EXPECT_EQ(ac->oid.rfind(L"RT_CREATOR.", 0), 0u);
    }
}

TEST_F(ChannelDialogs, TheEditorsKindsAndItsAirConditionerLayout)
{
    CAddCentralChannelDlg dialog(nullptr);
    std::vector<int> kinds;
    for (int i = 0; i < dialog.KindBox()->count(); ++i)
        kinds.push_back(dialog.KindBox()->itemData(i).toInt());
    EXPECT_EQ(kinds, (std::vector<int>{2, 1, 3, 4})) << "volume first; screens cannot be chosen";
    EXPECT_FALSE(dialog.AcLayout());
    EXPECT_EQ(dialog.size(), kChannelDlgShort);
    EXPECT_EQ(dialog.CoolingEdit()->text(), QStringLiteral("16"));
    EXPECT_EQ(dialog.HeatingEdit()->text(), QStringLiteral("18"));
    QWidget *desc = dialog.DescEdit();
    // The OK button is found by its object name, which is its control id written as text.
    QWidget *ok = dialog.findChild<QWidget *>(QStringLiteral("1"));
    ASSERT_TRUE(ok);
    // Taken before the kind changes, so the later checks measure the shift itself and do not
    // depend on the template's coordinates.
    const QPoint descAt = desc->pos(), okAt = ok->pos();
    dialog.KindBox()->setCurrentIndex(dialog.KindBox()->findData(CENTRAL_KIND_AC));
    EXPECT_TRUE(dialog.AcLayout());
    EXPECT_EQ(dialog.size(), kChannelDlgFull);
    EXPECT_EQ(desc->pos(), descAt + QPoint(0, 90));
    EXPECT_EQ(ok->pos(), okAt + QPoint(0, 90));
    EXPECT_FALSE(dialog.CoolingEdit()->isHidden());
    // Leaving the air conditioner must undo the shift of 90 exactly; a layout that moved controls
    // relative to where they stand could otherwise drift with repeated changes.
    dialog.KindBox()->setCurrentIndex(dialog.KindBox()->findData(CENTRAL_KIND_CURTAIN));
    EXPECT_EQ(desc->pos(), descAt) << "back exactly";
    EXPECT_EQ(ok->pos(), okAt);
    EXPECT_TRUE(dialog.CoolingEdit()->isHidden());
    EXPECT_EQ(dialog.size(), kChannelDlgShort);
    // The heating field follows the check box.
    dialog.HeatModeBox()->SetCheck(false);
    // The handler is called by hand after SetCheck, which sets the box without a mouse click.
    dialog.OnHeatModeClicked();
    EXPECT_FALSE(dialog.HeatingEdit()->isEnabled());
    // Digits only.
    dialog.CoolingEdit()->setText(QString());
    // insert() validates the text that would result, as typing does, so the whole "-5" is refused
    // and not cut down to 5.
    dialog.CoolingEdit()->insert(QStringLiteral("-5"));
    EXPECT_EQ(dialog.CoolingEdit()->text(), QString());
}

// Given an item, the editor works on that object instead of making one, so the id and the kind
// must survive OK.
TEST_F(ChannelDialogs, EditingALightShowsNoAirConditionerControlsAndKeepsTheKind)
{
    auto light = std::make_shared<CENTRAL_LIGHIT_INFO>();
    light->oid = L"L";
    light->name = L"Desk";
    CAddCentralChannelDlg dialog(light);
    EXPECT_FALSE(dialog.AcLayout());
    EXPECT_EQ(dialog.size(), kChannelDlgShort);
    EXPECT_FALSE(dialog.KindBox()->isEnabled());
    EXPECT_EQ(dialog.KindBox()->currentData().toInt(), CENTRAL_KIND_LIGHT);
    EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral("(Desk)")));
    dialog.NameEdit()->setText(QStringLiteral("Desk 2"));
    ASSERT_TRUE(dialog.OnOK());
    // Comparing shared pointers compares addresses: the same object comes back, not an equal one.
    EXPECT_EQ(dialog.Item(), light) << "the copy it was given";
    EXPECT_EQ(light->oid, L"L");
}

TEST_F(ChannelDialogs, TheListShowsEveryItemInKindOrder)
{
    // Without volumes the curtain follows the lights directly, in row 2.
    auto host = HostWith(2, 0, 1);
    CCentralConfigDlg dialog(host);
    ASSERT_EQ(dialog.List()->GetItemCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(dialog.List()->GetItemText(row, 0), std::to_wstring(row));
    EXPECT_EQ(dialog.List()->GetItemText(0, 1), L"L0");
    EXPECT_EQ(dialog.List()->GetItemText(1, 1), L"L1");
    EXPECT_EQ(dialog.List()->GetItemText(2, 1), L"C2");
    EXPECT_EQ(dialog.List()->GetItemText(2, 2), CentralItemKindText(CENTRAL_KIND_CURTAIN));
    // The search starts before row 0, so 0 means that the first row is already selected when the
    // list opens.
    EXPECT_EQ(dialog.List()->GetNextItem(-1, ui::LVNI_SELECTED), 0);
}

// The steps share one dialog and build on one another, so their order matters: rows, selection and
// channels carry over from step to step.
TEST_F(ChannelDialogs, AddDeleteAndModifyInTheHostsCopy)
{
    auto host = HostWith(3, 3, 0);
    CCentralConfigDlg dialog(host);
    std::shared_ptr<CENTRAL_BASE_INFO> next;
    // Stands in for the item editor. A null item means an add and yields next, which is captured
    // by reference so that a step can set it just before its click; a modify gets its own item
    // back.
    dialog.editItem = [&](QWidget *, std::shared_ptr<CENTRAL_BASE_INFO> item) { return item ? item : next; };
    dialog.askDelete = [](QWidget *) { return true; };

    next = NewCentralItem(CENTRAL_KIND_VOLUME);
    next->oid = L"Vnew";
    dialog.OnBnClickedChannelAdd();
    // Kind 2 and fourth place: 2 * 65536 + 4 = 131076, following the three volumes already there.
    EXPECT_EQ(host->volume.back().channel, 131076);
    next = NewCentralItem(CENTRAL_KIND_AC);
    next->oid = L"ACnew";
    dialog.OnBnClickedChannelAdd();
    // The first air conditioner of the host: 3 * 65536 + 1 = 196609.
    EXPECT_EQ(host->AC.back().channel, 196609);
    EXPECT_EQ(dialog.List()->GetNextItem(-1, ui::LVNI_SELECTED), 0) << "row 0 after an add";

    // Delete the second light, add one: the lights' channels stay distinct.
    dialog.List()->clearSelection();
    // Row 1 is the second light, as lights come first. The selection was cleared before because
    // row 0 is selected after an add and would be selected along with it.
    dialog.List()->SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    dialog.OnBnClickedChannelDelete();
    ASSERT_EQ(host->light.size(), 2u);
    next = NewCentralItem(CENTRAL_KIND_LIGHT);
    next->oid = L"Lnew";
    dialog.OnBnClickedChannelAdd();
    std::set<int> channels;
    for (const auto &l : host->light)
        channels.insert(l.channel);
    // The set drops duplicates, so 3 means three different channels. A number made from the count
    // alone would be 65536 + 3 for the new light, which clashes if the former third light has kept
    // its own.
    EXPECT_EQ(channels.size(), 3u) << "no two lights command one unit";
    EXPECT_EQ(dialog.List()->GetNextItem(-1, ui::LVNI_SELECTED), 0) << "row 0 after a delete";

    // Modify the first row (a light) in place.
    dialog.editItem = [](QWidget *, std::shared_ptr<CENTRAL_BASE_INFO> item) {
        item->name = L"renamed";
        item->desc = L"by the door";
        return item;
    };
    // Remembered because the channel addresses the unit: renaming an item must not make it command
    // another one.
    const int channel = host->light[0].channel;
    dialog.OnBnClickedChannelModify();
    EXPECT_EQ(host->light[0].name, L"renamed");
    EXPECT_EQ(host->light[0].channel, channel);
    EXPECT_EQ(dialog.List()->GetItemText(0, 1), L"renamed");
    EXPECT_EQ(dialog.List()->GetItemText(0, 3), L"by the door");
    EXPECT_EQ(dialog.List()->GetItemText(0, 0), L"0");

    // Delete answered No changes nothing.
    dialog.askDelete = [](QWidget *) { return false; };
    dialog.OnBnClickedChannelDelete();
    EXPECT_EQ(host->light.size(), 3u);
}

TEST_F(ChannelDialogs, CancelAfterChangesLeavesTheGivenRecordAsItWas)
{
    // The host dialog hands the list a copy and keeps it only after OK.
    auto host = HostWith(2, 1, 0);
    // Copying the record copies its item lists too, so changes made through the copy cannot reach
    // the host's own items.
    auto copy = std::make_shared<CENTRAL_RESOURCE>(*host);
    CCentralConfigDlg dialog(copy);
    dialog.editItem = [](QWidget *, std::shared_ptr<CENTRAL_BASE_INFO>) { return NewCentralItem(CENTRAL_KIND_LIGHT); };
    dialog.askDelete = [](QWidget *) { return true; };
    dialog.OnBnClickedChannelAdd();
    dialog.OnBnClickedChannelDelete();
    dialog.reject();
    EXPECT_EQ(host->light.size(), 2u);
    EXPECT_EQ(host->light[1].oid, L"L1");
    EXPECT_EQ(host->volume.size(), 1u);
}

TEST_F(ChannelDialogs, FourteenRowsNarrowTheRemarkColumnByTheBar)
{
    CCentralConfigDlg thirteen(HostWith(13, 0, 0));
    CCentralConfigDlg fourteen(HostWith(14, 0, 0));
    // The bar's width depends on the style in use, so it is asked of the list's own style and not
    // written as a number.
    const int bar = fourteen.List()->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, fourteen.List());
    // With a width of 0 the last two checks would expect the same thing and prove nothing about
    // the bar.
    ASSERT_GT(bar, 0);
    EXPECT_EQ(thirteen.List()->GetColumnWidth(3), thirteen.LastColumnWidth());
    // Thirteen rows leave the column at its full width; the fourteenth is the first to bring the
    // bar and cost the column its width.
    EXPECT_EQ(fourteen.List()->GetColumnWidth(3), fourteen.LastColumnWidth() - bar);
}

} // namespace
