// Signal description files as a field kind: see PS_POutFileSignal.h.
#include "PS_POutFileSignal.h"

#include "PS_Fields.h"
#include "PS_Utility.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/XMLDescribleFile.h>
#include <plexa_os/Log.h>
#include <plexa_os/Paths.h>

#include <algorithm>

namespace psdk {

using namespace shared; // the text conversions

namespace {

const wchar_t kTableWhere[] = L"PS_POutFileSignal";
const wchar_t kObjectWhere[] = L"PS_POutFileSignalObject";

// The two debug lines an unreadable file leaves in the log.
void ReportUnreadable(const wchar_t *where, int line, const std::filesystem::path &path,
                      const pugi::xml_parse_result &result)
{
    plexa::os::Log(plexa::os::LogLevel::Debug, "[" + UTF16ToUTF8(where) + "(" + std::to_string(line) + ")]");
    plexa::os::Log(plexa::os::LogLevel::Debug, "[Error]Connot load " + path.string() +
                                                   ". info: " + result.description() +
                                                   ", offset: " + std::to_string(result.offset) + ".");
}

// A missing file and a malformed one both give false after the log lines are written. The caller
// passes its own name and line so the log shows which load failed.
bool LoadDocument(pugi::xml_document &doc, const std::filesystem::path &path, const wchar_t *where, int line)
{
    const pugi::xml_parse_result result = doc.load_file(path.c_str());
    if (!result)
        ReportUnreadable(where, line, path, result);
    return static_cast<bool>(result);
}

// Lengths of a block: n bytes in the given order.
void PutLength(Packet &out, std::uint64_t value, int n, bool host)
{
    // The length goes through a scratch buffer of exactly n bytes and is then appended, so what
    // the packet already holds stays as it is.
    Packet bytes(static_cast<std::size_t>(n));
    WriteOrderedInteger(value, n, host, bytes.data());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Width in bytes of the length field in front of a block. Any number other than 1, 2 or 4, such as
// 3, gives 0, which Encode and Decode take to mean that the block has no length field.
int LengthWidth(const pugi::xml_node &el)
{
    const std::int32_t n = ParseNumberText(Attr(el, "lensize"));
    return n == 1 || n == 2 || n == 4 ? n : 0;
}

// A value to read: result list (taken out when `erase`), then the header.
bool ReadAnswerValue(OUT_STATUS &out, const std::wstring &key, bool erase, std::wstring &value)
{
    // The result list wins over the header when both hold the key. Only a result pair can be taken
    // out; header values stay in place even when `erase` is set.
    if (erase ? TakeResultPair(out.results, key, value) : FindResultPair(out.results, key, value))
        return true;
    auto it = out.headerValues.find(key);
    if (it == out.headerValues.end())
        return false;
    value = it->second;
    return true;
}

// Turns a parameter's numeric type and byte size into the type name the group's fields use:
// valueType 1 with size 2 gives "int16", valueType 2 with size 4 gives "uint32". valueType 4 is
// "uint64" whatever the size. An unknown valueType gives an empty name and leaves uiType alone,
// and BuildSignalGroup then writes no type attributes.
std::wstring ParameterType(const SignalParameter &p, std::wstring &uiType)
{
    switch (p.valueType) {
    case 0: uiType = L"string"; return L"string";
    case 1: uiType = L"int"; return L"int" + std::to_wstring(8 * p.size);
    case 2: uiType = L"int"; return L"uint" + std::to_wstring(8 * p.size);
    case 3: uiType = L"string"; return L"UUID";
    case 4: uiType = L"int"; return L"uint64";
    default: return {};
    }
}

void SetWideAttr(pugi::xml_node &node, const char *name, const std::wstring &value)
{
    node.append_attribute(name).set_value(UTF16ToUTF8(value).c_str());
}

} // namespace

// ---------------------------------------------------------------------------
// One signal description file
// ---------------------------------------------------------------------------

bool CPOutFileSignalObject::Load(const std::filesystem::path &path)
{
    // Cleared before the file is read, so a failed load leaves an object without parameters or
    // windows instead of a mix with older content.
    parameters_.clear();
    windows_.clear();
    pugi::xml_document doc;
    if (!LoadDocument(doc, path, kObjectWhere, __LINE__))
        return false;
    // The elements this engine and the device parameter codec both read
    // come from the one shared reader.
    CXMLDescribleFile::_tagIPVIDEO_XML_FILE_INFO info;
    CXMLDescribleFile::GetInstance().ParseDescribleFile(doc, info);
    for (const auto &entry : info.records) {
        const std::uint32_t index = entry.first;
        const auto &record = entry.second;
        SignalParameter p;
        p.size = record.width;
        p.name = record.name;
        p.valueType = record.rawType;
        // Returns false and leaves `value` unchanged when the attribute is absent. `v` is shared
        // by all the calls below and may hold an earlier attribute's text, so it is read only
        // after a true result.
        auto attr = [&record](const wchar_t *key, std::wstring &value) {
            auto it = record.attributes.find(key);
            if (it == record.attributes.end())
                return false;
            value = it->second;
            return true;
        };
        std::wstring v;
        if (attr(L"oid", v))
            p.ui[L"oid"] = v;
        // Only the three named controls pass through; any other name becomes "edit". A parameter
        // without a "ui" attribute gets no UIControl entry at all.
        if (attr(L"ui", v))
            p.ui[L"UIControl"] = v == L"password" || v == L"slider" || v == L"combox" ? v : L"edit";
        if (attr(L"min", v))
            p.ui[L"UIMin"] = v;
        if (attr(L"max", v))
            p.ui[L"UIMax"] = v;
        if (attr(L"default", v))
            p.ui[L"UIDefault"] = v;
        if (attr(L"option", v)) {
            // The file separates options with commas while the UIOption text uses semicolons:
            // "0,1,2" is stored as "0;1;2".
            std::replace(v.begin(), v.end(), L',', L';');
            p.ui[L"UIOption"] = v;
        }
        if (attr(L"calc", v))
            p.ui[L"calc"] = v;
        parameters_.emplace(static_cast<std::int32_t>(index), std::move(p));
    }
    for (const auto &[type, window] : info.windows) {
        // `data` holds the indexes of the parameters that make up the block, in the file's order,
        // and `shown` those that are displayed. A window without a title is titled by its type
        // key.
        SignalWindowLayout layout;
        layout.title = window.title.empty() ? type : window.title;
        layout.data.assign(window.data.begin(), window.data.end());
        layout.shown.assign(window.elements.begin(), window.elements.end());
        layout.littleEndian = window.littleEndian;
        windows_.emplace(type, std::move(layout));
    }
    return true;
}

// An unknown window type also resets `layout`, so a caller that ignores the result works with an
// empty layout rather than a stale one.
bool CPOutFileSignalObject::FindWindowLayout(const std::wstring &windowType, SignalWindowLayout &layout) const
{
    auto it = windows_.find(windowType);
    if (it == windows_.end()) {
        layout = {};
        return false;
    }
    layout = it->second;
    return true;
}

// Writes the layout as a group description that the ordinary field kinds can encode or decode. The
// returned node lives inside `doc`, so the caller must keep `doc` alive for as long as it uses the
// group.
pugi::xml_node CPOutFileSignalObject::BuildSignalGroup(const pugi::xml_node &el, const SignalWindowLayout &layout,
                                                       int mode, pugi::xml_document &doc) const
{
    // The option reader finds the description's UI data beside the group.
    pugi::xml_node info = doc.append_child("PROCESSORCOMMANDINFO");
    const pugi::xml_node uiData = el.root().child("PROCESSORCOMMANDINFO").child("UIDATA");
    if (uiData)
        info.append_copy(uiData);
    pugi::xml_node group = doc.append_child("Temp").append_child("Group");
    SetWideAttr(group, "oid", layout.title);
    group.append_attribute("associate").set_value("true");
    const std::wstring calcType = Attr(el, "type");
    // The params follow the order of `data`, which is therefore the order of the fields in the
    // block. An index without a parameter adds no field.
    for (const std::int32_t index : layout.data) {
        auto it = parameters_.find(index);
        if (it == parameters_.end())
            continue;
        const SignalParameter &p = it->second;
        // Hiding applies only in mode 1, which Decode uses. With data 1, 2, 3 and shown 1, 3,
        // parameter 2 gets UIControl "hide" and no oid_lv. It still needs its param, because its
        // bytes are in the block and the fields after it would otherwise be read from the wrong
        // place.
        const bool hidden =
            mode == 1 && std::find(layout.shown.begin(), layout.shown.end(), index) == layout.shown.end();
        pugi::xml_node param = group.append_child("param");
        auto ui = [&p](const wchar_t *key) -> const std::wstring * {
            auto u = p.ui.find(key);
            return u == p.ui.end() ? nullptr : &u->second;
        };
        if (const std::wstring *oid = ui(L"oid"))
            param.text().set(UTF16ToUTF8(*oid).c_str());
        std::wstring uiType;
        const std::wstring type = ParameterType(p, uiType);
        if (!type.empty()) {
            SetWideAttr(param, "type", type);
            // Only strings need a separate length; an integer's width is already part of its type
            // name.
            if (p.valueType == 0)
                SetWideAttr(param, "len", std::to_wstring(p.size));
            SetWideAttr(param, "UIType", uiType);
        }
        SetWideAttr(param, "order", layout.littleEndian ? L"host" : L"net");
        if (hidden)
            SetWideAttr(param, "UIControl", L"hide");
        else if (const std::wstring *control = ui(L"UIControl"))
            SetWideAttr(param, "UIControl", *control);
        if (!hidden)
            SetWideAttr(param, "oid_lv", L"1");
        // The calc rule is passed on only when the element names a window type, since calctype
        // takes its value from that attribute.
        if (const std::wstring *calc = ui(L"calc"); calc && HasAttr(el, "type")) {
            SetWideAttr(param, "calc", *calc);
            SetWideAttr(param, "calctype", calcType);
        }
        if (const std::wstring *def = ui(L"UIDefault")) {
            SetWideAttr(param, "UIDefault", *def);
            SetWideAttr(param, "default", *def);
        }
        for (const wchar_t *key : {L"UIMin", L"UIMax", L"UIOption"})
            if (const std::wstring *v = ui(key))
                SetWideAttr(param, UTF16ToUTF8(key).c_str(), *v);
    }
    return doc.child("Temp").child("Group");
}

// Builds the block apart from the packet, because the length field precedes it and is known only
// once the block is complete. The length counts the block alone: 10 bytes with lensize 2 add 12
// bytes to the packet. A negative result returns before the packet is changed.
int CPOutFileSignalObject::Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const
{
    Packet block;
    const int r = WithGroup(
        el, 0, [&](const CParamBase &kind, const pugi::xml_node &group) { return kind.Encode(group, values, block); });
    if (r < 0)
        return r;
    if (const int n = LengthWidth(el); n != 0)
        PutLength(packet, block.size(), n, Attr(el, "lenorder") == L"host");
    packet.insert(packet.end(), block.begin(), block.end());
    return r;
}

int CPOutFileSignalObject::Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
                                  OUT_STATUS &out) const
{
    // Without a length field the block takes all the bytes that remain.
    long long length = remaining;
    if (const int n = LengthWidth(el); n != 0) {
        // A block the received bytes cannot hold is a malformed answer.
        if (remaining < n)
            return -1;
        // The length is compared with what remains after the length field itself. With 20 bytes
        // left, lensize 2 and a length of 12, the cursor moves 14 bytes and 6 remain for later
        // fields; a length of 19 is refused because only 18 are left.
        length = static_cast<long long>(ReadOrderedInteger(cursor, n, Attr(el, "lenorder") == L"host"));
        cursor += n;
        remaining -= n;
        if (length > remaining)
            return -1;
    }
    // The group decodes through its own cursor and count, while the caller's are moved past the
    // whole block beforehand. Fields after the block therefore start at the right byte even when
    // the group reads fewer bytes than the block holds.
    const std::uint8_t *block = cursor;
    long long left = length;
    cursor += length;
    remaining -= length;
    return WithGroup(el, 1, [&](const CParamBase &kind, const pugi::xml_node &group) {
        return kind.Decode(group, block, left, out);
    });
}

int CPOutFileSignalObject::CollectNames(const pugi::xml_node &el, const ValuesMap &values, Filter &filter,
                                        NameList &names) const
{
    return WithGroup(el, 0, [&](const CParamBase &kind, const pugi::xml_node &group) {
        return kind.CollectNames(group, values, filter, names);
    });
}

// Shared path of Encode, Decode and CollectNames: find the layout, build the group, pick the kind
// for it and run the operation. `doc` is local, so the operation must not keep the group node
// after it returns. An unknown window type runs on a group without params; a group that no kind
// handles gives -1.
int CPOutFileSignalObject::WithGroup(const pugi::xml_node &el, int mode, const GroupOperation &operation) const
{
    SignalWindowLayout layout;
    FindWindowLayout(Attr(el, "type"), layout);
    pugi::xml_document doc;
    const pugi::xml_node group = BuildSignalGroup(el, layout, mode, doc);
    const CParamBase *kind = FindParamKind(group);
    return kind ? operation(*kind, group) : -1;
}

// ---------------------------------------------------------------------------
// The file table
// ---------------------------------------------------------------------------

CPOutFileSignal::CPOutFileSignal()
{
    LoadSignalDescriptions(ProtocolFolder() / "pyrn");
}

// Reads the folder into a local table and swaps it in at the end, so the files are parsed without
// holding the lock and a lookup sees either the old table or the new one. A reload drops the
// cached objects, but callers still holding one keep it alive through their shared_ptr.
void CPOutFileSignal::LoadSignalDescriptions(const std::filesystem::path &folder) const
{
    std::vector<Entry> table;
    std::list<std::wstring> files;
    std::wstring dir = UTF8ToUTF16(folder.string());
    if (!dir.empty() && dir.back() != L'/')
        dir += L'/';
    GetFileList(dir, L"*.xml", files);
    for (const auto &file : files) {
        const std::filesystem::path path(UTF16ToUTF8(file));
        // The error_code overload keeps a path that cannot be examined from throwing; such a path
        // goes on to the load, which reports it and moves to the next file.
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec))
            continue;
        pugi::xml_document doc;
        if (!LoadDocument(doc, path, kTableWhere, __LINE__))
            continue;
        // An XML file without result/signal_type is not a signal description and gets no entry.
        const pugi::xml_node type = doc.child("result").child("signal_type");
        if (!type)
            continue;
        Entry entry;
        const std::wstring name = UTF8ToUTF16(path.filename().string());
        // Cuts the four characters of ".xml", so "ABC.xml" is listed as "ABC".
        entry.name = name.size() >= 4 ? name.substr(0, name.size() - 4) : std::wstring();
        entry.type = ParseNumberText(UTF8ToUTF16(type.text().get()));
        entry.path = path;
        // Name and type together identify an entry. When a later file repeats both, its path
        // replaces the earlier one instead of adding a second entry.
        auto same = std::find_if(table.begin(), table.end(),
                                 [&](const Entry &e) { return e.name == entry.name && e.type == entry.type; });
        if (same != table.end())
            same->path = path;
        else
            table.push_back(std::move(entry));
    }
    // The order decides lookups, as FindSignalObject takes the first match: if one name is listed
    // with types 3 and 7, a search by that name returns the entry with type 3.
    std::stable_sort(table.begin(), table.end(), [](const Entry &a, const Entry &b) {
        const std::wstring ua = ToUpperAscii(a.name), ub = ToUpperAscii(b.name);
        return ua != ub ? ua < ub : a.type < b.type;
    });
    std::lock_guard lk(mu_);
    table_ = std::move(table);
}

// Searches by exact name first and falls back to `type` only when no name matches. `type` is also
// an output, see the end of the method. Returns null when neither matches.
std::shared_ptr<const CPOutFileSignalObject> CPOutFileSignal::FindSignalObject(const std::wstring &modelIn,
                                                                               std::int32_t &type) const
{
    // A leading "$" is not part of the name: "$ABC" looks for "ABC".
    const std::wstring model = !modelIn.empty() && modelIn[0] == L'$' ? modelIn.substr(1) : modelIn;
    std::lock_guard lk(mu_);
    auto entry = std::find_if(table_.begin(), table_.end(), [&](const Entry &e) { return e.name == model; });
    if (entry == table_.end())
        entry = std::find_if(table_.begin(), table_.end(), [&](const Entry &e) { return e.type == type; });
    if (entry == table_.end())
        return nullptr;
    // A description is parsed on first use, under the lock, so two threads cannot both load it.
    // The object is cached even when Load fails; it is then empty, and the file is not tried again
    // until the table is rebuilt.
    if (!entry->object) {
        entry->object = std::make_shared<CPOutFileSignalObject>();
        entry->object->Load(entry->path);
    }
    // Whichever side lacks a type learns it from the other. A caller's 0 becomes the entry's 5; an
    // entry with 0 adopts the caller's 5 and can from then on be found by that type. Two differing
    // non-zero types are both left alone.
    if (type == 0 && entry->type != 0)
        type = entry->type;
    else if (type != 0 && entry->type == 0)
        entry->type = type;
    return entry->object;
}

// Picks the description file for a field. Exactly one of `values` and `out` must be set: Encode
// and CollectNames pass the command's values, Decode passes the answer. `read` hides that
// difference, and uses `out` unchecked when `values` is null.
std::shared_ptr<const CPOutFileSignalObject> CPOutFileSignal::Choose(const pugi::xml_node &el, ValuesMap *values,
                                                                     OUT_STATUS *out) const
{
    const std::wstring typeKey = Attr(el, "signal_type");
    // Applies to answers only: the pair that gave the type is taken out of the results, so it does
    // not appear among the decoded fields.
    const bool erase = FlagText(Attr(el, "erase_type"));
    auto read = [&](const std::wstring &key, std::wstring &value) {
        if (values) {
            auto it = values->find(key);
            if (it == values->end())
                return false;
            value = it->second;
            return true;
        }
        return ReadAnswerValue(*out, key, erase, value);
    };
    std::int32_t type = 0;
    std::wstring text;
    if (read(typeKey, text)) {
        type = ParseNumberText(text);
    } else {
        // Without a signal type, the window type selects one through windowTypes_; if that is
        // absent or unknown there is no description to use. For a command, the chosen type and a
        // fixed model are then written into the values, replacing any model already there.
        auto window = read(L"WinType", text) ? windowTypes_.find(text) : windowTypes_.end();
        if (window == windowTypes_.end())
            return nullptr;
        type = window->second;
        if (values) {
            (*values)[L"signal_type"] = std::to_wstring(type);
            (*values)[L"model"] = L"BReloExpress";
        }
    }
    std::wstring model;
    // A command without a model is refused. For an answer the model is sought in the results, then
    // the header, then the command's own values; if none has it the name stays empty and the type
    // decides the lookup.
    if (values) {
        auto it = values->find(L"model");
        if (it == values->end())
            return nullptr;
        model = it->second;
    } else if (!FindResultPair(out->results, L"model", model)) {
        auto header = out->headerValues.find(L"model");
        auto command = out->values.find(L"model");
        if (header != out->headerValues.end())
            model = header->second;
        else if (command != out->values.end())
            model = command->second;
    }
    return FindSignalObject(model, type);
}

int CPOutFileSignal::Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const
{
    // The values reach the kinds read-only: a "WinType" choice adds its
    // signal type and model to a copy the block is built from.
    ValuesMap copy = values;
    const auto object = Choose(el, &copy, nullptr);
    return object ? object->Encode(el, copy, packet) : -1;
}

int CPOutFileSignal::Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
                            OUT_STATUS &out) const
{
    const auto object = Choose(el, nullptr, &out);
    // When no description is found, 0 is returned with cursor and remaining unmoved, whereas
    // Encode and CollectNames report -1.
    return object ? object->Decode(el, cursor, remaining, out) : 0;
}

int CPOutFileSignal::CollectNames(const pugi::xml_node &el, const ValuesMap &values, Filter &filter,
                                  NameList &names) const
{
    // CollectNames works on a copy for the same reason as Encode: Choose may add entries to it.
    ValuesMap copy = values;
    const auto object = Choose(el, &copy, nullptr);
    return object ? object->CollectNames(el, copy, filter, names) : -1;
}

// Looks up a default by the model in `values` and stores it under `name`. Returns -1, with
// `values` unchanged, when the model is missing, no file matches, or no parameter has that name.
int CPOutFileSignal::GetSignalDefault(const std::wstring &name, ValuesMap &values) const
{
    auto model = values.find(L"model");
    if (model == values.end())
        return -1;
    // Starting from 0 lets FindSignalObject fill in the type of the entry it finds, which is what
    // the "signal_type" request returns.
    std::int32_t type = 0;
    const auto object = FindSignalObject(model->second, type);
    if (!object)
        return -1;
    if (EqualsNoCase(name, L"signal_type")) {
        values[L"signal_type"] = std::to_wstring(type);
        return 0;
    }
    for (const auto &[index, p] : object->Parameters()) {
        if (p.name != name)
            continue;
        // A parameter without a default still counts as found: its value becomes empty text and
        // the result is 0.
        auto def = p.ui.find(L"UIDefault");
        values[name] = def == p.ui.end() ? std::wstring() : def->second;
        return 0;
    }
    return -1;
}

// Finds the registered kind through a bare element, and gives null if that kind is not a
// CPOutFileSignal. `el` only points into `doc`, so both are static and `doc` must be declared
// first.
const CPOutFileSignal *SignalDescriptions()
{
    static pugi::xml_document doc;
    static const pugi::xml_node el = doc.append_child("OutFileSignal");
    return dynamic_cast<const CPOutFileSignal *>(FindParamKind(el));
}

} // namespace psdk
