// User rights and operable wall areas: the priority rule with the master's
// same-level option, units and rectangles for an administrator, a user with
// wall areas and a user without, the rights view and restricted areas.
#include "CoreOnFakeMaster.h"
#include "StoreTestSupport.h"

#include <QCL_PlexaExplorerHelper/Rights.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QImage>
#include <QPainter>

using namespace store_test;

namespace {

// Users and walls from lists of its own, and the wall right of "RT_USER.area".
class RightsAgent : public CountingAgent {
public:
    using CountingAgent::CountingAgent;
    // Only the wall right of RT_USER.area is answered; for another user or type the call returns
    // false and leaves out untouched. The resource id is ignored, so the same areas come back
    // whichever wall is asked about.
    bool GetUserRight(const std::wstring &userId, TVK_RES_TYPE type, const std::wstring &,
                      std::shared_ptr<USER_RIGHT> &out) override
    {
        if (type != RT_WALL || userId != L"RT_USER.area")
            return false;
        auto right = std::make_shared<WALL_RIGHT>();
        right->type = RT_WALL;
        // Each area is a wall id, then first column, first row, last column and last row, both
        // ends included. {W1, 2, 0, 3, 1} is thus columns 2 to 3 of rows 0 to 1, four units. The
        // expected lists in the tests follow from these numbers and from this order.
        right->areas = {{L"W1", 0, 1, 9, 1}, {L"W1", 2, 0, 3, 1}, {L"W2", 0, 0, 1, 0}, {L"nowall", 0, 0, 1, 1}};
        out = right;
        return true;
    }
    // Not 0: every right's read fails with this status.
    LocalLookup LookUpUserRight(const std::wstring &userId, TVK_RES_TYPE type, const std::wstring &resourceId,
                                std::shared_ptr<USER_RIGHT> &out, std::uint64_t *status) override
    {
        // The failure is decided before the base class is asked. The right is reset so that a
        // caller cannot take an earlier one for the answer, and status may be null.
        if (rightStatus != 0) {
            out.reset();
            if (status)
                *status = rightStatus;
            return LocalLookup::kNotRead;
        }
        return CountingAgent::LookUpUserRight(userId, type, resourceId, out, status);
    }
    // Tests set this through the fixture's walls pointer. It stays in force for later reads until
    // it is put back to 0.
    std::uint64_t rightStatus = 0;
};

std::shared_ptr<BASE_USER_RESOURCE> User(const std::wstring &id, const std::wstring &name, std::uint32_t priority,
                                         int walloption)
{
    auto u = std::make_shared<BASE_USER_RESOURCE>();
    u->oid = id;
    u->type = RT_USER;
    u->name = name;
    u->priority = priority;
    u->walloption = walloption;
    return u;
}

// Units are 100 wide and 50 high, so Wall(L"W1", 2, 4) measures 400 by 100. The rectangles
// expected in the tests are in these measures, and the id serves as the name too.
std::shared_ptr<BASE_WALL_RESOURCE> Wall(const std::wstring &id, std::uint32_t rows, std::uint32_t columns)
{
    auto w = std::make_shared<BASE_WALL_RESOURCE>();
    w->oid = id;
    w->type = RT_WALL;
    w->name = id;
    w->row = rows;
    w->column = columns;
    w->unitwidth = 100;
    w->unitheight = 50;
    w->wallwidth = columns * 100;
    w->wallheight = rows * 50;
    return w;
}

class Rights : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        CoreOnFakeMaster::SetUp();
        auto users = new RightsAgent(RT_USER);
        // The last argument is walloption: 1 limits a user to his listed areas, 0 gives every
        // wall, 2 gives none. The administrator has 1 and no wall right from the agent, yet the
        // tests expect the whole wall for him, so his access does not come from this option.
        users->typeAnswer = {User(L"RT_USER.admin", L"admin", 9, 1), User(L"RT_USER.area", L"user", 5, 1),
                             User(L"RT_USER.all", L"all", 5, 0), User(L"RT_USER.none", L"none", 1, 2)};
        RegisterLocalResourceAgent(users);
        walls = new RightsAgent(RT_WALL);
        walls->typeAnswer = {Wall(L"W1", 2, 4), Wall(L"W2", 1, 2)};
        RegisterLocalResourceAgent(walls);
    }
    void TearDown() override
    {
        // The store is emptied before the base fixture goes down. The walls pointer belongs to the
        // store, so nothing may use it after this.
        store::ClearResourceStorages();
        CoreOnFakeMaster::TearDown();
    }
    RightsAgent *walls = nullptr; // owned by the store
    // Sets how the fake master answers the option request: a null value makes every request fail
    // with status 0x77, any other gives status 0 and a record. The value goes into the XML
    // unescaped, so it must hold no markup characters.
    void SameLevelOption(const wchar_t *value)
    {
        if (!value) {
            master->SetHandler([](const fake::Received &) -> std::optional<std::wstring> { return fake::Reply(0x77); });
            return;
        }
        Answer(fake::Reply(0, L"<record><item oid=\"AllowOperSameLevelWnd\" value=\"" + std::wstring(value) +
                                  L"\"/></record>"));
    }
};

TVK_WINDOW Window(const std::wstring &owner, std::int32_t priority)
{
    TVK_WINDOW w;
    w.user = owner;
    w.priority = std::uint32_t(priority);
    return w;
}

TEST_F(Rights, PriorityRuleAndTheSameLevelOption)
{
    SameLevelOption(L"no");
    const TVK_WINDOW own = Window(L"rt_user.AREA", 9);
    // Ownership comes before priority: the window has 9 against the user's 5 and is still his. The
    // owner's id is matched without regard to case.
    EXPECT_TRUE(CheckWndOperableByUserPriority(L"RT_USER.area", &own));
    // The master stores the opener's login name in the window.
    const TVK_WINDOW ownByName = Window(L"user", 9), otherName = Window(L"admin", 9);
    EXPECT_TRUE(CheckWndOperableByUserPriority(L"RT_USER.area", &ownByName));
    EXPECT_FALSE(CheckWndOperableByUserPriority(L"RT_USER.area", &otherName));
    // The user's own priority is 5, so 4 is below him and allowed, 6 is above him and refused, and
    // 5 is left to the option, which is "no" here.
    const TVK_WINDOW lower = Window(L"RT_USER.x", 4), higher = Window(L"RT_USER.x", 6), same = Window(L"RT_USER.x", 5);
    EXPECT_TRUE(CheckWndOperableByUserPriority(L"RT_USER.area", &lower));
    EXPECT_FALSE(CheckWndOperableByUserPriority(L"RT_USER.area", &higher));
    EXPECT_FALSE(CheckWndOperableByUserPriority(L"RT_USER.area", &same));
    // A user the store does not hold is refused even for a window of low priority, and a null
    // window is refused instead of being read.
    EXPECT_FALSE(CheckWndOperableByUserPriority(L"RT_USER.unknown", &lower));
    EXPECT_FALSE(CheckWndOperableByUserPriority(L"RT_USER.area", nullptr));
    EXPECT_FALSE(CheckUserOperWndEnableEx(L"RT_USER.area", nullptr));

    SameLevelOption(L"");
    EXPECT_TRUE(CheckUserOperWndEnableEx(L"RT_USER.area", std::make_shared<TVK_WINDOW>(same)));
    SameLevelOption(L"TRUE");
    EXPECT_TRUE(CheckWndOperableByUserPriority(L"RT_USER.area", &same));
    // An option that cannot be read counts as not granted, so a window of equal priority is
    // refused.
    SameLevelOption(nullptr); // the request fails
    EXPECT_FALSE(CheckWndOperableByUserPriority(L"RT_USER.area", &same));
    bool out = true;
    EXPECT_FALSE(GetSameLevelWndOperationOpt(&out));
    // The option is asked afresh every time, with its key.
    const auto last = master->Requests().back();
    EXPECT_NE(last.body.find(L"<item>AllowOperSameLevelWnd</item>"), std::wstring::npos);
}

TEST_F(Rights, UnitsOfAUserWithWallAreas)
{
    std::map<std::wstring, std::list<unsigned long>> units;
    std::map<std::wstring, std::list<QRect>> areas;
    // A unit id is row * 256 + column: row 1, column 2 is 258, and row 0, column 2 is 2.
    ASSERT_TRUE(GetUnitListByUserPriority(L"RT_USER.area", units, areas));
    // Columns 0-9 of row 1 on a wall of 4 columns: 0-3 only; the second area
    // overlaps at (1,2) and (1,3), listed once.
    EXPECT_EQ(units[L"W1"], (std::list<unsigned long>{256, 257, 258, 259, 2, 3}));
    // Rectangles are cut to the wall as units are: columns 0 to 9 become 4 * 100 = 400 wide,
    // starting at y = 1 * 50. Unlike units, overlapping rectangles are not merged; both cover
    // columns 2 and 3 of row 1.
    EXPECT_EQ(areas[L"W1"], (std::list<QRect>{QRect(0, 50, 400, 50), QRect(200, 0, 200, 100)}));
    // A whole grid is the whole wall.
    EXPECT_EQ(units[L"W2"], (std::list<unsigned long>{0, 1}));
    EXPECT_EQ(areas[L"W2"], (std::list<QRect>{QRect(0, 0, 200, 50)}));
    // An area on a wall the store does not hold is dropped without an entry. The test uses count
    // because operator[] would itself insert one.
    EXPECT_EQ(units.count(L"nowall"), 0u);

    // The 99 shows that the caller's list is emptied first. A wall outside the user's areas is a
    // successful answer with no units, not a failure.
    std::list<unsigned long> wallUnits{99};
    std::list<QRect> wallAreas;
    EXPECT_TRUE(GetUnitListByUserPriorityEx(L"RT_USER.area", L"W3", wallUnits, wallAreas));
    EXPECT_TRUE(wallUnits.empty());
    // The maps still hold the first call's walls here, so a failing call has to clear them as
    // well.
    EXPECT_FALSE(GetUnitListByUserPriority(L"RT_USER.unknown", units, areas));
    EXPECT_TRUE(units.empty());

    ASSERT_TRUE(GetUnitListByUserPriority(L"RT_USER.all", units, areas));
    EXPECT_EQ(units[L"W1"].size(), 8u);
    EXPECT_EQ(areas[L"W1"], (std::list<QRect>{QRect(0, 0, 400, 100)}));
    // A user without walls succeeds with empty maps, and only the return value tells this from the
    // failure above.
    ASSERT_TRUE(GetUnitListByUserPriority(L"RT_USER.none", units, areas));
    EXPECT_TRUE(units.empty());
}

// A user of every wall whose walls the store could not read from the
// master gets no answer, never "no unit": the call fails and lists nothing.
TEST_F(Rights, UnitsOfAUserOfEveryWallFailWhenTheWallsCannotBeRead)
{
    std::map<std::wstring, std::list<unsigned long>> units;
    std::map<std::wstring, std::list<QRect>> areas;
    // A full status carries the category in its upper 32 bits and the code in the lower ones, here
    // 0x0001000100000025.
    walls->typeStatus = (std::uint64_t(0x10001) << 32) | 0x25;
    EXPECT_FALSE(GetUnitListByUserPriority(L"RT_USER.all", units, areas));
    EXPECT_TRUE(units.empty());
    EXPECT_TRUE(areas.empty());
    std::list<unsigned long> wallUnits;
    std::list<QRect> wallAreas;
    EXPECT_FALSE(GetUnitListByUserPriorityEx(L"RT_USER.all", L"W1", wallUnits, wallAreas));
    // The caller is given the read's status, to tell the user why.
    std::uint64_t failure = 0;
    EXPECT_FALSE(GetUnitListByUserPriorityEx(L"RT_USER.all", L"W1", wallUnits, wallAreas, &failure));
    EXPECT_EQ(failure, walls->typeStatus);
    EXPECT_TRUE(wallUnits.empty());
    // The same variable is passed again, so the earlier status must be replaced by the one for
    // this failure.
    EXPECT_FALSE(GetUnitListByUserPriority(L"RT_USER.unknown", units, areas, &failure));
    EXPECT_EQ(failure, (std::uint64_t(0x10001) << 32) | 0x2006) << "a user the store does not hold";
    // The failed read must not be remembered: once the status is cleared the next call reads the
    // walls again, and success writes 0 over the old failure.
    walls->typeStatus = 0;
    EXPECT_TRUE(GetUnitListByUserPriorityEx(L"RT_USER.all", L"W1", wallUnits, wallAreas, &failure));
    EXPECT_EQ(failure, 0u);
    ASSERT_TRUE(GetUnitListByUserPriority(L"RT_USER.all", units, areas));
    EXPECT_EQ(units[L"W1"].size(), 8u);
}

TEST_F(Rights, OperableUnitsOfTheLoggedInUser)
{
    std::list<unsigned long> units;
    std::list<QRect> areas;
    LoginAs(L"RT_USER.area");
    GetWallOperableDeviceIDAndArea(L"W2", units, areas);
    EXPECT_EQ(units, (std::list<unsigned long>{0, 1}));
    LoginAs(L"RT_USER.admin"); // logged in as "user" with the administrator's id
    // The lists still hold the units of W2; the call replaces them and does not add to them.
    GetWallOperableDeviceIDAndArea(L"W1", units, areas);
    EXPECT_EQ(units, (std::list<unsigned long>{0, 1, 2, 3, 256, 257, 258, 259}));
    EXPECT_EQ(areas, (std::list<QRect>{QRect(0, 0, 400, 100)}));
    std::shared_ptr<TVK_RESOURCE> me;
    // The two lookups use different parts of the login: the units above follow the administrator's
    // id, while the current user's record is found by the login name "user", which is that of
    // RT_USER.area.
    EXPECT_TRUE(GetCurrentLoginUser(me));
    EXPECT_EQ(me->oid, L"RT_USER.area");
}

// The logged-in user's wall right cannot be read: his operable units fail
// with the read's status and list nothing; once it reads, they are his
// areas again. The same for the units of any user of listed areas.
TEST_F(Rights, OperableUnitsFailWithTheReadsStatusWhenTheWallRightCannotBeRead)
{
    // Both lists start with an entry so that the checks below prove that a failing call empties
    // them.
    std::list<unsigned long> units{7};
    std::list<QRect> areas{QRect(0, 0, 1, 1)};
    LoginAs(L"RT_USER.area");
    const std::uint64_t unread = (std::uint64_t(0x10001) << 32) | 0x1003;
    walls->rightStatus = unread;
    std::uint64_t failure = 0;
    EXPECT_FALSE(GetWallOperableDeviceIDAndArea(L"W2", units, areas, &failure));
    EXPECT_EQ(failure, unread);
    EXPECT_TRUE(units.empty());
    EXPECT_TRUE(areas.empty());
    EXPECT_FALSE(GetUnitListByUserPriorityEx(L"RT_USER.area", L"W2", units, areas, &failure));
    EXPECT_EQ(failure, unread);
    walls->rightStatus = 0;
    EXPECT_TRUE(GetWallOperableDeviceIDAndArea(L"W2", units, areas, &failure));
    EXPECT_EQ(failure, 0u);
    EXPECT_EQ(units, (std::list<unsigned long>{0, 1}));
}

TEST_F(Rights, RightsViewAndRestrictedAreas)
{
    const QColor odd(10, 10, 10), even(20, 20, 20), forbidden(200, 0, 0);
    auto area = std::make_shared<WallRestrictedArea>();
    area->area = {{1, 0, 1, 0}}; // row 0, column 1
    auto draw = [&](const std::wstring &user, const std::list<unsigned long> &operable) {
        // Four columns and two rows of 20 pixel cells. The black ground matches none of the
        // expected colours, so a cell left unpainted would fail the comparison.
        QImage image(4 * 20, 2 * 20, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        DrawWallForUser(user, L"W1", &p, 2, 4, 20, 20, operable, area, QRect(0, 0, 1, 1), Qt::blue, false, odd, even,
                        forbidden, Qt::green);
        p.end();
        std::vector<QColor> cells;
        // Cells are sampled at their centres, clear of lines along the edges, and row by row:
        // index 5 is row 1, column 1, at pixel (30, 30).
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                cells.push_back(image.pixelColor(c * 20 + 10, r * 20 + 10));
        return cells;
    };
    // Colours alternate by the sum of row and column: row 0, column 3 is odd, row 1, column 3 is
    // even. The administrator needs no operable units, but the restricted cell is forbidden to him
    // too.
    EXPECT_EQ(draw(L"RT_USER.admin", {}), (std::vector<QColor>{even, forbidden, even, odd, odd, even, odd, even}));
    EXPECT_EQ(draw(L"RT_USER.area", {}), std::vector<QColor>(8, forbidden));
    // Unit 256 is row 1, column 0, which is index 4 and odd; unit 2 is row 0, column 2, which is
    // index 2 and even. All other cells stay forbidden.
    EXPECT_EQ(draw(L"RT_USER.area", {256, 2}),
              (std::vector<QColor>{forbidden, forbidden, even, forbidden, odd, forbidden, forbidden, forbidden}));
}

TEST_F(Rights, TheWallsRestrictedAreaElseTheGeneralOne)
{
    // The option's value is itself an XML document, escaped to fit in an attribute. The answer
    // must be in place before InitTVKSysOption asks for the options.
    Answer(fake::Reply(
        0, L"<record><item oid=\"RestrictedArea\" value=\"&lt;r&gt;&lt;wall&gt;&lt;item name=&quot;&quot;/&gt;"
           L"&lt;item name=&quot;W1&quot;/&gt;&lt;/wall&gt;&lt;/r&gt;\"/></record>"));
    InitTVKSysOption();
    std::shared_ptr<WallRestrictedArea> out;
    // The wall's own entry is found although the case differs, and it wins over the general entry
    // that stands before it in the list.
    GetWallRestrictedArea(L"w1", out);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->name, L"W1");
    GetWallRestrictedArea(L"W2", out);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->name, L"");
    ResetSysOptionsForTest();
    // With no area to give, the call leaves the pointer as it was. A caller who reuses one must
    // reset it first to tell "none" from the previous answer.
    GetWallRestrictedArea(L"W2", out);
    EXPECT_TRUE(out); // kept
}

} // namespace
