// CopyOfResource: a copy of every record class, of the same class, equal in
// every field the XML carries and in those it does not, sharing nothing with
// the original; classes defined elsewhere are not copied.
#include "TestRecords.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/RecordCopy.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

#include <set>
#include <typeinfo>

// Named, as the test files of this folder share one unit in unity builds.
namespace recordcopy {

using namespace rrtest;

std::set<int> TypeCodes()
{
    std::set<int> types;
    EnumResourceType(types);
    types.insert(0x7777); // a code outside the table: the header record
    return types;
}

TEST(RecordCopy, EveryClassCopiesAsItselfWithEveryField)
{
    for (int type : TypeCodes()) {
        for (bool detail : {true, false}) {
            SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << type << " detail " << detail);
            TVK_RESOURCE_PTR original = CreateResourceRecord(type, detail);
            Populate(*original);
            original->type = type;
            TVK_RESOURCE_PTR copy = CopyOfResource(*original);
            ASSERT_TRUE(copy);
            EXPECT_NE(copy.get(), original.get());
            const TVK_RESOURCE &copied = *copy, &source = *original;
            EXPECT_EQ(typeid(copied).name(), typeid(source).name());
            EXPECT_EQ(RecordXml(*copy, type, detail), RecordXml(*original, type, detail));
        }
    }
}

TEST(RecordCopy, FieldsOutsideTheXmlAndNestedRecordsAreCopiedApart)
{
    WALL_RESOURCE wall;
    wall.further = {L"RT_PROCESSOR.2"};
    auto wallCopy = std::dynamic_pointer_cast<WALL_RESOURCE>(CopyOfResource(wall));
    ASSERT_TRUE(wallCopy);
    EXPECT_EQ(wallCopy->further, wall.further);

    MODE_RESOURCE mode;
    mode.contentsOmitted = true;
    auto modeCopy = std::dynamic_pointer_cast<MODE_RESOURCE>(CopyOfResource(mode));
    ASSERT_TRUE(modeCopy);
    EXPECT_TRUE(modeCopy->contentsOmitted);

    USER_RESOURCE user;
    user.password = L"hash";
    user.oldpassword = L"old";
    auto userCopy = std::dynamic_pointer_cast<USER_RESOURCE>(CopyOfResource(user));
    ASSERT_TRUE(userCopy);
    EXPECT_EQ(userCopy->password, L"hash");
    EXPECT_EQ(userCopy->oldpassword, L"old");

    // A scene's members are records of their own: the copy holds copies.
    SCENE_RESOURCE scene;
    auto member = std::make_shared<SIGNAL_RESOURCE>();
    member->oid = L"RT_SIGNAL.1";
    member->extra[L"k"] = L"v";
    scene.resources = {member, nullptr};
    auto sceneCopy = std::dynamic_pointer_cast<SCENE_RESOURCE>(CopyOfResource(scene));
    ASSERT_TRUE(sceneCopy);
    ASSERT_EQ(sceneCopy->resources.size(), 2u);
    auto copiedMember = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(sceneCopy->resources.front());
    ASSERT_TRUE(copiedMember);
    EXPECT_NE(copiedMember.get(), member.get());
    EXPECT_EQ(copiedMember->extra, member->extra);
    EXPECT_FALSE(sceneCopy->resources.back());
    copiedMember->extra[L"k"] = L"changed";
    EXPECT_EQ(member->extra[L"k"], L"v");
}

// A record class of another library: its members are unknown here.
class ForeignRecord : public SIGNAL_RESOURCE {
public:
    int own = 1;
};

TEST(RecordCopy, ClassesOfOtherLibrariesAreNotCopied)
{
    EXPECT_FALSE(CopyOfResource(ForeignRecord{})) << "a SIGNAL_RESOURCE copy would lose the class";
    SCENE_RESOURCE scene;
    scene.resources = {std::make_shared<ForeignRecord>()};
    EXPECT_FALSE(CopyOfResource(scene)) << "nor a scene that holds one";
}

} // namespace recordcopy
