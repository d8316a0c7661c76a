// Redundancy interface and per-wall window files (see Redundancy.h).
#include <QSV_ResourceRecords/Redundancy.h>

#include <QSV_ResourceRecords/ResourceXml.h>

#include "XmlValue_p.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_os/AtomicFile.h>

#include <cstring>
#include <fstream>
#include <algorithm>
#include <system_error>

using namespace rr;

// --- XML form ------------------------------------------------------------------

void xml_write_wall_wnd_create_list(Out listElement, const WALL_WND_CREATE_LIST &records)
{
    for (const auto &r : records) {
        Out item = listElement.append_child("item");
        AText(item, "oid", r.oid);
        Out windows = Child(item, "window");
        // A record without a window list still gets its window element, just with nothing in it.
        if (r.windows) {
            for (const auto &w : *r.windows)
                xml_write_create_param(windows.append_child("item"), w);
        }
        WUIntSet(item, "closed-handle", r.closedHandles);
        WStringSet(item, "closed-groupid", r.closedGroupIds);
        WStringSet(item, "closed-modeid", r.closedModeIds);
        WStringSet(item, "close_wnd_by_group_prefix", r.closeByGroupPrefixes);
        WUInt(item, "closeDesktopType", r.closeDesktopType);
    }
}

void xml_read_wall_wnd_create_list(pugi::xml_node listElement, WALL_WND_CREATE_LIST &records)
{
    RList(listElement, records, [](Node item, WALL_WND_CREATE_RECORD &r) {
        RAttrText(item, "oid", r.oid);
        // A fresh list is made even when the element is empty, so a null windows pointer comes
        // back from a round trip as an empty list. The checks in SendData and Replay treat the two
        // alike.
        r.windows = std::make_shared<std::list<WndCreateParmInner>>();
        xml_read_create_param_list(item.child("window"), *r.windows);
        RUIntSet(item, "closed-handle", r.closedHandles);
        RStringSet(item, "closed-groupid", r.closedGroupIds);
        RStringSet(item, "closed-modeid", r.closedModeIds);
        RStringSet(item, "close_wnd_by_group_prefix", r.closeByGroupPrefixes);
        RNum(item, "closeDesktopType", r.closeDesktopType);
    });
}

// --- Interface -------------------------------------------------------------------

bool IsSafeWallFileName(const std::wstring &id)
{
    // The id becomes a file name inside the folder, so anything that could name another directory
    // is turned down: "wall-1" passes, while "", ".", "a..b" and "a/b" do not.
    if (id.empty() || id == L"." || id == L".." || id.find(L"..") != std::wstring::npos)
        return false;
    for (wchar_t c : id) {
        if (c == L'/' || c == L'\\' || c == L'\0')
            return false;
    }
    return true;
}

CRedundinterfaceAPI &CRedundinterfaceAPI::GetInstance()
{
    // Built on the first call; C++ guarantees that concurrent first calls still construct one
    // instance.
    static CRedundinterfaceAPI instance;
    return instance;
}

CRedundinterfaceAPI::CRedundinterfaceAPI() = default;
CRedundinterfaceAPI::~CRedundinterfaceAPI() = default;

void CRedundinterfaceAPI::SetFolder(const std::filesystem::path &folder)
{
    std::lock_guard<std::mutex> guard(lock_);
    folder_ = folder;
}

std::filesystem::path CRedundinterfaceAPI::Folder() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return folder_;
}

// The three entries are swapped under one lock, so a caller copying one of them cannot see it half
// replaced.
void CRedundinterfaceAPI::InstallPeerLink(SendEntry send, RegisterEntry registerRecv, RegisterEntry registerSend)
{
    std::lock_guard<std::mutex> guard(lock_);
    send_ = std::move(send);
    registerRecv_ = std::move(registerRecv);
    registerSend_ = std::move(registerSend);
}

void CRedundinterfaceAPI::SetLinkState(bool a, bool b, bool c)
{
    std::lock_guard<std::mutex> guard(lock_);
    linkState_[0] = a;
    linkState_[1] = b;
    linkState_[2] = c;
}

void CRedundinterfaceAPI::SetReplayHandler(ReplayHandler handler)
{
    std::lock_guard<std::mutex> guard(lock_);
    replay_ = std::move(handler);
}

bool CRedundinterfaceAPI::IsNormal() const
{
    std::lock_guard<std::mutex> guard(lock_);
    // One false flag is enough to hold back MODE_DATA in SendData.
    return linkState_[0] && linkState_[1] && linkState_[2];
}

uint64_t CRedundinterfaceAPI::RegisterRecv(void *argument)
{
    // The entry is copied under the lock and called after it is released, so it may call back into
    // this object without deadlock. SendData and Replay work the same way.
    RegisterEntry entry;
    {
        std::lock_guard<std::mutex> guard(lock_);
        entry = registerRecv_;
    }
    return entry ? entry(argument) : REDUND_NO_PEER_LINK;
}

uint64_t CRedundinterfaceAPI::RegisterSend(void *argument)
{
    RegisterEntry entry;
    {
        std::lock_guard<std::mutex> guard(lock_);
        entry = registerSend_;
    }
    return entry ? entry(argument) : REDUND_NO_PEER_LINK;
}

// Gives the VResource root with a record child that LoadWallFiles looks for. The wall id is not in
// the text; the file name or the handler's argument carries it.
std::wstring CRedundinterfaceAPI::BuildWallDocument(const WALL_WND_CREATE_LIST &records)
{
    pugi::xml_document doc;
    pugi::xml_node root = CreateRootElement(doc, "VResource");
    xml_write_wall_wnd_create_list(root.append_child("record"), records);
    return SaveToWString(doc);
}

// MODE_DATA is first stored as the wall's file and then sent if the link is normal; other kinds go
// straight to the peer, whatever the link state. A null kind is passed on as an empty string.
uint64_t CRedundinterfaceAPI::SendData(const char *kind, const std::wstring &document)
{
    SendEntry send;
    {
        std::lock_guard<std::mutex> guard(lock_);
        send = send_;
    }
    if (!kind || std::strcmp(kind, "MODE_DATA") != 0)
        return send ? send(kind ? kind : "", document) : REDUND_NO_PEER_LINK;

    pugi::xml_document doc;
    // A document that does not parse, or that names no wall, skips the file step but still goes on
    // to the sending below.
    if (ParseResourceDocument(doc, document)) {
        pugi::xml_node root = doc.document_element();
        std::wstring wallId;
        RText(root, "wallid", wallId);
        if (!wallId.empty()) {
            WALL_WND_CREATE_LIST records;
            xml_read_wall_wnd_create_list(root.child("record"), records);
            // The first record decides: no records, or a first record without windows, means the
            // wall has nothing to restore and its file is deleted.
            const bool remove = records.empty() || !records.front().windows || records.front().windows->empty();
            WriteWallFile(wallId, BuildWallDocument(records), remove);
        }
    }
    // With the link down the call still reports REDUND_OK, because for this kind the local file is
    // the copy that OnWake can replay.
    if (!IsNormal())
        return REDUND_OK;
    return send ? send("MODE_DATA", document) : REDUND_NO_PEER_LINK;
}

bool CRedundinterfaceAPI::WriteWallFile(const std::wstring &wallOid, const std::wstring &text, bool remove)
{
    const std::filesystem::path folder = Folder();
    if (folder.empty() || !IsSafeWallFileName(wallOid))
        return false;
    const std::string name = shared::UTF16ToUTF8(wallOid) + ".xml";
    const std::filesystem::path path = folder / name;
    std::error_code ec;
    if (remove) {
        // Removing a file that does not exist sets no error, so deleting twice still returns true.
        std::filesystem::remove(path, ec);
        return !ec;
    }
    std::filesystem::create_directories(folder, ec);
    // Two writes for one wall take turns on the file's lock, each through a
    // temporary of its own that is flushed before it replaces the file.
    std::string error;
    return plexa::os::WriteFileAtomic(path, shared::UTF16ToUTF8(text), &error);
}

// Reads the files back into records, keyed by the wall id taken from each file name. An unset or
// absent folder gives an empty map, and a file that cannot be used is passed over without stopping
// the rest.
std::map<std::wstring, WALL_WND_CREATE_LIST> CRedundinterfaceAPI::LoadWallFiles() const
{
    std::map<std::wstring, WALL_WND_CREATE_LIST> walls;
    const std::filesystem::path folder = Folder();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        return walls;
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // More than four characters rules out a bare ".xml", and names starting with a dot are
        // left alone.
        if (entry.is_regular_file(ec) && name.size() > 4 && name.front() != '.' &&
            name.compare(name.size() - 4, 4, ".xml") == 0)
            files.push_back(entry.path());
    }
    // Directory order is unspecified, so sorting makes the load order repeatable.
    std::sort(files.begin(), files.end());
    for (const auto &file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        pugi::xml_document doc;
        // Catches a file that could not be opened, which sets the fail bit without reaching the
        // end.
        if (!in.good() && !in.eof())
            continue;
        if (!ParseResourceDocument(doc, bytes.data(), bytes.size()))
            continue; // a torn or foreign file is not applied at all
        pugi::xml_node root = doc.document_element();
        if (std::strcmp(root.name(), "VResource") != 0 || !root.child("record"))
            continue;
        const std::string name = file.filename().string();
        // Undoes the naming in WriteWallFile: "w1.xml" has 6 characters, and dropping 4 leaves
        // "w1".
        const std::wstring wallOid = W(name.substr(0, name.size() - 4).c_str());
        xml_read_wall_wnd_create_list(root.child("record"), walls[wallOid]);
    }
    return walls;
}

void CRedundinterfaceAPI::AddPending(const std::wstring &wallOid, WALL_WND_CREATE_LIST records)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto &list = pending_[wallOid];
    // Appends behind records already waiting for this wall, so they replay in arrival order;
    // splice moves the list nodes without copying them.
    list.splice(list.end(), records);
}

// Replays the records gathered by AddPending, and falls back to the stored files just when none
// are waiting.
void CRedundinterfaceAPI::OnWake()
{
    std::map<std::wstring, WALL_WND_CREATE_LIST> walls;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Swapping empties pending_ in one step under the lock; records added during the replay
        // wait for the next wake.
        walls.swap(pending_);
    }
    if (walls.empty())
        walls = LoadWallFiles();
    if (!walls.empty())
        Replay(walls);
}

void CRedundinterfaceAPI::Replay(const std::map<std::wstring, WALL_WND_CREATE_LIST> &walls)
{
    ReplayHandler handler;
    {
        std::lock_guard<std::mutex> guard(lock_);
        handler = replay_;
    }
    if (!handler)
        return;
    for (const auto &[wallOid, records] : walls) {
        // Same test as for deleting a wall's file in SendData: a wall whose first record opens no
        // window is not handed on.
        if (records.empty() || !records.front().windows || records.front().windows->empty())
            continue;
        handler(wallOid, BuildWallDocument(records));
    }
}
