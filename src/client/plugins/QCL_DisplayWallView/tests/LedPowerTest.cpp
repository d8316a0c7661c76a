// The power cabinets of an LED wall: the parameter records read from
// replies written by hand and the rows they give (tables), and the power
// cabinet dialog under the offscreen platform against the fake master (the
// cabinets of the stored record, the queries of a section, the checks of a
// reply).
#include "LedAdjustSupport.h"

#include "../led_adjust/LedWallConfig.h"
#include "../led_adjust/PowerParamDlg.h"
#include "../led_adjust/PowerParamRecords.h"
#include "../options/OptionTexts.h"

#include <QTreeWidget>

using namespace walltest;
using namespace wallview;
using namespace wallview::ledadj;

namespace ledpower_tests {

// The key also goes in as the second argument, so the expectations below name texts by key and do
// not depend on the wording of one language.
std::wstring T(const wchar_t *key) { return options::Text(key, key); }

// Collects the row names in order, so that one comparison checks the number, the names and the
// order of the rows.
std::vector<std::wstring> Names(const PowerRows &rows)
{
    std::vector<std::wstring> out;
    for (const auto &r : rows)
        out.push_back(r.name);
    return out;
}

TEST(PowerParamRecords, RepliesAsRead)
{
    // The second input has only volAB and the second warning item is empty. Both must still count
    // as entries, so a reader that skips incomplete items fails the size checks below.
    const AC_PARAM_DATA ac = ParseAcParam(
        L"<r><data><Analog><roads>300</roads><value><item><volAB>380</volAB><volBC>381</volBC><volCA>382</volCA></item>"
        L"<item><volAB>1</volAB></item></value></Analog><warns><screens>1</screens><value><item><volAB>1</volAB>"
        L"<item>1</item></item><item/></value></warns><params><currUpper>420</currUpper><currLower>340</currLower>"
        L"</params></data></r>");
    // The reply says 300, which is 256 + 44, so 44 is left in the byte.
    EXPECT_EQ(ac.analogMarker, 44) << "a byte keeps its low 8 bits";
    ASSERT_EQ(ac.inputs.size(), 2u);
    EXPECT_EQ(ac.inputs.front().volCA, 382);
    ASSERT_EQ(ac.warns.size(), 2u);
    // The first warning item holds one named value, volAB, and one plain nested item. These two
    // fill bytes 6 and 7 side by side.
    EXPECT_EQ(ac.warns.front().bytes[6], 1);
    EXPECT_EQ(ac.warns.front().bytes[7], 1);
    PowerRows rows;
    // The order of these calls fixes the indices used below, as the rows are appended: values 0 to
    // 5 (two inputs with three voltages each), limits 6 and 7, warnings 8 to 17.
    AddAcValueRows(rows, ac);
    AddAcLimitRows(rows, ac);
    AddAcWarningRows(rows, ac);
    EXPECT_EQ(rows.size(), 6u + 2u + 10u);
    EXPECT_EQ(rows[0].name, L"1" + T(L"IDC_STR_HP_AC_UAB_1"));
    EXPECT_EQ(rows[0].value, L"380");
    // For AC the upper limit comes before the lower one; the DC rows further down have the
    // opposite order.
    EXPECT_EQ(rows[6].name, T(L"IDC_STR_HP_DC_VOL_UPPER"));
    EXPECT_EQ(rows[6].value, L"420");
    EXPECT_EQ(rows[8].value, T(L"IDC_STR_HAVE_WANR"));
    EXPECT_EQ(rows[12].name, T(L"IDC_STR_HP_AC_POWEOFF_1"));
    // 204 fits in a byte and is kept as it is, so it can be compared with kPortClosed directly.
    EXPECT_EQ(ParseAcParam(L"<r><data><Analog><roads>204</roads></Analog></data></r>").analogMarker, kPortClosed);

    // One DC reply: the items of its nested value list and the names of the temperature rows they
    // must add after the four fixed rows.
    struct Dc {
        const char *what;
        std::wstring values;
        std::vector<std::wstring> temperatures;
    };
    // The length of the list decides which temperature rows appear: five items give the first one,
    // eight give both, and an empty list gives neither.
    const Dc dcs[] = {
        {"five values: the first temperature", L"<item>0</item><item>1</item><item>2</item><item>3</item><item>44</item>",
         {T(L"IDC_STR_HP_DC_BTEMPRETURE")}},
        {"eight values: both", L"<item>0</item><item>1</item><item>2</item><item>3</item><item>44</item><item>5</item>"
                               L"<item>6</item><item>77</item>",
         {T(L"IDC_STR_HP_DC_BTEMPRETURE"), T(L"IDC_STR_HP_DC_TEMPRETURE")}},
        {"none", L"", {}},
    };
    for (const Dc &d : dcs) {
        const DC_PARAM_DATA dc = ParseDcParam(L"<r><data><Analog><value><item><volBC>53</volBC><value>" + d.values +
                                              L"</value></item></value></Analog></data></r>");
        PowerRows r;
        AddDcValueRows(r, dc);
        // Four rows come even without any list item. The check is an ASSERT because the loop below
        // indexes r[4 + i] and would run past the end of a shorter list.
        ASSERT_EQ(r.size(), 4u + d.temperatures.size()) << d.what;
        EXPECT_EQ(r[0].value, L"53");
        for (std::size_t i = 0; i < d.temperatures.size(); ++i)
            EXPECT_EQ(r[4 + i].name, d.temperatures[i]) << d.what;
    }
    // Limits: lower first for DC; a reply that does not parse gives the two limit rows, both 0.
    PowerRows limits;
    AddDcLimitRows(limits, ParseDcParam(L"<r><data>"));
    ASSERT_EQ(limits.size(), 2u);
    EXPECT_EQ(limits[0].name, T(L"IDC_STR_HP_DC_VOL_LOWER"));
    EXPECT_EQ(limits[1].value, L"0");
    // DC warning flags by index.
    const DC_PARAM_DATA warn = ParseDcParam(
        L"<r><data><warns><value><item><volBC>1</volBC><value><item>0</item><item>0</item><item>0</item><item>0</item>"
        L"<item>1</item><item>0</item></value></item></value></warns></data></r>");
    PowerRows w;
    AddDcWarningRows(w, warn);
    EXPECT_EQ(Names(w), (std::vector<std::wstring>{T(L"IDC_STR_HP_DC_VOL_W"), T(L"IDC_STR_HP_DC_SWITCH1_W"),
                                                   T(L"IDC_STR_HP_DC_SWITCH2_W"), T(L"IDC_STR_HP_DC_BP_W"),
                                                   T(L"IDC_STR_HP_DC_LOADPOWER_W")}));
    // Row 3 warns although the nested flags 0 to 3 are all zero, so a row number must not be taken
    // for an index into that list.
    EXPECT_EQ(w[3].value, T(L"IDC_STR_HAVE_WANR"));
}

TEST(PowerParamRecords, AReplyCutShortIsNotReadAtAll)
{
    // Each text holds a whole value before it breaks off: the XML library
    // would keep that value, the readers keep none.
    const std::wstring cut = L"<r><data><params><currUpper>57</currUpper><currLower>41</currLower>";
    const std::wstring whole = cut + L"</params></data></r>";
    // The same text with its end tags gives 57 and 41. This shows that the zeros below come from
    // the cut and not from a wrong element name or path.
    EXPECT_EQ(ParseDcParam(whole).upper, 57) << "the whole text is read";
    EXPECT_EQ(ParseAcParam(whole).lower, 41) << "the whole text is read";
    EXPECT_EQ(ParseDcParam(cut).upper, 0);
    EXPECT_EQ(ParseAcParam(cut).lower, 0);
    EXPECT_EQ(ParseRectiParam(L"<r><data><Analog><volBC>53</volBC>").totalVoltage, 0);
    EXPECT_EQ(ParseRectiParam(L"<r><data><Analog><volBC>53</volBC></Analog></data></r>").totalVoltage, 53);
    EXPECT_EQ(ParseRectiParam(L"").totalVoltage, 0);
}

TEST(PowerParamRecords, RectifierRows)
{
    // The params entries stand in reverse order on purpose: the one with currentB 2 comes first. A
    // lookup by place in the list instead of by position byte would swap the states of the two
    // rectifiers.
    const RECTI_PARAM_DATA data = ParseRectiParam(
        L"<r><data><item><roads>2</roads><value><item>3</item><item>5</item></value></item>"
        L"<Analog><volBC>54</volBC><value><item><currentA>7</currentA></item></value></Analog>"
        L"<params><value><item><currentB>2</currentB><poweron>1</poweron></item><item><currentB>1</currentB>"
        L"<currentA>224</currentA></item></value></params>"
        L"<warns><value><item><volBC>2</volBC><scan>1</scan></item><item><scan>226</scan></item></value></warns>"
        L"</data></r>");
    EXPECT_EQ(data.reportedCount, 2);
    // The numbers keep the order of the reply and are not positions: two rectifiers are reported,
    // numbered 3 and 5.
    EXPECT_EQ(data.reportedNumbers, (std::list<std::int32_t>{3, 5}));
    PowerRows first;
    AddRectifierValueRows(first, 1, data);
    AddRectifierWarningRows(first, 1, data);
    AddRectifierStateRows(first, 1, data);
    // The total voltage and three rows of the analog entry, then eight warnings from index 4 and
    // four states from index 12.
    ASSERT_EQ(first.size(), 4u + 8u + 4u);
    EXPECT_EQ(first[0].name, T(L"IDC_STR_HP_RT_TOTAL_VOL"));
    const std::wstring p1 = T(L"IDC_STR_HP_DLG_RECTI_1") + L"1";
    EXPECT_EQ(first[1].name, p1 + T(L"IDC_STR_HP_RT_C_C"));
    EXPECT_EQ(first[1].value, L"7");
    EXPECT_EQ(first[4].value, L"-") << "a warning byte of 2";
    EXPECT_EQ(first[8].value, L"-") << "a communication byte of 1";
    // The state rows pick the entry whose position byte is 1: the second.
    EXPECT_EQ(first[12].value, T(L"IDC_STR_OPEN"));
    EXPECT_EQ(first[15].value, T(L"IDC_STR_AUTO"));
    // The second rectifier: no analog entry, its own warnings and state.
    PowerRows second;
    AddRectifierValueRows(second, 2, data);
    AddRectifierWarningRows(second, 2, data);
    AddRectifierStateRows(second, 2, data);
    // The reply has one analog entry, so rectifier 2 gets the total voltage alone. All later rows
    // move up by three: warnings start at 1 and states at 9.
    ASSERT_EQ(second.size(), 1u + 8u + 4u);
    // This is the same warning row as first[8]: a scan of 226 gives the text for lost
    // communication, while a scan of 1 gave a dash.
    EXPECT_EQ(second[5].value, T(L"IDC_STR_DISCOMUNICATION"));
    // The entry with poweron 1 gives IDC_STR_CLOSE; the entry of rectifier 1, which has no
    // poweron, gave IDC_STR_OPEN.
    EXPECT_EQ(second[9].value, T(L"IDC_STR_CLOSE"));
}

// Store sets the record the fake master returns, and Open builds a dialog on it. Store has to come
// first, since the tests look at the tree right after Open.
class PowerDialog : public LedAdjustFixture {
protected:
    void Store(const LedWallConfig &config)
    {
        // The configuration is XML carried as text inside another XML document, so it must be
        // escaped. The oid ends in the wall name that Open passes; if the two differ, the dialog
        // asks for a record that is not this one.
        led->bodies[0x9004] = L"<record><item oid=\"LED-CFG-RT_WALL.led\"><data>" + XmlEscaped(SaveLedConfigXml(config)) +
                              L"</data></item></record>";
    }
    // Builds the smallest entry that yields one cabinet: one port with one sender and one net
    // port. The port name and sn form the title in the tree, so COM3 and 1 become COM3_1.
    static LED_COM_CONFIG Cabinet(const std::wstring &com, std::uint32_t sn, std::list<std::int32_t> rectifiers)
    {
        LED_COM_CONFIG e;
        e.Com = com;
        LED_SENDER_CONFIG s;
        s.SenderID = 0;
        LED_PORT_CONFIG p;
        p.NetPort = 1;
        p.SN = sn;
        p.Switch = std::move(rectifiers);
        s.ports.push_back(p);
        e.senders.push_back(s);
        return e;
    }
    std::unique_ptr<CPowerParamDlg> Open() { return std::make_unique<CPowerParamDlg>(L"LED-NOVA660.c1", L"RT_WALL.led"); }
    // There is no null check: both indices must exist in the tree.
    static QTreeWidgetItem *Child(CPowerParamDlg &d, int root, int child)
    {
        return d.Tree()->topLevelItem(root)->child(child);
    }
};

// A wall whose configuration names no power cabinet: the dialog says why
// its table stays empty; with cabinets that line is not shown.
TEST_F(PowerDialog, WithoutCabinetsTheDialogSaysWhyItsTableIsEmpty)
{
    // The record exists but lists nothing, unlike the last test, where no record is stored at all.
    Store({});
    auto none = Open();
    EXPECT_EQ(none->Tree()->topLevelItemCount(), 0);
    ASSERT_NE(none->NoCabinetLine(), nullptr);
    // The dialog is never shown, so isVisible would be false for every child; isHidden tells
    // whether the line itself was hidden.
    EXPECT_FALSE(none->NoCabinetLine()->isHidden());
    EXPECT_FALSE(none->NoCabinetLine()->text().isEmpty());
    Store({Cabinet(L"COM3", 1, {3})});
    auto one = Open();
    EXPECT_EQ(one->Tree()->topLevelItemCount(), 1);
    EXPECT_TRUE(one->NoCabinetLine()->isHidden());
}

TEST_F(PowerDialog, TheCabinetsOfTheRecordAndTheQueryOfARectifier)
{
    Store({Cabinet(L"COM3", 1, {3, 5}), Cabinet(L"com4", 2, {1})});
    auto dlg = Open();
    ASSERT_EQ(dlg->Tree()->topLevelItemCount(), 2);
    QTreeWidgetItem *root = dlg->Tree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("COM3_1"));
    // The two rectifiers are children 1 and 2, with one other child before and one after them.
    ASSERT_EQ(root->childCount(), 4);
    // The label ends in the configured number, 3 or 5, and not in the place in the list.
    EXPECT_TRUE(root->child(1)->text(0).endsWith(QLatin1Char('3')));
    EXPECT_TRUE(root->child(2)->text(0).endsWith(QLatin1Char('5')));
    EXPECT_EQ(root->child(2)->data(0, Qt::UserRole).toInt(), 12);
    // Selecting the second rectifier asks position 2 with the cabinet's count.
    led->values = {{L"GetRECTIParam",
                    L"<r><data><item><roads>2</roads><value><item>5</item><item>3</item></value></item>"
                    L"<Analog><volBC>54</volBC></Analog></data></r>"}};
    // Drops what was recorded while the dialog opened, so the count below covers the selection
    // alone.
    Clear();
    dlg->Tree()->setCurrentItem(root->child(2));
    const auto asked = led->Bodies(0x4010);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(Holds(asked[0], L">GetRECTIParam<"));
    EXPECT_TRUE(Holds(asked[0], L">COM3<"));
    EXPECT_TRUE(Holds(asked[0], L">addr1<"));
    EXPECT_TRUE(Holds(asked[0], L">num2<"));
    // The reply lists 5, 3 and the record 3, 5. No message means that the order of the numbers
    // does not matter.
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(dlg->List()->GetItemCount(), 1) << "the total voltage; rectifier 2 has no other entries";
    EXPECT_EQ(dlg->CurrentPort(), L"COM3");
    // A cabinet root asks nothing; the lower-case port still queries.
    Clear();
    dlg->Tree()->setCurrentItem(dlg->Tree()->topLevelItem(1));
    EXPECT_TRUE(led->Bodies(0x4010).empty());
    // No Clear is needed here: the root sent nothing, so the single request counted next belongs
    // to this child.
    dlg->Tree()->setCurrentItem(Child(*dlg, 1, 0));
    EXPECT_EQ(led->Bodies(0x4010).size(), 1u);
}

TEST_F(PowerDialog, RepliesAreCheckedBeforeTheyAreShown)
{
    Store({Cabinet(L"COM3", 1, {1, 2, 3})});
    led->answerAll = true; // the device may answer another key than asked
    // One reply to a query of the given kind, with the message and the row count expected
    // afterwards.
    struct Case {
        const char *what;
        std::wstring key, value;
        int kind;
        const wchar_t *said; // the start of the message, nullptr: none
        int rowsAfter;       // -1: the rows before stay
    };
    // One input gives three rows and the limits give two, the missing lower one included, so this
    // reply makes 5 rows.
    const std::wstring ac = L"<r><data><Analog><value><item><volAB>380</volAB></item></value></Analog>"
                            L"<params><currUpper>420</currUpper></params></data></r>";
    // Three outcomes are covered. A good reply replaces the rows, a list of rectifiers that
    // differs from the record clears them with a message, and a closed port or a reply under
    // another key leaves them alone. Only the closed port gives a message in the last group.
    const Case cases[] = {
        {"AC rows", L"GetACParam", ac, CPowerParamDlg::kAc, nullptr, 5},
        {"reported 3, 1, 2 agree", L"GetRECTIParam",
         L"<r><data><item><roads>3</roads><value><item>3</item><item>1</item><item>2</item></value></item></data></r>",
         CPowerParamDlg::kFirstRectifier, nullptr, 1},
        {"reported 1, 2 differ", L"GetRECTIParam",
         L"<r><data><item><roads>2</roads><value><item>1</item><item>2</item></value></item></data></r>",
         CPowerParamDlg::kFirstRectifier, L",1,2", 0},
        {"the port closed (AC)", L"GetACParam", L"<r><data><Analog><roads>204</roads></Analog></data></r>",
         CPowerParamDlg::kAc, L"", -1},
        {"the port closed (rectifiers)", L"GetRECTIParam", L"<r/>", CPowerParamDlg::kFirstRectifier, L"", -1},
        {"another key answered", L"GetDCParam", L"<r/>", CPowerParamDlg::kAc, nullptr, -1},
        {"DC closed", L"GetDCParam", L"<r><data><Analog><roads>204</roads></Analog></data></r>", CPowerParamDlg::kDc,
         L"", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new dialog for each case, so no rows or state carry over from the one before.
        auto dlg = Open();
        led->values = {{L"GetACParam", ac}};
        dlg->QueryPowerParams(L"COM3", 1, CPowerParamDlg::kAc); // rows to keep or lose
        ASSERT_EQ(dlg->List()->GetItemCount(), 5);
        // Replaces the whole map, so the AC reply used for the first five rows is gone unless the
        // case supplies it again.
        led->values = {{c.key, c.value}};
        Clear();
        dlg->QueryPowerParams(L"COM3", 1, c.kind);
        if (c.said) {
            ASSERT_EQ(messages.size(), 1u);
            // The text is searched for anywhere in the message. An empty one matches every
            // message, so those cases check only that exactly one was given.
            EXPECT_NE(messages[0].find(c.said), std::wstring::npos) << QString::fromStdWString(messages[0]).toStdString();
        } else {
            EXPECT_TRUE(messages.empty());
        }
        // The AC case expects 5 and not 10: new rows replace the old ones.
        EXPECT_EQ(dlg->List()->GetItemCount(), c.rowsAfter < 0 ? 5 : c.rowsAfter);
    }
    // No answer at all: the empty-reply message.
    auto dlg = Open();
    led->values.clear();
    Clear();
    dlg->QueryPowerParams(L"COM3", 1, CPowerParamDlg::kDc);
    EXPECT_EQ(messages.size(), 1u);
    // Kinds without a query send nothing.
    Clear();
    // 1 and -3 stand for no section, so neither may reach the device.
    dlg->QueryPowerParams(L"COM3", 1, 1);
    dlg->QueryPowerParams(L"COM3", 1, -3);
    EXPECT_TRUE(led->Bodies(0x4010).empty());
}

TEST_F(PowerDialog, WithoutARecordTheTreeStaysEmpty)
{
    auto dlg = Open();
    EXPECT_EQ(dlg->Tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(dlg->Cabinets().empty());
}

} // namespace ledpower_tests
