// A host without BroadcastTVKMsg: the link drops its messages without error.
#include "LinkFixture.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <platform/export.h>

using namespace linktest;

PLEXA_EXTERN_C int InterGenerateExternalWndID() { return 7; }
PLEXA_EXTERN_C void InterReleaseExternalWndID(int) {}

namespace hosttest {
void ResetHost() {}
} // namespace hosttest

TEST_F(LinkTest, MessagesAreDroppedWithoutTheBroadcaster)
{
    JoinedMaster joined;
    joined.data.byType[RT_WALL] = {Header(L"w1", RT_WALL)};
    Join(joined);
    MSG_RESOURCE m(MESSAGE_ADD_RESOURCE);
    m.resource = Signal(L"sig1");
    m.groupid = L"RT_SIGNAL.ROOT.ID";
    ASSERT_TRUE(joined.Push(m));
    // Still serving: walls come from the cache.
    qsv::ResDBList walls;
    std::wstring begin;
    EXPECT_EQ(Fn<qsv::PFN_DllEnumResourceByBatch>(qsv::kDllEnumResourceByBatch)(nullptr, nullptr, RT_WALL, &begin,
                                                                                 false, 10, false, &walls),
              0x0004000100000000ull);
    EXPECT_EQ(walls.size(), 1u);
}
