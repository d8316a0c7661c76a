// The store's look-up by id answers found, not found or not read: the
// built-in agent against the request API's fake master (the master's
// answer to the detail request decides), and a listed scope whose type's
// list fails. A record that could not be read is never answered as gone.
#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>

#include "../src/Store_p.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t Master(std::uint32_t status) { return (std::uint64_t{0x10001} << 32) | status; }

const char *Name(LocalLookup l)
{
    switch (l) {
    case LocalLookup::kFound: return "found";
    case LocalLookup::kNotFound: return "not found";
    case LocalLookup::kNotRead: return "not read";
    default: return "invalid";
    }
}

class LookUp : public CoreOnFakeMaster {
protected:
    void TearDown() override
    {
        UnregisterLocalResourceAgent(&agent);
        store::ClearResourceStorages(); // and the table agents it owns
        CoreOnFakeMaster::TearDown();
    }
    CTVKResourceAgent agent{RT_SIGNAL};
};

} // namespace

TEST_F(LookUp, TheMastersAnswerDecidesNotFoundFromNotRead)
{
    RegisterLocalResourceAgent(&agent);
    // Not read gives the master's status (or the library's) as its reason.
    struct Case {
        const char *what;
        std::uint64_t status;
        LocalLookup expected;
        std::uint64_t told;
    } cases[] = {
        {"an answer with no record", Master(0), LocalLookup::kNotFound, 0},
        {"some items failed: the id is not held", Master(1), LocalLookup::kNotFound, 0},
        {"does not exist", Master(0x2006), LocalLookup::kNotFound, 0},
        {"the master's store could not be read", Master(0x1003), LocalLookup::kNotRead, Master(0x1003)},
        {"refused for a full request queue", Master(0x1012), LocalLookup::kNotRead, Master(0x1012)},
        {"this library's own failure", (std::uint64_t{0x50001} << 32) | 4100, LocalLookup::kNotRead,
         (std::uint64_t{0x50001} << 32) | 4100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t status = c.status;
        master->SetHandler([status](const fake::Received &r) -> std::optional<std::wstring> {
            return fake::Reply(r.header.code == 0x2005 ? status : 0);
        });
        std::shared_ptr<TVK_RESOURCE> out = std::make_shared<TVK_RESOURCE>();
        std::uint64_t told = 99;
        const LocalLookup got = LookUpLocalResourceByID(RT_SIGNAL, L"RT_SIGNAL.asked", out, &told);
        EXPECT_EQ(got, c.expected) << Name(got);
        EXPECT_EQ(told, c.told);
        EXPECT_FALSE(out);
        told = 99;
        EXPECT_EQ(LookUpLocalResourceDetailByID(RT_SIGNAL, L"RT_SIGNAL.asked", out, &told), c.expected);
        EXPECT_EQ(told, c.told) << "the detail's look-up";
        EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"RT_SIGNAL.asked", out));
    }
}

// A user's right the master could not read is not read, with the read's
// status, never "no right"; a success without a right is "not found", and
// a right read is found and kept. A right not read is not kept: the next
// look-up asks again.
TEST_F(LookUp, ARightTheMasterCouldNotReadIsNotReadWithItsStatus)
{
    RegisterLocalResourceAgent(&agent);
    const std::wstring aRight = L"<record><item type=\"RT_WALL\"><list><item wallid=\"W1\"><startrow>0</startrow>"
                                L"<startcol>0</startcol><endrow>0</endrow><endcol>1</endcol></item></list></item>"
                                L"</record>";
    struct Case {
        const char *what;
        std::uint64_t status;
        std::wstring record;
        LocalLookup expected;
        std::uint64_t told;
    } cases[] = {
        {"the master's store could not be read", Master(0x1003), L"", LocalLookup::kNotRead, Master(0x1003)},
        {"this library's own failure", (std::uint64_t{0x50001} << 32) | 4100, L"", LocalLookup::kNotRead,
         (std::uint64_t{0x50001} << 32) | 4100},
        {"an answer with no right: he has none", Master(0), L"", LocalLookup::kNotFound, 0},
        {"a right", Master(0), aRight, LocalLookup::kFound, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t status = c.status;
        const std::wstring record = c.record;
        master->SetHandler([status, record](const fake::Received &r) -> std::optional<std::wstring> {
            return r.header.code == 0x1014 ? fake::Reply(status, record) : fake::Reply(0);
        });
        std::shared_ptr<USER_RIGHT> out = std::make_shared<USER_RIGHT>();
        std::uint64_t told = 99;
        const LocalLookup got = LookUpLocalUserRightByID(L"RT_USER.op", RT_SIGNAL, L"", out, &told);
        EXPECT_EQ(got, c.expected) << Name(got);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(bool(out), c.expected == LocalLookup::kFound);
        EXPECT_EQ(LookUpLocalUserRightByID(L"RT_USER.op", RT_SIGNAL, L"", out), c.expected) << "asked again, the same";
    }
    // Kept once read: the master's failure now no longer matters.
    master->SetHandler(
        [](const fake::Received &) -> std::optional<std::wstring> { return fake::Reply(Master(0x1003)); });
    std::shared_ptr<USER_RIGHT> out;
    EXPECT_EQ(LookUpLocalUserRightByID(L"RT_USER.op", RT_SIGNAL, L"", out), LocalLookup::kFound);
}

TEST_F(LookUp, ARecordTheStoreHoldsIsFoundAndAFailedListInAScopeIsNotRead)
{
    auto *table = new store_double::TableAgent(RT_SIGNAL); // the store owns it
    auto held = std::make_shared<TVK_RESOURCE>();
    held->oid = L"RT_SIGNAL.held";
    held->type = RT_SIGNAL;
    held->name = L"Held";
    table->records.push_back(held);
    RegisterLocalResourceAgent(table);
    std::shared_ptr<TVK_RESOURCE> out;
    EXPECT_EQ(LookUpLocalResourceByID(RT_SIGNAL, L"RT_SIGNAL.held", out), LocalLookup::kFound);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->name, L"Held");
    EXPECT_EQ(LookUpLocalResourceByID(RT_SIGNAL, L"RT_SIGNAL.none", out), LocalLookup::kNotFound);

    // A type the store never listed, inside a scope: its list fails.
    auto *modes = new store_double::TableAgent(RT_MODE);
    modes->typeAnswer = Master(0x1003); // the type's list fails on the master
    RegisterLocalResourceAgent(modes);
    {
        LocalStoreListedScope scope;
        std::uint64_t told = 99;
        EXPECT_EQ(LookUpLocalResourceDetailByID(RT_MODE, L"RT_MODE.none", out, &told), LocalLookup::kNotRead);
        EXPECT_EQ(told, Master(0x1003)) << "the failed list's status";
        modes->typeAnswer = 0; // listed again at the next find of the scope
        EXPECT_EQ(LookUpLocalResourceByID(RT_MODE, L"RT_MODE.none", out, &told), LocalLookup::kNotFound);
        EXPECT_EQ(told, 0u);
    }
}
