// The exported name constants: the XML node names that follow the naming
// rules are checked against their own constant names (so a typo in either
// shows), and the irregular values and fixed identifiers are pinned.
#include <QSV_CommonHelper/Constants.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <string>

namespace {

// Holds the address of the string, not a copy, so building the tables never reads a constant; the
// text is read only when a test runs, whichever source file is initialised first.
struct NamedConstant {
    const std::wstring *value;
    const char *suffix; // the constant's name after XML_SERIALIZE_NODE_
};

// R1(OID) expands to {&XML_SERIALIZE_NODE_OID, "OID"}, so the address and the text come from one
// spelling and cannot drift apart. A suffix that names no constant does not compile.
#define R1(n)                                                                                                          \
    {                                                                                                                  \
        &XML_SERIALIZE_NODE_##n, #n                                                                                    \
    }
// Nodes whose value is the suffix in lower case with underscores kept: COLOR_B must be "color_b".
// A constant that breaks this rule cannot be listed here; it needs the hyphen table or a literal
// check of its own.
const NamedConstant kLowerCaseNodes[] = {
    R1(ACTION),
    R1(ADD),
    R1(ALLOWREPEAT),
    R1(ASSOCIATE),
    R1(AUTOSET),
    R1(AVAILABLEINPUT),
    R1(BEGIN),
    R1(BEGININDEX),
    R1(BEGINRECORD),
    R1(BRIGHTNESS),
    R1(CANADJUSTPOWER),
    R1(CANCHANGELAMP),
    R1(CAPTION),
    R1(CHANNEL),
    R1(CHANNELOUTPUT),
    R1(CLEAR),
    R1(CLEARAREA),
    R1(CLIENT),
    R1(CLOSE),
    R1(CLOSEDWNDTYPE),
    R1(CODE),
    R1(COLLECT),
    R1(COLOR_B),
    R1(COLOR_G),
    R1(COLOR_R),
    R1(COLUMN),
    R1(COMMAND),
    R1(COMMVERSION),
    R1(CONTROLFLAG),
    R1(CONTROLMODE),
    R1(COUNT),
    R1(CTRLSTRING),
    R1(CUBE),
    R1(CUBEID),
    R1(DATA),
    R1(DAY),
    R1(DECOLLATOR),
    R1(DEFAULT),
    R1(DEL),
    R1(DELAYTIME),
    R1(DESC),
    R1(DESKTOP),
    R1(DEST),
    R1(DETAIL),
    R1(DEVICE),
    R1(DEVICEID),
    R1(DEVID),
    R1(DISPLAY),
    R1(DOTBRIGHTNESS),
    R1(DOUBLELAMP),
    R1(ECHOSERVER),
    R1(ENABLE),
    R1(END),
    R1(ENDINDEX),
    R1(ENDTIME),
    R1(ENGINE),
    R1(EVENT),
    R1(EXTRA),
    R1(FILENAME),
    R1(FLAG),
    R1(FLASH),
    R1(FORCE),
    R1(FPGA),
    R1(FULLSPATH),
    R1(GAMMA),
    R1(GROUP),
    R1(GROUPID),
    R1(HANDLE),
    R1(HEADWATER),
    R1(HEIGHT),
    R1(HOUR),
    R1(ID),
    R1(INDEX),
    R1(INPORT),
    R1(INPORTCOUNT),
    R1(INPORTOUTPUT),
    R1(IP),
    R1(IPVIDEO),
    R1(ITEM),
    R1(KEY),
    R1(LAMPPOWERMAX),
    R1(LAMPPOWERMIN),
    R1(LEAF),
    R1(LEFT),
    R1(LEN),
    R1(LIKE),
    R1(LIST),
    R1(LOG),
    R1(LOGICNO),
    R1(LOOP),
    R1(LOWER),
    R1(LSP),
    R1(MANUAL),
    R1(MASK),
    R1(MATCH),
    R1(MAX),
    R1(MAXCOUNT),
    R1(MCU),
    R1(MDEVICELAYOUT),
    R1(MDEVICEOPTION),
    R1(MERGE),
    R1(MFCARDID),
    R1(MILLISECONDS),
    R1(MIN),
    R1(MINUTE),
    R1(MODE),
    R1(MODEID),
    R1(MODEL),
    R1(MODELTYPE),
    R1(MODEOPTION),
    R1(MONTH),
    R1(NAME),
    R1(NEWGROUPID),
    R1(OID),
    R1(OID_LIST),
    R1(ONLINE),
    R1(OPEN),
    R1(OPTION),
    R1(OUTPORT),
    R1(OUTPORTCOUNT),
    R1(OUTPORTOUTPUT),
    R1(OUTPUT),
    R1(PARAM),
    R1(PARAMFILE),
    R1(PARAMS),
    R1(PARAM_ITEM),
    R1(PARAM_LIST),
    R1(PASSWORD),
    R1(PERMISSION),
    R1(PLANOPTION),
    R1(PORTLINK),
    R1(POSITION),
    R1(PREVIEW),
    R1(PRIORITY),
    R1(PRO),
    R1(PROCESSOR),
    R1(REASON),
    R1(RECORD),
    R1(RECVCARDID),
    R1(RELATEDCOMMANDS),
    R1(RELATEDITEMS),
    R1(REPEAT),
    R1(REPLACEDID),
    R1(RESOURCE),
    R1(RESPONSE),
    R1(RESULT),
    R1(ROUTING),
    R1(ROW),
    R1(SCAN),
    R1(SCHEDULE),
    R1(SECOND),
    R1(SENDBOX),
    R1(SENDERID),
    R1(SEQUENCE),
    R1(SHOWWARNTIPS),
    R1(SIGNAL),
    R1(SIGNALCHANNEL),
    R1(SIGNALOPTION),
    R1(SLOT),
    R1(SOFTVERSION),
    R1(SPATHROAD),
    R1(SPEED),
    R1(SRC),
    R1(START),
    R1(STARTTIME),
    R1(STATUS),
    R1(STATUSTREE),
    R1(STOP),
    R1(STYLE),
    R1(SUBROUTINE),
    R1(SUPPORT),
    R1(SUPPORTRELATEDGROUP),
    R1(SYSID),
    R1(TIME),
    R1(TIMELOGOUT),
    R1(TOP),
    R1(TOTALCOUNT),
    R1(TYPE),
    R1(UI),
    R1(UNITHEIGHT),
    R1(UNITWIDTH),
    R1(UNKNOWN),
    R1(UNUSE),
    R1(URL),
    R1(USER),
    R1(USERLEVEL),
    R1(VALUE),
    R1(VERSION),
    R1(WALLDISCOLOR),
    R1(WALLHEIGHT),
    R1(WALLID),
    R1(WALLOPTION),
    R1(WALLWIDTH),
    R1(WARN),
    R1(WARNLEVEL),
    R1(WARNS),
    R1(WARNSTATUS),
    R1(WARNTYPE),
    R1(WEEK),
    R1(WHERE),
    R1(WIDTH),
    R1(WINDOW),
    R1(WNDCHANNEL),
    R1(WNDRECT),
    R1(X),
    R1(XML),
    R1(XML_UI),
    R1(Y),
    R1(YEAR),
};
// Nodes whose underscores become hyphens: ALLOW_LABEL must be "allow-label". The name alone does
// not tell which rule applies, since PARAM_LIST keeps its underscore while POLLING_LIST does not,
// so the choice of table is what states the rule.
const NamedConstant kHyphenNodes[] = {
    R1(ALLOW_LABEL),  R1(CLOSED_GROUPID), R1(CLOSED_HANDLE), R1(CLOSED_MODEID), R1(COLUMN_SCREEN), R1(ENABLE_MARK),
    R1(ENABLE_PAUSE), R1(FULL_SCREEN),    R1(OUTPUT_COUNT),  R1(POLLING_LIST),  R1(ROW_SCREEN),    R1(SLAVE_MODE),
};
#undef R1

// Builds the value a suffix should have, one character at a time: ROW_SCREEN gives "row-screen"
// with hyphens set and "row_screen" without. An empty suffix gives an empty string.
std::wstring expectedFromName(const char *suffix, bool hyphens)
{
    std::wstring out;
    for (const char *p = suffix; *p; ++p) {
        char c = *p;
        // A plain range check keeps the result independent of the locale. Characters outside A to
        // Z, such as the underscore, pass through unchanged.
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c == '_' && hyphens)
            c = '-';
        out += wchar_t(c);
    }
    return out;
}

} // namespace

TEST(Constants, XmlNodeNamesFollowTheirNamingRules)
{
    // The loops below would pass just as well over a shorter table, so the sizes are pinned too.
    // Adding or removing an entry means changing the number here.
    EXPECT_EQ(std::size(kLowerCaseNodes), 209u);
    EXPECT_EQ(std::size(kHyphenNodes), 12u);
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong node, each
    // labelled with its suffix.
    for (const auto &c : kLowerCaseNodes)
        EXPECT_EQ(*c.value, expectedFromName(c.suffix, false)) << c.suffix;
    for (const auto &c : kHyphenNodes)
        EXPECT_EQ(*c.value, expectedFromName(c.suffix, true)) << c.suffix;
    // Literal anchors that do not go through expectedFromName, so a mistake in the helper cannot
    // hide: one plain name, one with its underscore kept, one with a hyphen.
    EXPECT_EQ(XML_SERIALIZE_NODE_OID, L"oid");
    EXPECT_EQ(XML_SERIALIZE_NODE_PARAM_LIST, L"param_list");
    EXPECT_EQ(XML_SERIALIZE_NODE_ROW_SCREEN, L"row-screen");
}

TEST(Constants, IrregularNodeNames)
{
    // Node names are case-sensitive: these pairs are different nodes.
    EXPECT_EQ(XML_SERIALIZE_NODE_GROUP, L"group");
    // The lower-case rule would give "group2" here, so the constant has to be pinned by hand.
    EXPECT_EQ(XML_SERIALIZE_NODE_GROUP2, L"Group");
    EXPECT_EQ(XML_SERIALIZE_NODE_CENTRAL_SCREEN, L"screen");
    // The prefix is NODED_, which R1 cannot form, so this constant could not be listed in either
    // table.
    EXPECT_EQ(XML_SERIALIZE_NODED_SCREEN, L"screens");
    EXPECT_EQ(XML_SERIALIZE_NODE_ATTACHAUDIO, L"AttachAudo");
    EXPECT_EQ(XML_SERIALIZE_NODE_POLLING_ID, L"polingID");
    EXPECT_EQ(XML_SERIALIZE_NODE_USER_AGENT, L"User-Agent");
    EXPECT_EQ(XML_SERIALIZE_NODE_ZORDER, L"z-order");
    EXPECT_EQ(XML_SERIALIZE_NODE_KEYVIRTUALTYPE, L"key-virtual-code");
}

TEST(Constants, FixedIdentifiersAndModels)
{
    // Only the length and the closing space are pinned: five characters, then the space.
    EXPECT_EQ(SOIP_PREFIX.size(), 6u);
    EXPECT_EQ(SOIP_PREFIX.back(), L' ');
    EXPECT_EQ(PRE_TVK, L"tvk_");
    EXPECT_EQ(FORCE_ID.size(), 6u);
    EXPECT_EQ(FORCE_ID.front(), L'.');
    EXPECT_EQ(MORAVIK_MODEL, L"Moravik");
    EXPECT_EQ(MORAVIK_NOXA3000PLUS_MODEL, L"Moravik Noxa3500");
    EXPECT_EQ(MORAVIK_NOXA700_MODEL, L"Moravik DYRK3000");
    EXPECT_EQ(MORAVIK_VASK3000_MODEL, L"Moravik Vask");
    EXPECT_EQ(MORAVIK_TARVEX_MODEL, L"$TARVEX");
    EXPECT_EQ(DIGIBIRDMATRIXMODEL, L"DIGIBIRD(ipvideo)*");
    // Just the last character of these prefixes is checked; the text before the bar is left open.
    // The list holds pointers, so no string is copied.
    for (const std::wstring *prefix :
         {&PREFIX_INTERFACE_CUBE_ID, &PREFIX_LOOP_CUBE_ID, &PREFIX_WND_CUBE_ID, &PREFIX_DUAL_LINK_ID, &PREFIX_DP_ID})
        EXPECT_EQ(prefix->back(), L'|');
    // A set drops duplicates, so a size of four proves that the four nil ids all differ.
    const std::set<std::wstring> nils{NIL_ID, NIL_ID_M, NIL_ID_P, NIL_ID_M_P};
    EXPECT_EQ(nils.size(), 4u);
    EXPECT_EQ(NIL_ID_M_P, L"{00000000-0000-0000-0000-000000000003}");
    EXPECT_EQ(KEY_CTRLSTRING, L"ctrl-string");
    EXPECT_EQ(KVMBOXEXTERNALDEVICE_PROP_MANUFACTURE, L"ExternalDeviceManufacture");
}

TEST(Constants, PlainValues)
{
    EXPECT_EQ(MASTER_MIRROR_ID, 0x40000000);
    // 0xF0000000 does not fit a 32-bit signed int, so the comparison is made in unsigned.
    EXPECT_EQ(static_cast<unsigned>(IGNORE_CHANNEL), 0xF0000000u);
    wchar_t buf[16];
    // The size counts wide characters, not bytes. The arguments 3 and 12 show both properties of
    // the format: 3 is padded to "03", and the first argument comes before the hyphen.
    std::swprintf(buf, 16, CUBE_INDEX_STR_FORMAT, 3, 12);
    EXPECT_STREQ(buf, L"03-12");
}
