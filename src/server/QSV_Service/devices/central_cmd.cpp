// The central-control command table (see central_cmd.h).
#include "central_cmd.h"

#include "option_store.h"
#include "service_files.h"
#include "service_log.h"
#include "sys_options.h"
#include "sys_opt_mgr.h"
#include "text_p.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <pugixml.hpp>

#include <algorithm>
#include <system_error>

namespace qsv {

namespace {

// At most the first 40 bytes are taken; the text must be whole digit pairs.
bool ParseBaseCmd(const std::string &text, CENTRAL_CMD_ITEM &item)
{
    // The cap keeps the copy below within baseCmd.
    const std::size_t digits = std::min(text.size(), item.baseCmd.size() * 2);
    std::string bytes;
    // The converter's result counts bytes: "0AFF" has 4 digits and must yield 2, while "0A1" is
    // refused for its odd length.
    if (text.size() % 2 != 0 ||
        static_cast<std::size_t>(shared::HexStringToBinary(text.data(), digits, bytes)) * 2 != digits)
        return false;
    std::copy(bytes.begin(), bytes.end(), item.baseCmd.begin());
    return true;
}

// Appends the group's valid items to the table; a bad one is logged and skipped, so the rest still
// load.
void ReadGroup(pugi::xml_node group, const char *name, int (*action)(const wchar_t *), bool ac,
               std::vector<CENTRAL_CMD_ITEM> &table)
{
    for (pugi::xml_node n = group.child("item"); n; n = n.next_sibling()) {
        // next_sibling() also returns comments and text, which carry no attributes.
        if (n.type() != pugi::node_element)
            continue;
        CENTRAL_CMD_ITEM item;
        const std::string base = n.attribute("baseCmd").as_string();
        item.count = n.attribute("count").as_int(0);
        item.indexByte = n.attribute("indexByte").as_int(-1);
        item.action = action(FromUtf8(n.attribute("action").as_string()).c_str());
        // Outside the AC group, or with an empty tmode, the item keeps its default.
        if (ac && *n.child("tmode").text().as_string())
            item.tmode = n.child("tmode").text().as_int();
        // The limit on count matters later: CentralUnitCommand copies that many bytes from baseCmd
        // without checking again.
        if (item.count < 0 || item.count > 40 || !ParseBaseCmd(base, item)) {
            ServiceLog(LogLevel::Error, "CentralCtrlCmdImpl::Init",
                       std::string("CentralCmd.xml: ") + name + " item \"" + n.attribute("action").as_string() +
                           "\" refused (count 0 to 40, baseCmd an even count of hexadecimal digits).");
            continue;
        }
        table.push_back(item);
    }
}

} // namespace

CentralCtrlCmdImpl &CentralCtrlCmdImpl::GetInstance()
{
    static CentralCtrlCmdImpl instance;
    return instance;
}

bool CentralCtrlCmdImpl::Init(const std::filesystem::path &file, bool *missing)
{
    const std::filesystem::path path =
        file.empty() ? std::filesystem::path(ToUtf8(ServiceDir())) / "CentralCmd.xml" : file;
    std::error_code ec;
    // Lets the caller tell an absent file from one that fails to load; an error in the check
    // itself counts as not missing.
    if (missing)
        *missing = !std::filesystem::exists(path, ec) && !ec;
    pugi::xml_document doc;
    CentralTables tables;
    if (!doc.load_file(path.c_str()))
        return false;
    pugi::xml_node power = doc.document_element().child("CentralCmd").child("CR-POWER8");
    // A group absent from the file gives a null node and so an empty table, not a failure.
    ReadGroup(power.child("light"), "light", Str2CentralControlLightCommAction, false, tables.light);
    ReadGroup(power.child("curtain"), "curtain", Str2CentralControlCurtainAction, false, tables.curtain);
    ReadGroup(power.child("volume"), "volume", Str2CentralControlVolumeAction, false, tables.volume);
    ReadGroup(power.child("AC"), "AC", Str2CentralControlAcAction, true, tables.AC);
    {
        // The tables are parsed without the lock and moved in together, so Tables() never sees a
        // half-filled set. A failed load returns earlier and keeps the old ones.
        std::lock_guard guard(m_lock);
        m_tables = std::move(tables);
    }
    const int step = RefreshVolStep();
    // Registered at every start: the stop routine clears the registrations.
    CSysOptMgr::GetInstance().AddSysOpt(
        std::make_shared<CIntOption>(L"CREATOR_VOL_UPDOWN_STEP", std::to_wstring(step)));
    return true;
}

CentralTables CentralCtrlCmdImpl::Tables() const
{
    std::lock_guard guard(m_lock);
    return m_tables;
}

int CentralCtrlCmdImpl::RefreshVolStep()
{
    std::lock_guard guard(m_lock);
    // The current step is the fallback, and the result is forced into 1 to 20: a configured 0
    // becomes 1, 50 becomes 20.
    m_volStep = std::clamp(GetServerConfigInt(L"CREATOR_VOL_UPDOWN_STEP", m_volStep), 1, 20);
    return m_volStep;
}

int CentralCtrlCmdImpl::VolStep() const
{
    std::lock_guard guard(m_lock);
    return m_volStep;
}

// The first match wins if an action occurs twice. The pointer leads into the table, so a copy from
// Tables() must be kept in a variable while the item is used.
const CENTRAL_CMD_ITEM *FindCentralItem(const std::vector<CENTRAL_CMD_ITEM> &table, int action)
{
    for (const auto &item : table)
        if (item.action == action)
            return &item;
    return nullptr;
}

std::vector<std::uint8_t> CentralUnitCommand(const CENTRAL_CMD_ITEM &item, int unit)
{
    std::vector<std::uint8_t> cmd(item.baseCmd.begin(), item.baseCmd.begin() + item.count);
    // Unit 1 leaves the base byte as it is and unit 3 turns 0x10 into 0x12; the sum is cut to 8
    // bits. With an index outside the command or a unit outside 1 to 254, the base command is
    // returned unchanged.
    if (item.indexByte >= 0 && item.indexByte < item.count && unit >= 1 && unit <= 254)
        cmd[static_cast<std::size_t>(item.indexByte)] =
            static_cast<std::uint8_t>(cmd[static_cast<std::size_t>(item.indexByte)] + unit - 1);
    return cmd;
}

// An empty result means that the action is not in the table or that its item has count 0.
std::vector<std::uint8_t> BuildCentralCommand(const std::vector<CENTRAL_CMD_ITEM> &table, int action, int unit)
{
    const CENTRAL_CMD_ITEM *item = FindCentralItem(table, action);
    return item ? CentralUnitCommand(*item, unit) : std::vector<std::uint8_t>{};
}

} // namespace qsv
