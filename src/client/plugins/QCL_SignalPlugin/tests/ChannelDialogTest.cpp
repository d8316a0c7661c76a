// The channel dialog of an outside platform's signal over the real local
// store: the stored values as read-only rows in key order, values written
// as typed, password keys masked, a signal without values, and the opening
// from the property-dialog choice.
#include "SignalTestSupport.h"

#include "module/SignalModule.h"
#include "servers/DlgChnlProp.h"

#include <QCL_SoftwareUI/XmlGridRows.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <QLineEdit>
#include <QPushButton>

using namespace signaltest;
using namespace signalplugin;

namespace {

class ChannelDialog : public StoreFixture {
protected:
    void FillStore() override
    {
        auto ch = Signal(L"ZORQ.CH1", L"gate camera", 17);
        ch->extra = {{L"url", L"rtsp://h/a?x=1&y=\"2\"<3>"}, {L"passwd", L"secret"}, {L"CameraPassword", L"s2"},
                     {L"channel", L"4"}};
        agent->byGroup[kRoot] = {Group(L"ZORQ.G1", L"platform")};
        agent->byGroup[L"ZORQ.G1"] = {ch, Signal(L"ZORQ.CH2", L"bare", 17)};
    }
    void TearDown() override
    {
        SetChannelDialogOpenerForTest(nullptr);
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
        EXPECT_TRUE(typed->IsReadOnly() || !typed->IsAllowEdit() || !typed->IsEnabled()) << "read-only";
    }
    std::wstring url;
    dialog.Grid()->GetData(L"url", url);
    EXPECT_EQ(url, L"rtsp://h/a?x=1&y=\"2\"<3>") << "shown as typed";
}

TEST_F(ChannelDialog, ASignalWithoutValuesShowsAnEmptyGridAndThePropertyChoiceOpensIt)
{
    int opened = 0;
    std::size_t rows = 99;
    SetChannelDialogOpenerForTest([&](CDlgChnlProp &dialog) {
        ++opened;
        dialog.show();
        rows = dialog.Grid()->GetPropertyCount();
        EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("bare"));
        return true;
    });
    EXPECT_TRUE(ShowSignalPropertyDialog(0, L"ZORQ.CH2", L"ZORQ.G1", nullptr));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(rows, 0u);
    EXPECT_FALSE(ShowSignalPropertyDialog(2, L"ZORQ.CH2", L"ZORQ.G1", nullptr)) << "modify opens nothing";
    EXPECT_EQ(opened, 1);
}

TEST(ChannelDescription, ValuesEscapedAndPasswordKeysByName)
{
    const std::wstring text = CDlgChnlProp::BuildDescription({{L"k", L"a\"<b>&c"}});
    EXPECT_NE(text.find(L"value=\"a&quot;&lt;b&gt;&amp;c\""), std::wstring::npos) << QString::fromStdWString(text).toStdString();
    EXPECT_EQ(CDlgChnlProp::BuildDescription({}), L"<xml_ui version=\"1\"><param/></xml_ui>");
    for (const wchar_t *key : {L"passwd", L"PASSWD", L"password", L"UserPassword"})
        EXPECT_TRUE(CDlgChnlProp::IsPasswordKey(key)) << QString::fromWCharArray(key).toStdString();
    for (const wchar_t *key : {L"pass", L"user", L"passwdx"})
        EXPECT_FALSE(CDlgChnlProp::IsPasswordKey(key)) << QString::fromWCharArray(key).toStdString();
}

} // namespace
