// The channel dialog of an outside platform's signal over the real local
// store: the stored values as read-only rows in key order, values written
// as typed, password keys masked, a signal without values, and the opening
// from the property-dialog choice.
#include "SignalTestSupport.h"

#include "module/SignalModule.h"
#include "servers/DlgChnlProp.h"

#include <QCL_SoftwareUI/XmlGridRows.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace signaltest;
using namespace signalplugin;

namespace {

// Runs the channel dialog over a store filled by a fake agent and checks what its grid, boxes and
// description text hold. FillStore supplies one signal with awkward values and passwords and one
// with none. The tests inject the entitlement, the master's answer or the dialog opener through
// replaceable functions, so no real master is asked for a password. Those functions capture locals
// of the test by reference and must not outlive them.
class ChannelDialog : public StoreFixture {
protected:
    void FillStore() override
    {
        // The values are listed out of key order, so the row order seen later must come from the
        // map. The url holds &, quotes and angle brackets, which would break the grid's XML if
        // written unescaped.
        auto ch = Signal(L"ZORQ.CH1", L"gate camera", 17);
        ch->extra = {{L"url", L"rtsp://h/a?x=1&y=\"2\"<3>"}, {L"passwd", L"secret"}, {L"CameraPassword", L"s2"},
                     {L"channel", L"4"}};
        agent->byGroup[kRoot] = {Group(L"ZORQ.G1", L"platform")};
        agent->byGroup[L"ZORQ.G1"] = {ch, Signal(L"ZORQ.CH2", L"bare", 17)};
    }
    void TearDown() override
    {
        // The replaced opener holds references to locals of a test that has already returned, so
        // it is removed before the rest of the teardown.
        ReplaceChannelDialogOpener(nullptr);
        StoreFixture::TearDown();
    }
};

TEST_F(ChannelDialog, ValuesAsReadOnlyRowsInKeyOrderWithPasswordsMasked)
{
    CDlgChnlProp dialog(0, L"ZORQ.CH1", L"ZORQ.G1");
    dialog.show();
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("gate camera"));
    EXPECT_EQ(dialog.GroupEdit()->text(), QStringLiteral("platform"));
    EXPECT_FALSE(dialog.SaveClose()->isVisible()) << "view only";
    const std::wstring text = dialog.Grid()->XmlText();
    const std::vector<std::wstring> order{L"CameraPassword", L"channel", L"passwd", L"url"};
    // Each search starts where the previous key was found, so a key that comes too early in the
    // text is not found and the order is proven. "CameraPassword" precedes "channel" because the
    // map compares code units and capital C (0x43) is below small c (0x63).
    std::size_t at = 0;
    for (const auto &key : order) {
        const auto found = text.find(L"oid=\"" + key + L"\"", at);
        ASSERT_NE(found, std::wstring::npos) << QString::fromStdWString(key).toStdString();
        at = found;
    }
    const struct {
        const wchar_t *oid;
        bool password;
    } rows[] = {{L"url", false}, {L"channel", false}, {L"passwd", true}, {L"CameraPassword", true}};
    for (const auto &r : rows) {
        CMFCPropertyGridProperty *row = dialog.Grid()->FindRow(r.oid);
        ASSERT_NE(row, nullptr) << QString::fromWCharArray(r.oid).toStdString();
        EXPECT_EQ(row->GetName(), r.oid);
        const auto *typed = dynamic_cast<CEditProperty *>(row);
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(typed->m_bPassword, r.password) << QString::fromWCharArray(r.oid).toStdString();
        // Any one of the three ways a row can refuse editing is enough, so the test does not
        // depend on which one the grid uses.
        EXPECT_TRUE(typed->IsReadOnly() || !typed->IsAllowEdit() || !typed->IsEnabled()) << "read-only";
    }
    std::wstring url;
    // Reading the value back through the grid covers the whole round trip: escaped in the
    // description, then parsed to the original text.
    dialog.Grid()->GetData(L"url", url);
    EXPECT_EQ(url, L"rtsp://h/a?x=1&y=\"2\"<3>") << "shown as typed";
}

// The store of an administrator's session holds the passwords in the clear:
// the dialog shows the mask, and only a user holding "device-secrets" may ask
// the master for the clear values; a refusal says why and keeps the mask.
TEST_F(ChannelDialog, PasswordsStayMaskedUntilAnEntitledUserRevealsThem)
{
    // Gives the password flag and the value together. A missing row also yields false for the
    // flag, so the checks for a revealed password compare the value too.
    const auto password = [](CDlgChnlProp &d, const wchar_t *oid) {
        const auto *row = dynamic_cast<CEditProperty *>(d.Grid()->FindRow(oid));
        std::wstring value;
        d.Grid()->GetData(oid, value);
        return std::make_pair(row && row->m_bPassword, value);
    };
    // The reveal function runs on the dialog's worker and writes this list, so the test reads or
    // clears it only while no request is out.
    std::vector<std::wstring> asked;
    std::uint64_t answer = 0;
    const auto reveal = [&](const std::wstring &id, const std::wstring &key, std::wstring &value) {
        asked.push_back(id + L"/" + key);
        value = key == L"passwd" ? L"secret" : L"s2";
        return answer;
    };
    {
        CDlgChnlProp without(0, L"ZORQ.CH1", L"ZORQ.G1");
        // The entitlement is read when the dialog fills, so both functions have to be set before
        // show().
        without.holdsDeviceSecrets = [] { return false; };
        without.revealSecret = reveal;
        without.show();
        EXPECT_TRUE(without.RevealBox()->isVisible());
        EXPECT_FALSE(without.RevealBox()->isEnabled()) << "no device-secrets: no reveal";
        EXPECT_EQ(password(without, L"passwd"), std::make_pair(true, SecretMask())) << "the store's clear value stays out";
        EXPECT_EQ(without.Grid()->XmlText().find(L"secret"), std::wstring::npos);
    }
    CDlgChnlProp dialog(0, L"ZORQ.CH1", L"ZORQ.G1");
    dialog.holdsDeviceSecrets = [] { return true; };
    dialog.revealSecret = reveal;
    dialog.show();
    ASSERT_TRUE(dialog.RevealBox()->isEnabled());
    // Refused by the master: the reason in words, the mask kept.
    answer = (std::uint64_t(0x10001) << 32) | 0x1020;
    dialog.RevealBox()->setChecked(true);
    // The dialog unticks the box itself after a refusal, so waiting for that as well as for the
    // idle worker cannot succeed before the answer has been applied.
    ASSERT_TRUE(uitest::SpinUntil([&] { return !dialog.Busy() && !dialog.RevealBox()->isChecked(); }, 20000));
    EXPECT_FALSE(dialog.RevealStatus()->text().isEmpty());
    EXPECT_EQ(password(dialog, L"passwd"), std::make_pair(true, SecretMask()));
    // Answered: each password asked once, shown as a plain row.
    answer = 0;
    asked.clear();
    dialog.RevealBox()->setChecked(true);
    ASSERT_TRUE(uitest::SpinUntil([&] { return !dialog.Busy() && password(dialog, L"passwd").first == false; }, 20000));
    // The exact list proves that each password key was asked once, in map order, and that url and
    // channel were not asked for.
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"ZORQ.CH1/CameraPassword", L"ZORQ.CH1/passwd"}));
    EXPECT_EQ(password(dialog, L"passwd"), std::make_pair(false, std::wstring(L"secret")));
    EXPECT_EQ(password(dialog, L"CameraPassword"), std::make_pair(false, std::wstring(L"s2")));
    EXPECT_TRUE(dialog.RevealStatus()->text().isEmpty());
    // Unticked: masked again, the clear values gone from the dialog.
    dialog.RevealBox()->setChecked(false);
    // Checked without waiting: masking again needs no answer from the master and is complete when
    // setChecked returns.
    EXPECT_EQ(password(dialog, L"passwd"), std::make_pair(true, SecretMask()));
    EXPECT_EQ(dialog.Grid()->XmlText().find(L"secret"), std::wstring::npos);
}

TEST_F(ChannelDialog, ASignalWithoutValuesShowsAnEmptyGridAndThePropertyChoiceOpensIt)
{
    int opened = 0;
    // Starts at a value the grid cannot have here, so the later 0 proves that the opener ran and
    // counted.
    std::size_t rows = 99;
    // Stands in for running the dialog modally, which would block the test; the returned true is
    // what ShowSignalPropertyDialog passes on.
    ReplaceChannelDialogOpener([&](CDlgChnlProp &dialog) {
        ++opened;
        dialog.show();
        rows = dialog.Grid()->GetPropertyCount();
        EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("bare"));
        return true;
    });
    EXPECT_TRUE(ShowSignalPropertyDialog(0, L"ZORQ.CH2", L"ZORQ.G1", nullptr));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(rows, 0u);
    // Mode 2 must fail before it reaches the opener, so the count stays at 1.
    EXPECT_FALSE(ShowSignalPropertyDialog(2, L"ZORQ.CH2", L"ZORQ.G1", nullptr)) << "modify opens nothing";
    EXPECT_EQ(opened, 1);
}

TEST(ChannelDescription, ValuesEscapedAndPasswordKeysByName)
{
    const std::wstring text = CDlgChnlProp::BuildDescription({{L"k", L"a\"<b>&c"}});
    EXPECT_NE(text.find(L"value=\"a&quot;&lt;b&gt;&amp;c\""), std::wstring::npos) << QString::fromStdWString(text).toStdString();
    // No values still give a complete document with an empty param element, which the grid can
    // load as zero rows.
    EXPECT_EQ(CDlgChnlProp::BuildDescription({}), L"<xml_ui version=\"1\"><param/></xml_ui>");
    // Together the two lists fix the rule: case is ignored and text may precede the word, but
    // "passwdx" with a trailing letter and the shorter "pass" do not count.
    for (const wchar_t *key : {L"passwd", L"PASSWD", L"password", L"UserPassword"})
        EXPECT_TRUE(CDlgChnlProp::IsPasswordKey(key)) << QString::fromWCharArray(key).toStdString();
    for (const wchar_t *key : {L"pass", L"user", L"passwdx"})
        EXPECT_FALSE(CDlgChnlProp::IsPasswordKey(key)) << QString::fromWCharArray(key).toStdString();
}

} // namespace
