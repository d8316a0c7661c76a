// Plan table: a plan with its week days, schedules and timed steps through
// add, read, modify, move and delete; failures keep the stored plan.
#include "TablesFixture.h"
#include "PlanTable_p.h"

namespace resdb::test {

namespace {

// Builds a plan in one of two forms. With full set, each field that ExpectSamePlan compares gets a
// value, including four steps; otherwise only id and name are set and the rest keeps the record's
// defaults. Swapping the form in a modify therefore shows both that new values arrive and that old
// ones are cleared.
std::shared_ptr<PLAN_RESOURCE> MakePlan(const std::wstring &oid, const std::wstring &name, bool full)
{
    auto p = std::make_shared<PLAN_RESOURCE>();
    p->oid = oid;
    p->name = name;
    if (full) {
        p->manual = false;
        p->repeat = true;
        p->week = {1, 2, 64};
        p->schedule = L"08:00-18:00";
        p->wallid = L"RT_WALL.w";
        p->user = L"RT_USER.op";
        p->list = {L"2024-01-01 08:00", L"Feiertag"};
        p->order = 2;
        // Step order matters, since ExpectSamePlan walks both lists in parallel. The Delay carries
        // a time and an empty target, and the last step is the only one with an optics text.
        p->sequence = {{Str2PlanEventType(L"PowerOn"), 0, L"RT_WALL.w", L""},
                       {Str2PlanEventType(L"Delay"), 5000, L"", L""},
                       {Str2PlanEventType(L"ApplyMode"), 0, L"RT_MODE.m", L""},
                       {Str2PlanEventType(L"OpticsMode"), 0, L"RT_MODE.m", L"光学"}};
    }
    return p;
}

// The user is left out on purpose: LifeCycle expects a modify to keep the user stored by the add,
// so there the written and the stored record differ.
void ExpectSamePlan(const PLAN_RESOURCE &a, const PLAN_RESOURCE &b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.manual, b.manual);
    EXPECT_EQ(a.repeat, b.repeat);
    EXPECT_EQ(a.week, b.week);
    EXPECT_EQ(a.schedule, b.schedule);
    EXPECT_EQ(a.wallid, b.wallid);
    EXPECT_EQ(a.list, b.list);
    EXPECT_EQ(a.order, b.order);
    // Guards the walk below, where ib would run past the end of a shorter list. A failed ASSERT
    // returns from this helper only, and the calling test goes on.
    ASSERT_EQ(a.sequence.size(), b.sequence.size());
    auto ib = b.sequence.begin();
    for (const auto &e : a.sequence) {
        EXPECT_EQ(e.action, ib->action);
        EXPECT_EQ(e.milliseconds, ib->milliseconds);
        EXPECT_EQ(e.targetId, ib->targetId);
        EXPECT_EQ(e.opticsType, ib->opticsType);
        ++ib;
    }
}

} // namespace

class PlanTableTest : public TablesTest, public ::testing::WithParamInterface<std::tuple<std::wstring, bool>> {};

TEST_P(PlanTableTest, LifeCycle)
{
    CPlanResourceTable t;
    const auto [name, full] = GetParam();
    auto p = MakePlan(L"RT_PLAN.p", name, full);
    ASSERT_EQ(Add(t, p, L"RT_PLAN.ROOT.ID", L"RT_USER.op"), Res(kOk));
    // Adding on behalf of a user also writes one grant row, which ties that user to the new plan.
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_RES WHERE USERID='RT_USER.op' AND RESOURCEID='RT_PLAN.p';"), 1);
    auto r = std::dynamic_pointer_cast<PLAN_RESOURCE>(Read(t, p->oid, true));
    ASSERT_TRUE(r);
    ExpectSamePlan(*r, *p);
    EXPECT_EQ(r->user, p->user);
    auto brief = std::dynamic_pointer_cast<BASE_PLAN_RESOURCE>(Read(t, p->oid, false));
    ASSERT_TRUE(brief);
    EXPECT_FALSE(std::dynamic_pointer_cast<PLAN_RESOURCE>(brief));
    EXPECT_EQ(brief->manual, p->manual);
    // The full form stores order 2, yet the brief record still shows -1: the order comes with the
    // detailed read only.
    EXPECT_EQ(brief->order, -1);

    // The form is flipped, so the full case ends up as a bare plan without steps and the bare case
    // gains four.
    auto m = MakePlan(p->oid, name + L"+", !full);
    m->user = L"RT_USER.someone";
    std::wstring group;
    ASSERT_EQ(Modify(t, m, &group), Res(kOk));
    EXPECT_EQ(group, L"RT_PLAN.ROOT.ID");
    r = std::dynamic_pointer_cast<PLAN_RESOURCE>(Read(t, p->oid, true));
    ExpectSamePlan(*r, *m);
    EXPECT_EQ(r->user, p->user); // kept as the add stored it

    ASSERT_EQ(Move(t, p, L"RT_GROUP.x"), Res(kOk));
    ASSERT_EQ(Delete(t, p, L"RT_USER.op"), Res(kOk));
    // The first two counts cover whole tables, so zero holds only while this plan is the sole one
    // with steps or grants in the database. A sum of zero means none of the three has rows left.
    EXPECT_EQ(Count("SELECT (SELECT count(*) FROM PLAN_EVENT) + (SELECT count(*) FROM USER_OPERABLE_RES) + (SELECT "
                    "count(*) FROM RT_PLAN WHERE OID='RT_PLAN.p');"),
              0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanTableTest,
                         ::testing::Values(std::make_tuple(std::wstring(L"Morning"), true),
                                           std::make_tuple(std::wstring(L"Morning"), false),
                                           std::make_tuple(std::wstring(L"早班 Früh"), true),
                                           std::make_tuple(std::wstring(L"早班 Früh"), false)),
                         NameAndFormCase);

TEST_F(TablesTest, PlanFailuresKeepTheStoredPlan)
{
    CPlanResourceTable t;
    auto a = MakePlan(L"RT_PLAN.a", L"a", true);
    ASSERT_EQ(Add(t, a, L"RT_PLAN.ROOT.ID"), Res(kOk));
    ASSERT_EQ(Add(t, MakePlan(L"RT_PLAN.b", L"b", false), L"RT_PLAN.ROOT.ID"), Res(kOk));
    // The bare form has no steps, so if the refused modify had already removed the old ones, the
    // comparison below would miss the four steps of plan a.
    auto clash = MakePlan(L"RT_PLAN.a", L"b", false); // another plan's name
    EXPECT_EQ(Modify(t, clash), Res(kNameUnique));
    auto r = std::dynamic_pointer_cast<PLAN_RESOURCE>(Read(t, L"RT_PLAN.a", true));
    ExpectSamePlan(*r, *a); // steps not replaced by the refused modify
    // The full form is used because its four steps would show up in PLAN_EVENT if the refused add
    // had written them.
    EXPECT_EQ(Add(t, MakePlan(L"RT_PLAN.c", L"a", true), L"RT_PLAN.ROOT.ID"), Res(kNameUnique));
    EXPECT_EQ(Count("SELECT count(*) FROM PLAN_EVENT WHERE OID='RT_PLAN.c';"), 0);
    EXPECT_EQ(Modify(t, MakePlan(L"RT_PLAN.none", L"n", true)), Res(kNotDone));
    EXPECT_EQ(Count("SELECT count(*) FROM PLAN_EVENT WHERE OID='RT_PLAN.none';"), 0);
    EXPECT_EQ(Add(t, std::make_shared<BASE_PLAN_RESOURCE>(), L"RT_PLAN.ROOT.ID"), Res(kNotDone));
    // The administrator gets no grant.
    ASSERT_EQ(Add(t, MakePlan(L"RT_PLAN.d", L"d", false), L"RT_PLAN.ROOT.ID", L"RT_USER.ADMIN"), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_RES WHERE RESOURCEID='RT_PLAN.d';"), 0);
}

TEST_F(TablesTest, PlanTextForms)
{
    // The week days are bits, with 1 for Sunday and 64 for Saturday. Reading ignores case and
    // accepts text with or without the closing slash; writing always ends with one.
    EXPECT_EQ(ReadWeekText(L"Sun/Sat/"), (std::set<uint32_t>{1, 64}));
    EXPECT_EQ(ReadWeekText(L"sat/SUN"), (std::set<uint32_t>{1, 64}));
    EXPECT_EQ(WeekText({64, 1}), L"Sun/Sat/");
    CPlanResourceTable t;
    // Rows written by SQL reach states the add does not produce here. An empty extra schedule must
    // give an empty list, not one empty entry, and the Delay row with a NULL resource is skipped,
    // so two rows give one step. The Delay in MakePlan has an empty target instead and is read
    // back.
    Exec("INSERT INTO RT_PLAN (OID, NAME, LIST_EXTRASCHEDULE) VALUES ('RT_PLAN.e', 'e', '');"
         "INSERT INTO PLAN_EVENT (OID, TYPE, RESOURCE_ID) VALUES ('RT_PLAN.e', 'Delay', NULL), ('RT_PLAN.e', "
         "'PowerOff', 'RT_WALL.w');");
    auto p = std::dynamic_pointer_cast<PLAN_RESOURCE>(Read(t, L"RT_PLAN.e", true));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->list.empty());
    ASSERT_EQ(p->sequence.size(), 1u);
    EXPECT_EQ(p->sequence.front().action, Str2PlanEventType(L"PowerOff"));
}

} // namespace resdb::test
