// The 21 resource factories and the resource manager base: ids, new records,
// the clone of every factory field by field, the factory of each type code,
// root groups, detailed private copies and group listings with exclusions
// against the real local store (an agent of the test answers its misses).
#include "StoreAgentDouble.h"

#include <QCL_PluginKit/ResourceFactory.h>

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/MD5Maker.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <typeinfo>

using namespace pluginkit;

namespace factory_table {

// Checks the resource factories largely by table: how ids are built, which concrete record class a
// type code yields, and which fields survive a clone. The Fill helpers load source records with
// telling values, and the Expect helpers demand either those values or the defaults, so a field
// wrongly dropped and a field wrongly copied both show. In the clone table a row pairs a source
// builder with a check, and one loop runs them on either side of CloneResource. The last part
// opens the local store, registers an agent holding two walls and drives the manager base through
// it.
std::string Narrow(const std::wstring &w) { return std::string(w.begin(), w.end()); }

// Accepts lower-case version 4 UUIDs only: the third group starts with 4 and the fourth with 8, 9,
// a or b. A digest from Md5Hex, 32 upper-case digits without hyphens, can therefore not pass for
// one.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// True when id is `head` followed by a UUID.
bool IsHeadAndUuid(const std::wstring &id, const std::wstring &head)
{
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. It must come first: substr throws when the id is shorter than the head. regex_match
    // then wants the whole remainder to be the UUID, so trailing text fails.
    return id.rfind(head, 0) == 0 && std::regex_match(Narrow(id.substr(head.size())), kUuid);
}

// Builds the expected name-derived part of an id without going through a factory. The text is
// turned into bytes by w2s, digested, and written as two upper-case digits a byte, high half
// first: 0xA7 gives 10 and 7, hence "A7". The comparisons hold only while the id maker digests the
// same bytes and uses the same case.
std::wstring Md5Hex(const std::wstring &text)
{
    std::string bytes;
    w2s(text.c_str(), static_cast<int>(text.size()), bytes);
    std::wstring hex;
    for (unsigned char b : CMD5Maker::GetInstance().Digest(bytes)) {
        static const wchar_t h[] = L"0123456789ABCDEF";
        hex += h[b >> 4];
        hex += h[b & 15];
    }
    return hex;
}

// Covers the sources an id can have: a random UUID, the digest of a name, fields of the record, or
// a control string. CreateResource takes the name first and then a seed for the id; InitResourceID
// fills in the id of a record that exists already.
TEST(Factories, IdsOfNewRecords)
{
    CMatrixFactory matrix;
    auto a = matrix.CreateResource(L"Matrix A", L"");
    auto b = matrix.CreateResource(L"Matrix A", L"");
    ASSERT_TRUE(std::dynamic_pointer_cast<MATRIX_RESOURCE>(a));
    EXPECT_EQ(a->type, RT_MATRIX);
    EXPECT_EQ(a->name, L"Matrix A");
    EXPECT_TRUE(IsHeadAndUuid(a->oid, L"RT_MATRIX.")) << Narrow(a->oid);
    // 36 is the length of a UUID in text: 32 hex digits and 4 hyphens.
    EXPECT_EQ(a->oid.size(), std::wstring(L"RT_MATRIX.").size() + 36);
    EXPECT_NE(a->oid, b->oid);

    // With the second argument true, ids come from the text instead of a UUID, so equal names lead
    // to equal ids.
    CMatrixFactory named(L"", true);
    // The seed wins over the name and is trimmed first: "  Matrix A \t" is digested as "Matrix A",
    // and the "x" plays no part.
    EXPECT_EQ(named.CreateResource(L"x", L"  Matrix A \t")->oid, L"RT_MATRIX." + Md5Hex(L"Matrix A"));
    // An empty seed falls back to the name, so "Matrix A" as name and "Matrix A" as seed meet in
    // one id.
    EXPECT_EQ(named.CreateResource(L"Matrix A", L"")->oid, named.CreateResource(L"y", L"Matrix A")->oid);
    // A name of blanks has nothing left after trimming. It gets a UUID, as otherwise all such
    // records would share the digest of an empty text.
    EXPECT_TRUE(IsHeadAndUuid(named.CreateResource(L"   ", L"")->oid, L"RT_MATRIX."));
    // InitResourceID trims the record's own name when the id is made from it.
    MATRIX_RESOURCE padded;
    padded.name = L" Matrix A ";
    named.InitResourceID(&padded);
    EXPECT_EQ(padded.name, L"Matrix A");
    EXPECT_EQ(padded.oid, L"RT_MATRIX." + Md5Hex(L"Matrix A"));

    // A prefix goes before every id the maker makes, never before the overrides'.
    CMatrixFactory prefixed(L"P");
    EXPECT_TRUE(IsHeadAndUuid(prefixed.CreateResource(L"m", L"")->oid, L"P.RT_MATRIX."));
    // The factory is given the prefix "P", yet the expected id starts with RT_WALL: the wall's own
    // id maker puts the size, rows before columns, after the type and leaves the prefix out.
    CWallFactory walls(L"P");
    WALL_RESOURCE wall;
    wall.type = RT_WALL;
    wall.row = 2;
    wall.column = 4;
    walls.InitResourceID(&wall);
    EXPECT_TRUE(IsHeadAndUuid(wall.oid, L"RT_WALL.2x4.")) << Narrow(wall.oid);
    CSignalFactory signalFactory(L"P");
    const int hdmiKind = Str2SignalOutput(L"HDMI");
    // Stops here on a zero code, before the id and the stored output are compared with a kind that
    // was not found.
    ASSERT_NE(hdmiKind, 0);
    auto hdmi = signalFactory.CreateSignal(hdmiKind, L"Camera");
    EXPECT_TRUE(IsHeadAndUuid(hdmi->oid, L"RT_SIGNAL.HDMI.")) << Narrow(hdmi->oid);
    EXPECT_EQ(static_cast<SIGNAL_RESOURCE &>(*hdmi).output, hdmiKind);
    EXPECT_EQ(hdmi->name, L"Camera");
    CCubeFactory cubes(L"P");
    CUBE_RESOURCE cube;
    cube.type = RT_CUBE;
    // The id names the row before the column, so y = 1 and x = 3 must give "1-3"; a swap of the
    // two would give "3-1".
    cube.index.y = 1; // row
    cube.index.x = 3; // column
    cubes.InitResourceID(&cube);
    EXPECT_TRUE(IsHeadAndUuid(cube.oid, L"RT_CUBE.1-3.")) << Narrow(cube.oid);
    CSendBoxFactory boxes;
    auto box = boxes.CreateResource(L"box", L"");
    EXPECT_TRUE(std::dynamic_pointer_cast<CUBE_RESOURCE>(box));
    // A sending box shares the cube's record class, so only the type code tells the two apart.
    EXPECT_EQ(box->type, RT_SENDBOX);

    // Processors: a device record takes its control string; another record
    // the name-derived id of its trimmed name; new ones a plain UUID id.
    CProcessorFactory processors(L"P", true);
    PROCESSOR_RESOURCE processor;
    processor.ctrlstring = L"ORV 600T://127.0.0.1:5000";
    processors.InitResourceID(&processor);
    // The control string is taken as it stands, with neither the prefix nor a digest, although the
    // factory was built with both.
    EXPECT_EQ(processor.oid, processor.ctrlstring);
    // Carries the processor type code but is only the base class and so has no control string to
    // offer. The id maker has to look at the class of the record, not just at its code.
    TVK_RESOURCE plain(L"", RT_PROCESSOR, L" Box ", 0);
    processors.InitResourceID(&plain);
    EXPECT_EQ(plain.name, L"Box");
    EXPECT_EQ(plain.oid, L"RT_PROCESSOR." + Md5Hex(L"Box"));
    // The seed is ignored here even though name-derived ids are on; the polling list below behaves
    // the same way.
    EXPECT_TRUE(IsHeadAndUuid(processors.CreateResource(L"p", L"seed")->oid, L"RT_PROCESSOR."));
    CSignalPoolFactory polls(L"P", true);
    auto poll = polls.CreateResource(L"list", L"seed");
    EXPECT_TRUE(IsHeadAndUuid(poll->oid, L"RT_SIGNALPOLL."));
    EXPECT_TRUE(std::dynamic_pointer_cast<SIGNALPOLL_RESOURCE>(poll));

    // Every factory's CopyBaseResource: a plain record of the four header fields.
    TVK_RESOURCE source(L"id", RT_SIGNAL, L"n", 7);
    // Section and order are moved off their defaults so that the checks below can show they stay
    // behind.
    source.Section = L"s";
    source.order = 3;
    auto base = signalFactory.CopyBaseResource(&source);
    // typeid applied to a reference yields the class of the object itself, so a derived record
    // would fail the next check. A dynamic cast would let it through.
    const TVK_RESOURCE &copied = *base;
    EXPECT_EQ(typeid(copied), typeid(TVK_RESOURCE));
    EXPECT_EQ(base->kvmID, 7u);
    EXPECT_EQ(base->Section, L"");
    EXPECT_EQ(base->order, -1);
}

// What a factory accepts depends on the type code of the source: a foreign type or a null pointer
// gives a null result, which callers have to expect. Groups are a special case that signals take
// and walls refuse.
TEST(Factories, ClonesAcceptTheirTypeAndGroups)
{
    CSignalFactory signalFactory;
    GROUP_RESOURCE group;
    group.oid = L"G";
    group.name = L"group";
    group.kvmID = 4;
    group.Section = L"sec";
    group.order = 2;
    // The clone is a SIGNAL_RESOURCE in class but keeps RT_GROUP as its type. Code that handles
    // records from this factory must therefore read the type field and not infer it from the
    // class.
    auto fromGroup = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(signalFactory.CloneResource(&group));
    ASSERT_TRUE(fromGroup);
    EXPECT_EQ(fromGroup->oid, L"G");
    EXPECT_EQ(fromGroup->type, RT_GROUP);
    EXPECT_EQ(fromGroup->kvmID, 4u);
    EXPECT_EQ(fromGroup->Section, L"sec");
    EXPECT_EQ(fromGroup->order, 2);
    // A group has no output to hand over, so the signal's field is expected to be 0.
    EXPECT_EQ(fromGroup->output, 0);

    SIGNAL_RESOURCE signal;
    signal.type = RT_SIGNAL;
    CMatrixFactory matrices;
    EXPECT_EQ(matrices.CloneResource(&signal), nullptr);
    EXPECT_EQ(matrices.CloneResource(nullptr), nullptr);
    CWallFactory walls;
    EXPECT_EQ(walls.CloneResource(&group), nullptr) << "a group is never turned into a wall";
    V3RD_RESOURCE_SERVER server;
    server.type = RT_3RDRESOURCESERVER;
    // Third-party servers are the other foreign type the signal factory takes; just the acceptance
    // is checked here.
    EXPECT_TRUE(signalFactory.CloneResource(&server));

    MATRIX_RESOURCE matrix;
    matrix.type = RT_MATRIX;
    matrix.oid = L"M";
    matrix.name = L"matrix";
    // kvmID and dispModel are set in order to be lost: the matrix clone takes id, name and ports
    // but leaves these two at their defaults, as the last two checks on m show.
    matrix.kvmID = 9;
    matrix.dispModel = L"disp";
    matrix.inport.resize(2);
    matrix.outport.resize(3);
    auto m = std::dynamic_pointer_cast<MATRIX_RESOURCE>(matrices.CloneResource(&matrix));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->oid, L"M");
    EXPECT_EQ(m->name, L"matrix");
    EXPECT_EQ(m->inport.size(), 2u);
    EXPECT_EQ(m->outport.size(), 3u);
    EXPECT_EQ(m->kvmID, 0u);
    EXPECT_EQ(m->dispModel, L"");

    // The plain factory of another code takes any record.
    CResourceFactory plain(RT_SCENE, L"", false);
    // A factory for scenes clones a signal without complaint, since the plain class does no type
    // check of the kind the matrix factory does.
    EXPECT_TRUE(plain.CloneResource(&signal));
}

// Asks CreateResourceFactory for a factory by code, then makes one record with it and compares the
// reported code, the exact class and the type stamped on the record.
TEST(Factories, TheFactoryOfEachTypeCode)
{
    struct Row {
        int code;
        // Kept apart from code because a factory may answer with another one: RT_TEMP_WINDOWS is
        // served as RT_MODE, and its records carry RT_MODE too.
        int reported;
        // type_info cannot be copied, so the row holds a reference; the object behind typeid lives
        // until the program ends.
        const std::type_info &made;
    };
    // Some codes share a class, such as RT_PREVIEW with RT_MDEVICE and RT_SENDBOX with RT_CUBE,
    // which is why type and class are checked separately. RT_SCENE has no class of its own and
    // shows the fallback to a plain TVK_RESOURCE. RT_KVMBOX_EXTERNALDEVICE creates the base class,
    // whereas its clone in the later table is the derived one.
    const Row rows[] = {
        {RT_USER, RT_USER, typeid(USER_RESOURCE)},
        {RT_SIGNAL, RT_SIGNAL, typeid(SIGNAL_RESOURCE)},
        {RT_MODE, RT_MODE, typeid(MODE_RESOURCE)},
        {RT_PLAN, RT_PLAN, typeid(PLAN_RESOURCE)},
        {RT_SIGNALPOLL, RT_SIGNALPOLL, typeid(SIGNALPOLL_RESOURCE)},
        {RT_WALL, RT_WALL, typeid(WALL_RESOURCE)},
        {RT_MATRIX, RT_MATRIX, typeid(MATRIX_RESOURCE)},
        {RT_MDEVICE, RT_MDEVICE, typeid(MDEVICE_RESOURCE)},
        {RT_DVS, RT_DVS, typeid(DVS_RESOURCE)},
        {RT_NDECOLLATOR, RT_NDECOLLATOR, typeid(NDECOLLATOR_RESOURCE)},
        {RT_PROCESSOR, RT_PROCESSOR, typeid(PROCESSOR_RESOURCE)},
        {RT_CUBE, RT_CUBE, typeid(CUBE_RESOURCE)},
        {RT_PREVIEW, RT_PREVIEW, typeid(MDEVICE_RESOURCE)},
        {RT_MARK_BOX, RT_MARK_BOX, typeid(MARK_BOX_RESOURCE)},
        {RT_MDEVICE_LAYOUT, RT_MDEVICE_LAYOUT, typeid(MDEVICE_LAYOUT_RESOURCE)},
        {RT_NERK, RT_NERK, typeid(NERK_RESOURCE)},
        {RT_KVMBOX_EXTERNALDEVICE, RT_KVMBOX_EXTERNALDEVICE, typeid(BASE_KVMBOX_EXTERNAL_DEVICE)},
        {RT_KVMBOX, RT_KVMBOX, typeid(KVMBOX_DEVICE)},
        {RT_TEMP_WINDOWS, RT_MODE, typeid(MODE_RESOURCE)},
        {RT_SENDBOX, RT_SENDBOX, typeid(CUBE_RESOURCE)},
        {RT_CREATOR, RT_CREATOR, typeid(CENTRAL_RESOURCE)},
        {RT_SCENE, RT_SCENE, typeid(TVK_RESOURCE)},
    };
    for (const Row &row : rows) {
        auto factory = CreateResourceFactory(row.code);
        EXPECT_EQ(factory->GetResourceType(), row.reported) << std::hex << row.code;
        auto made = factory->CreateResource(L"n", L"");
        // The base reference lets typeid report the concrete class behind the shared pointer.
        const TVK_RESOURCE &record = *made;
        EXPECT_EQ(typeid(record), row.made) << std::hex << row.code;
        EXPECT_EQ(made->type, row.reported) << std::hex << row.code;
        EXPECT_EQ(made->name, L"n");
    }
}

// ---- Clones field by field --------------------------------------------------------------

void FillHeader(TVK_RESOURCE &r, int type)
{
    // kvmID, Section and order differ from the defaults that ExpectHeader knows (0, empty and -1),
    // so a copied field and a dropped one can be told apart.
    r.oid = L"ID";
    r.type = type;
    r.name = L"NAME";
    r.kvmID = 11;
    r.Section = L"SEC";
    r.order = 5;
}

void FillDevice(BASE_DEVICE_RESOURCE &d)
{
    d.model = L"MODEL";
    d.dispModel = L"DISP";
    d.ctrlstring = L"CTRL";
    // 1 stands against the default of -2 that ExpectDevice expects when the state is not copied.
    d.state = 1;
}

void FillChannel(TVK_DEVICE_RESOURCE &d)
{
    // Three different numbers, so that a clone mixing up the fields fails. The counts are plain
    // fields and need not agree with the port lists: FillMatrix sets two input ports beside an
    // inportcount of 4.
    d.output = 3;
    d.inportcount = 4;
    d.outportcount = 5;
    d.extra[L"k"] = L"v";
}

void FillMatrix(MATRIX_RESOURCE &m, int type)
{
    // The type is a parameter because several factories are fed from a matrix record or a class
    // derived from it, and they accept a source by its code.
    FillHeader(m, type);
    FillDevice(m);
    FillChannel(m);
    m.inport.resize(2);
    m.outport.resize(1);
}

// Which base and device fields a clone takes (the rest keeps the defaults).
struct Kept {
    // Id, type and name have no flag here, since ExpectHeader demands them from all clones.
    bool kvm, section, order;
};

void ExpectHeader(const TVK_RESOURCE &r, int type, Kept kept, const char *what)
{
    // A flag that is false is a demand too: the field must hold its default. With {true, false,
    // false} the clone needs kvmID 11, an empty Section and order -1, so copying one field too
    // many fails as surely as copying one too few.
    SCOPED_TRACE(what);
    EXPECT_EQ(r.oid, L"ID");
    EXPECT_EQ(r.type, type);
    EXPECT_EQ(r.name, L"NAME");
    EXPECT_EQ(r.kvmID, kept.kvm ? 11u : 0u);
    EXPECT_EQ(r.Section, kept.section ? L"SEC" : L"");
    EXPECT_EQ(r.order, kept.order ? 5 : -1);
}

void ExpectDevice(const TVK_RESOURCE &r, bool model, bool disp, bool ctrl, bool state, const char *what)
{
    SCOPED_TRACE(what);
    const auto *d = dynamic_cast<const BASE_DEVICE_RESOURCE *>(&r);
    // Ends this helper before a null pointer is used, but returns only to the caller, whose
    // further checks still run.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->model, model ? L"MODEL" : L"");
    EXPECT_EQ(d->dispModel, disp ? L"DISP" : L"");
    EXPECT_EQ(d->ctrlstring, ctrl ? L"CTRL" : L"");
    EXPECT_EQ(d->state, state ? 1 : -2);
}

void ExpectChannelAndPorts(const TVK_RESOURCE &r, bool ports, const char *what)
{
    SCOPED_TRACE(what);
    // Cast to the common base of the matrix family, so that one helper serves clones with and
    // without output ports. Input ports belong to that base and are checked in both cases.
    const auto *d = dynamic_cast<const MDEVICE_RESOURCE *>(&r);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->output, 3);
    EXPECT_EQ(d->inportcount, 4u);
    EXPECT_EQ(d->outportcount, 5u);
    // d points to a const record, so the lookup needs at(); operator[] would have to insert a
    // missing key.
    EXPECT_EQ(d->extra.at(L"k"), L"v");
    EXPECT_EQ(d->inport.size(), 2u);
    // Output ports exist only from MATRIX_RESOURCE on. With ports false they are not looked at,
    // because the clone's class has no such member.
    if (ports) {
        const auto *m = dynamic_cast<const MATRIX_RESOURCE *>(&r);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->outport.size(), 1u);
    }
}

// The source is a function, so the record is built when its row runs. The class it builds may
// differ from cloned: the RT_MDEVICE row starts from a MATRIX_RESOURCE and expects an
// MDEVICE_RESOURCE.
struct CloneRow {
    int code;
    std::function<std::shared_ptr<TVK_RESOURCE>()> source;
    const std::type_info &cloned;
    std::function<void(const TVK_RESOURCE &)> check;
};

// This table is the written contract of the clones. Someone who adds a field to a factory's copy
// list, or takes one away, has to change the row as well.
TEST(Factories, EveryFactoryClonesWhatItsTableSays)
{
    // Three masks cover the rows: none of the optional header fields, the kvmID alone, or all
    // three. The checks capture them by reference, which holds because the rows do not outlive
    // this test.
    const Kept header{false, false, false}, headerKvm{true, false, false}, all{true, true, true};
    const std::vector<CloneRow> rows = {
        {RT_USER,
         [] {
             auto u = std::make_shared<USER_RESOURCE>();
             FillHeader(*u, RT_USER);
             u->priority = 3;
             u->allowrepeat = true;
             u->permission = {L"p"};
             u->extra[L"e"] = L"x";
             u->walloption = 1;
             u->signaloption = 2;
             u->modeoption = 1;
             u->planoption = 2;
             u->mdeviceoption = 1;
             u->password = L"hash";
             return u;
         },
         typeid(USER_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_USER, headerKvm, "user");
             const auto &u = static_cast<const USER_RESOURCE &>(r);
             EXPECT_EQ(u.priority, 3u);
             EXPECT_TRUE(u.allowrepeat);
             EXPECT_EQ(u.permission.size(), 1u);
             EXPECT_EQ(u.extra.size(), 1u);
             // The options were set to 1, 2, 1, 2 and 1, which add up to 7.
             EXPECT_EQ(u.walloption + u.signaloption + u.modeoption + u.planoption + u.mdeviceoption, 7);
             EXPECT_EQ(u.password, L"hash");
         }},
        {RT_SIGNAL,
         [] {
             auto s = std::make_shared<SIGNAL_RESOURCE>();
             FillHeader(*s, RT_SIGNAL);
             s->supportkvm = s->allowLabel = s->fullScreen = s->AttachAudo = s->PTZ = true;
             s->output = 3;
             s->model = L"cam";
             s->extra[L"e"] = L"x";
             // From here down the values are set to be left behind; the check expects the
             // constructor's values in their place.
             s->online = false;
             s->SoundChannels = 2;
             s->bPreview = true;
             s->matrixId = L"M";
             s->matrixInport = 4;
             return s;
         },
         typeid(SIGNAL_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_SIGNAL, all, "signal");
             const auto &s = static_cast<const SIGNAL_RESOURCE &>(r);
             EXPECT_TRUE(s.supportkvm && s.allowLabel && s.fullScreen && s.AttachAudo && s.PTZ);
             EXPECT_EQ(s.output, 3);
             EXPECT_EQ(s.model, L"cam");
             EXPECT_EQ(s.extra.size(), 1u);
             // Not among the copied fields: the constructor's values.
             EXPECT_TRUE(s.online);
             EXPECT_EQ(s.SoundChannels, 1u);
             EXPECT_FALSE(s.bPreview);
             EXPECT_EQ(s.matrixId, L"");
             EXPECT_EQ(s.matrixInport, 0xFFFFFFFFu);
         }},
        {RT_MODE,
         [] {
             auto m = std::make_shared<MODE_RESOURCE>();
             FillHeader(*m, RT_MODE);
             m->wallid = L"W";
             m->windows.window.resize(2);
             m->slaveModes.resize(1);
             // The map is nested, and the size check on the clone counts its outer keys, hence 1.
             m->extra[L"a"][L"b"] = L"c";
             return m;
         },
         typeid(MODE_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_MODE, all, "mode");
             const auto &m = static_cast<const MODE_RESOURCE &>(r);
             EXPECT_EQ(m.wallid, L"W");
             EXPECT_EQ(m.windows.window.size(), 2u);
             EXPECT_EQ(m.slaveModes.size(), 1u);
             EXPECT_EQ(m.extra.size(), 1u);
         }},
        {RT_TEMP_WINDOWS,
         [] {
             // The source is the base class, yet the clone must come out as a full MODE_RESOURCE.
             // Its type is RT_MODE because that is the code the factory for temporary windows
             // works under.
             auto m = std::make_shared<BASE_MODE_RESOURCE>();
             FillHeader(*m, RT_MODE);
             m->wallid = L"W";
             m->desktopmode = true;
             m->closeDesktopType = 2;
             m->ReplaceMode = true;
             return m;
         },
         typeid(MODE_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_MODE, all, "temporary windows");
             const auto &m = static_cast<const MODE_RESOURCE &>(r);
             EXPECT_EQ(m.wallid, L"W");
             EXPECT_TRUE(m.desktopmode && m.ReplaceMode);
             EXPECT_EQ(m.closeDesktopType, 2u);
         }},
        {RT_PLAN,
         [] {
             auto p = std::make_shared<PLAN_RESOURCE>();
             FillHeader(*p, RT_PLAN);
             p->manual = false;
             p->repeat = true;
             p->week = {1, 2};
             p->schedule = L"s";
             p->wallid = L"w";
             p->user = L"u";
             p->sequence.resize(3);
             p->list = {L"a"};
             return p;
         },
         typeid(PLAN_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_PLAN, all, "plan");
             const auto &p = static_cast<const PLAN_RESOURCE &>(r);
             EXPECT_FALSE(p.manual);
             EXPECT_TRUE(p.repeat);
             EXPECT_EQ(p.week.size(), 2u);
             // Joined in the order schedule, wall, user, so a lost or exchanged field changes the
             // text.
             EXPECT_EQ(p.schedule + p.wallid + p.user, L"swu");
             EXPECT_EQ(p.sequence.size(), 3u);
             EXPECT_EQ(p.list.size(), 1u);
         }},
        {RT_SIGNALPOLL,
         [] {
             auto p = std::make_shared<SIGNALPOLL_RESOURCE>();
             FillHeader(*p, RT_SIGNALPOLL);
             p->label = L"l";
             p->interval = 9;
             p->items = {{L"a", L"b", 1}, {L"c", L"d", 2}};
             return p;
         },
         typeid(SIGNALPOLL_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             // Unlike modes and plans, a polling list hands on neither kvmID, Section nor order.
             ExpectHeader(r, RT_SIGNALPOLL, header, "signal polling");
             const auto &p = static_cast<const SIGNALPOLL_RESOURCE &>(r);
             EXPECT_EQ(p.label, L"l");
             EXPECT_EQ(p.interval, 9u);
             // Must stop the check on a wrong count, since back() on an empty list is undefined.
             // The last item then shows that the order is kept and that an item's interval, 2, is
             // separate from the list's own 9.
             ASSERT_EQ(p.items.size(), 2u);
             EXPECT_EQ(p.items.back().replaceId, L"d");
             EXPECT_EQ(p.items.back().interval, 2u);
         }},
        {RT_WALL,
         [] {
             auto w = std::make_shared<WALL_RESOURCE>();
             FillHeader(*w, RT_WALL);
             w->row = 2;
             w->lsp.resize(2);
             w->wallMainMode = L"m";
             return w;
         },
         typeid(WALL_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_WALL, all, "wall");
             const auto &w = static_cast<const WALL_RESOURCE &>(r);
             EXPECT_EQ(w.row, 2u);
             EXPECT_EQ(w.lsp.size(), 2u);
             EXPECT_EQ(w.wallMainMode, L"m");
         }},
        {RT_MATRIX,
         [] {
             auto m = std::make_shared<MATRIX_RESOURCE>();
             FillMatrix(*m, RT_MATRIX);
             return m;
         },
         typeid(MATRIX_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_MATRIX, header, "matrix");
             // The flags stand for model, display model, control string and state. This pattern,
             // with model and control string only, recurs in the rows of the matrix family.
             ExpectDevice(r, true, false, true, false, "matrix");
             ExpectChannelAndPorts(r, true, "matrix");
         }},
        {RT_MDEVICE,
         [] {
             // Built as a matrix but marked RT_MDEVICE, which the factory accepts by code. The
             // clone is the smaller class, so the output ports cannot come along and ports is
             // false below.
             auto m = std::make_shared<MATRIX_RESOURCE>();
             FillMatrix(*m, RT_MDEVICE);
             return m;
         },
         typeid(MDEVICE_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_MDEVICE, headerKvm, "multimedia device");
             ExpectDevice(r, true, false, true, false, "multimedia device");
             ExpectChannelAndPorts(r, false, "multimedia device");
         }},
        {RT_PREVIEW,
         [] {
             auto m = std::make_shared<MATRIX_RESOURCE>();
             FillMatrix(*m, RT_PREVIEW);
             return m;
         },
         typeid(MDEVICE_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             // The same class and device fields as the multimedia device, but here the kvmID is
             // dropped.
             ExpectHeader(r, RT_PREVIEW, header, "preview");
             ExpectDevice(r, true, false, true, false, "preview");
             ExpectChannelAndPorts(r, false, "preview");
         }},
        {RT_DVS,
         [] {
             auto d = std::make_shared<DVS_RESOURCE>();
             FillMatrix(*d, RT_DVS);
             // One field in each of the two timer members is enough to show that both are copied.
             d->timedOn.enable = true;
             d->timeOff.time = 99;
             return d;
         },
         typeid(DVS_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             // The only row of the matrix family whose clone keeps all the header fields.
             ExpectHeader(r, RT_DVS, all, "dvs");
             ExpectDevice(r, true, false, true, false, "dvs");
             ExpectChannelAndPorts(r, true, "dvs");
             const auto &d = static_cast<const DVS_RESOURCE &>(r);
             EXPECT_TRUE(d.timedOn.enable);
             EXPECT_EQ(d.timeOff.time, 99);
         }},
        {RT_NDECOLLATOR,
         [] {
             auto d = std::make_shared<NDECOLLATOR_RESOURCE>();
             FillMatrix(*d, RT_NDECOLLATOR);
             d->decollator.resize(2);
             return d;
         },
         typeid(NDECOLLATOR_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_NDECOLLATOR, header, "decoder");
             ExpectDevice(r, true, false, true, false, "decoder");
             ExpectChannelAndPorts(r, true, "decoder");
             EXPECT_EQ(static_cast<const NDECOLLATOR_RESOURCE &>(r).decollator.size(), 2u);
         }},
        {RT_MARK_BOX,
         [] {
             auto d = std::make_shared<MARK_BOX_RESOURCE>();
             FillMatrix(*d, RT_MARK_BOX);
             return d;
         },
         typeid(MARK_BOX_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             // No field beyond the matrix ones is checked for this class, so the three shared
             // helpers are the entire check.
             ExpectHeader(r, RT_MARK_BOX, header, "mark box");
             ExpectDevice(r, true, false, true, false, "mark box");
             ExpectChannelAndPorts(r, true, "mark box");
         }},
        {RT_PROCESSOR,
         [] {
             auto p = std::make_shared<PROCESSOR_RESOURCE>();
             FillHeader(*p, RT_PROCESSOR);
             FillDevice(*p);
             p->row = 2;
             p->display.resize(3);
             p->extra[L"k"] = L"v";
             p->inport.resize(4);
             p->outport.resize(5);
             return p;
         },
         typeid(PROCESSOR_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_PROCESSOR, all, "processor");
             // The only row in which the state is copied: the clone must show 1, not the default
             // -2.
             ExpectDevice(r, true, true, true, true, "processor");
             const auto &p = static_cast<const PROCESSOR_RESOURCE &>(r);
             EXPECT_EQ(p.row, 2u);
             EXPECT_EQ(p.display.size(), 3u);
             EXPECT_EQ(p.inport.size(), 4u);
             EXPECT_EQ(p.outport.size(), 5u);
         }},
        {RT_CUBE,
         [] {
             auto c = std::make_shared<CUBE_RESOURCE>();
             FillHeader(*c, RT_CUBE);
             FillDevice(*c);
             c->engine = L"e";
             c->mcu = L"m";
             c->fpga = L"f";
             c->flash = L"l";
             c->row = c->column = c->unitwidth = c->unitheight = 2;
             c->index = {3, 4};
             c->extra[L"k"] = L"v";
             c->signalchannel.resize(1);
             c->wndchannel.resize(2);
             c->outport.resize(3);
             c->inport.resize(4);
             return c;
         },
         typeid(CUBE_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_CUBE, header, "cube");
             ExpectDevice(r, true, true, true, false, "cube");
             const auto &c = static_cast<const CUBE_RESOURCE &>(r);
             EXPECT_EQ(c.engine + c.mcu + c.fpga + c.flash, L"emfl");
             EXPECT_EQ(c.row + c.column + c.unitwidth + c.unitheight, 8u);
             // The extra parentheses keep the macro from reading the comma inside the braces as a
             // separator between its arguments.
             EXPECT_EQ(c.index, (TVK_POINT{3, 4}));
             EXPECT_EQ(c.extra.size(), 1u);
             // Sizes 1, 2, 3 and 4 add up to 10.
             EXPECT_EQ(c.signalchannel.size() + c.wndchannel.size() + c.outport.size() + c.inport.size(), 10u);
         }},
        {RT_SENDBOX,
         [] {
             auto c = std::make_shared<CUBE_RESOURCE>();
             // Same class as the cube row but another code; the header check below fails if the
             // clone comes back marked as RT_CUBE.
             FillHeader(*c, RT_SENDBOX);
             FillDevice(*c);
             c->index = {1, 2};
             c->inport.resize(1);
             return c;
         },
         typeid(CUBE_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_SENDBOX, header, "sending box");
             ExpectDevice(r, true, true, true, false, "sending box");
             EXPECT_EQ(static_cast<const CUBE_RESOURCE &>(r).inport.size(), 1u);
         }},
        {RT_MDEVICE_LAYOUT,
         [] {
             auto l = std::make_shared<MDEVICE_LAYOUT_RESOURCE>();
             FillHeader(*l, RT_MDEVICE_LAYOUT);
             l->row = 2;
             l->column = 3;
             l->device.resize(4);
             return l;
         },
         typeid(MDEVICE_LAYOUT_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_MDEVICE_LAYOUT, header, "layout");
             const auto &l = static_cast<const MDEVICE_LAYOUT_RESOURCE &>(r);
             EXPECT_EQ(l.row * l.column, 6u);
             EXPECT_EQ(l.device.size(), 4u);
         }},
        {RT_NERK,
         [] {
             auto n = std::make_shared<NERK_RESOURCE>();
             FillHeader(*n, RT_NERK);
             FillDevice(*n);
             n->output.resize(1);
             n->input.resize(2);
             n->extraData[L"k"] = L"v";
             return n;
         },
         typeid(NERK_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_NERK, header, "nerk");
             ExpectDevice(r, true, false, true, false, "nerk");
             const auto &n = static_cast<const NERK_RESOURCE &>(r);
             // One output, two inputs and one extra entry make 4.
             EXPECT_EQ(n.output.size() + n.input.size() + n.extraData.size(), 4u);
         }},
        {RT_KVMBOX_EXTERNALDEVICE,
         [] {
             auto k = std::make_shared<KVMBOX_EXTERNAL_DEVICE>();
             FillHeader(*k, RT_KVMBOX_EXTERNALDEVICE);
             k->deviceid = 5;
             k->devDesc = L"d";
             k->serial = L"s";
             k->devIdBind = 2;
             k->funcInfo.resize(2);
             k->ptzSignalId = 7;
             k->extra[L"k"] = L"v";
             // Source and clone are both the derived class here, although CreateResource for this
             // code makes the base class; the fields checked below must not be cut down to the
             // base on the way.
             return k;
         },
         typeid(KVMBOX_EXTERNAL_DEVICE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_KVMBOX_EXTERNALDEVICE, headerKvm, "kvm external device");
             const auto &k = static_cast<const KVMBOX_EXTERNAL_DEVICE &>(r);
             EXPECT_EQ(k.deviceid, 5);
             EXPECT_EQ(k.devDesc + k.serial, L"ds");
             EXPECT_EQ(k.devIdBind, 2);
             EXPECT_EQ(k.funcInfo.size(), 2u);
             EXPECT_EQ(k.ptzSignalId, 7);
             EXPECT_EQ(k.extra.size(), 1u);
         }},
        {RT_KVMBOX,
         [] {
             auto k = std::make_shared<KVMBOX_DEVICE>();
             FillHeader(*k, RT_KVMBOX);
             k->model = L"kvm";
             k->interfaces.resize(3);
             // Filled only so that the check can show it does not reach the clone, in contrast to
             // the extra data of the row before.
             k->extradata[L"k"] = L"v";
             return k;
         },
         typeid(KVMBOX_DEVICE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_KVMBOX, headerKvm, "kvm box");
             const auto &k = static_cast<const KVMBOX_DEVICE &>(r);
             EXPECT_EQ(k.model, L"kvm");
             EXPECT_EQ(k.interfaces.size(), 3u);
             EXPECT_TRUE(k.extradata.empty()) << "not among the copied fields";
         }},
        {RT_CREATOR,
         [] {
             auto c = std::make_shared<CENTRAL_RESOURCE>();
             FillHeader(*c, RT_CREATOR);
             FillDevice(*c);
             c->extra[L"k"] = L"v";
             c->screen.resize(1);
             c->light.resize(1);
             c->volume.resize(1);
             c->AC.resize(1);
             c->curtain.resize(1);
             return c;
         },
         typeid(CENTRAL_RESOURCE),
         [&](const TVK_RESOURCE &r) {
             ExpectHeader(r, RT_CREATOR, header, "central control");
             ExpectDevice(r, true, true, true, false, "central control");
             const auto &c = static_cast<const CENTRAL_RESOURCE &>(r);
             // Six containers with one entry each.
             EXPECT_EQ(c.extra.size() + c.screen.size() + c.light.size() + c.volume.size() + c.AC.size() +
                           c.curtain.size(),
                       6u);
         }},
    };
    // Catches a row that is forgotten or added twice. RT_SCENE is absent because it has no factory
    // class of its own.
    EXPECT_EQ(rows.size(), 21u) << "one row per factory";
    for (const CloneRow &row : rows) {
        SCOPED_TRACE(std::to_string(row.code));
        auto factory = CreateResourceFactory(row.code);
        // Held in a variable because CloneResource gets only a raw pointer; the source has to stay
        // alive through the call and the address comparison.
        const auto source = row.source();
        const auto clone = factory->CloneResource(source.get());
        ASSERT_TRUE(clone);
        EXPECT_NE(clone.get(), source.get());
        const TVK_RESOURCE &cloned = *clone;
        // The checks use static_cast to reach the fields, which is defined only if the clone
        // really is of the class named in the row.
        EXPECT_EQ(typeid(cloned), row.cloned);
        row.check(*clone);
    }
}

// ---- The resource manager base over the local store --------------------------------------------


class ManagerBase : public ::testing::Test {
protected:
    void SetUp() override { InitTVKExplorerHelper(); }
    // Runs even when a fatal assertion has ended the test early, so the store does not stay open
    // for the next one.
    void TearDown() override { UninitTVKExplorerHelper(); }
};

// Follows one manager through its lookups in turn. The variables out and listed are reused on
// purpose or at least to effect: results of an earlier call must not survive into a later one.
TEST_F(ManagerBase, RootGroupsDetailedCopiesAndExclusions)
{
    auto *agent = new store_double::TableAgent(RT_WALL); // owned by the store once registered
    auto wall = std::make_shared<WALL_RESOURCE>();
    wall->oid = L"RT_WALL.1x2.a";
    wall->type = RT_WALL;
    wall->name = L"Demo wall";
    wall->row = 1;
    wall->column = 2;
    auto test = std::make_shared<WALL_RESOURCE>();
    // "latest" contains "test" in the middle of a word; the exclusion at the end relies on that.
    test->oid = L"RT_WALL.latest.b";
    test->type = RT_WALL;
    test->name = L"Other";
    // The agent gets its records before it is registered, because from then on the store may turn
    // to it for what it lacks.
    agent->records = {wall, test};
    RegisterLocalResourceAgent(agent);

    CVPluginResourceMgrBase none;
    std::shared_ptr<TVK_RESOURCE> out;
    none.FindResource(L"", out);
    EXPECT_FALSE(out) << "no factory, nothing";

    CVPluginResourceMgrBase walls(std::make_unique<CWallFactory>());
    // An empty id stands for the root group, which the manager makes up from its factory's type;
    // the agent has no such record.
    walls.FindResource(L"", out);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->type, RT_GROUP);
    EXPECT_EQ(out->oid, L"RT_WALL.ROOT.ID");
    EXPECT_EQ(out->name, DeviceType2LocalStr(RT_WALL));
    EXPECT_FALSE(out->name.empty());
    walls.FindResource(L"RT_WALL.ROOT.ID", out);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->type, RT_GROUP);
    walls.FindResource(L"RT_SIGNAL.ROOT.ID", out);
    // out still held the walls' root from the call before, so this also shows that a failed lookup
    // empties it.
    EXPECT_FALSE(out) << "looked up among the walls";
    walls.FindResource(wall->oid, out);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->name, L"Demo wall");

    std::shared_ptr<TVK_RESOURCE> detail;
    walls.FindResourceDetail(wall->oid, detail);
    ASSERT_TRUE(std::dynamic_pointer_cast<WALL_RESOURCE>(detail));
    std::shared_ptr<TVK_RESOURCE> cached;
    // Fetches the store's own object directly, to compare addresses with the manager's answer.
    // Callers may then change their copy without altering what others read from the store.
    FindLocalResourceDetailByID(RT_WALL, wall->oid, cached);
    EXPECT_NE(detail.get(), cached.get()) << "a private copy, never the store's object";
    auto second = walls.CloneResourceDetail(wall->oid);
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), detail.get());
    // The column count is a wall field, so the copy carries the full record and not just the
    // header.
    EXPECT_EQ(static_cast<WALL_RESOURCE &>(*second).column, 2u);
    // An unknown id gives a null pointer, not an empty record.
    EXPECT_FALSE(walls.CloneResourceDetail(L"RT_WALL.none"));

    std::list<std::shared_ptr<TVK_RESOURCE>> listed;
    // With the last argument false the exclusion names are not applied, and both walls are listed.
    walls.EnumResourcesOfGroup(L"RT_WALL.ROOT.ID", listed, false);
    EXPECT_EQ(listed.size(), 2u);
    walls.Names().insert(L"TEST");
    walls.EnumResourcesOfGroup(L"RT_WALL.ROOT.ID", listed, true);
    // The list went in with two entries from the previous call and comes out with one, so it is
    // refilled and not appended to. The upper-case "TEST" matches the lower-case letters in
    // "RT_WALL.latest.b".
    ASSERT_EQ(listed.size(), 1u) << "an id holding \"test\" in any case is left out";
    EXPECT_EQ(listed.front()->oid, wall->oid);
}

} // namespace factory_table
