// The XML configuration dialog: the grid filled from the description and
// the caller's values, OK writing every value back with the caption
// colours split into their parts, Cancel leaving the map alone.
#include "ExplorerTestSupport.h"

#include "dialogs/XmlConfigDlg.h"

#include <QCL_SoftwareUI/PropEditCtrl.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/XmlGridRows.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

namespace {

using Values = std::map<std::wstring, std::wstring>;

// Both defaults differ from the values the tests pass in (32 against 40, 0 against 16777215), so a
// grid that ignored the caller's map would show.
const std::wstring kDoc = L"<result version=\"1\"><param>"
                          L"<item oid=\"DOVAWND.FontColor\" type=\"int\" value=\"0\" ui=\"edit\"/>"
                          L"<item oid=\"OffsetX\" type=\"int\" value=\"32\" ui=\"edit\"/>"
                          L"</param></result>";

// Runs the dialog modal; `act` runs once it shows.
int RunDialog(CXmlConfigDlg &dlg, std::function<void(CXmlConfigDlg &)> act)
{
    // Queued before exec() because exec() blocks: the shot fires once the dialog's own event loop
    // runs. With the dialog as context object, it is dropped if the dialog goes first.
    QTimer::singleShot(0, &dlg, [&dlg, act] {
        // A window that never shows must still end exec(), or the test would hang.
        if (!QTest::qWaitForWindowExposed(&dlg))
            return dlg.reject();
        // `act` has to close the dialog itself, here by clicking OK or Cancel; nothing after it
        // does.
        act(dlg);
    });
    return dlg.exec();
}

// Edits a row through its editor, as a user would. A failed ASSERT leaves only this helper, so the
// caller still reaches its click and the dialog closes.
void Type(CXMLPropertyGridCtrl *grid, const std::wstring &oid, const std::wstring &text)
{
    auto *row = dynamic_cast<CEditProperty *>(grid->FindRow(oid));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(grid->EditItem(row));
    row->Editor()->SetFieldText(text);
    ASSERT_TRUE(grid->EndEditItem());
}

} // namespace

TEST(XmlConfigDlg, ColoursSplitIntoTheirParts)
{
    // The colour is one decimal number with a byte per part: 65280 is 0x00FF00, so only green is
    // 255; 16711680 is 0xFF0000, which is blue.
    struct Case {
        const wchar_t *font;
        const wchar_t *red, *green, *blue;
    } cases[] = {
        {L"16777215", L"255", L"255", L"255"},
        {L"0", L"0", L"0", L"0"},
        {L"255", L"255", L"0", L"0"},      // red in the lowest byte
        {L"65280", L"0", L"255", L"0"},
        {L"16711680", L"0", L"0", L"255"},
        {L"white", L"0", L"0", L"0"},      // no number: 0
    };
    for (const Case &c : cases) {
        // Both keys get the same colour, so one set of expected parts serves for font and
        // background.
        Values v{{L"DOVAWND.FontColor", c.font}, {L"DOVAWND.FontBackgroundColor", c.font}};
        CXmlConfigDlg::SplitColours(v);
        EXPECT_EQ(v[L"Font.Red"], c.red) << c.font;
        EXPECT_EQ(v[L"Font.Green"], c.green) << c.font;
        EXPECT_EQ(v[L"Font.Blue"], c.blue) << c.font;
        EXPECT_EQ(v[L"Background.Red"], c.red) << c.font;
        EXPECT_EQ(v[L"Background.Blue"], c.blue) << c.font;
        EXPECT_EQ(v[L"DOVAWND.FontColor"], c.font) << "the colour key stays";
    }
    // Without a colour key no parts are added.
    Values none{{L"OffsetX", L"3"}};
    CXmlConfigDlg::SplitColours(none);
    EXPECT_EQ(none, (Values{{L"OffsetX", L"3"}}));
}

TEST(XmlConfigDlg, OkWritesTheGridsValuesAndCancelNothing)
{
    explorertest::App();
    {
        Values values{{L"OffsetX", L"40"}, {L"DOVAWND.FontColor", L"16777215"}};
        CXmlConfigDlg dlg(L"Caption", kDoc, values);
        const int result = RunDialog(dlg, [](CXmlConfigDlg &d) {
            std::wstring shown;
            d.Grid()->GetData(L"OffsetX", shown);
            EXPECT_EQ(shown, L"40") << "the caller's values fill the grid";
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Caption"));
            Type(d.Grid(), L"OffsetX", L"41");
            QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        // The edit and the three parts of 16777215 (0xFFFFFF) arrive together; with no background
        // colour in the map or the description, no Background parts appear.
        EXPECT_EQ(values, (Values{{L"OffsetX", L"41"}, {L"DOVAWND.FontColor", L"16777215"}, {L"Font.Red", L"255"},
                                  {L"Font.Green", L"255"}, {L"Font.Blue", L"255"}}));
    }
    {
        const Values before{{L"OffsetX", L"40"}};
        Values values = before;
        CXmlConfigDlg dlg(L"Caption", kDoc, values);
        const int result = RunDialog(dlg, [](CXmlConfigDlg &d) {
            Type(d.Grid(), L"OffsetX", L"99");
            QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
        });
        EXPECT_EQ(result, QDialog::Rejected);
        // The 99 had already been committed to the grid, yet neither it nor the description's
        // colour row reaches the map.
        EXPECT_EQ(values, before);
    }
}
