// Column envelope and the item forms of maps and parameter lists (see
// ColumnXml_p.h). The forms are those of the resource XML: a map is one
// "item" per entry with "first" and "second" texts; a parameter is an "item"
// with the attributes oid and value and either the three colour attributes
// (oid exactly "Brightnesspct") or portlink.
#include "ColumnXml_p.h"
#include "ResourceTable_p.h"
#include "Text_p.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <mutex>
#include <optional>

namespace resdb {

namespace {

std::string u8(const std::wstring &s) { return pugi::as_utf8(s); }
// A null pointer reads as an empty text.
std::wstring w(const char *s) { return pugi::as_wide(s ? s : ""); }

void textChild(pugi::xml_node node, const char *name, const std::wstring &value)
{
    pugi::xml_node c = node.append_child(name);
    c.append_child(pugi::node_pcdata).set_value(u8(value).c_str());
}

void attr(pugi::xml_node node, const char *name, const std::wstring &value)
{
    node.append_attribute(name).set_value(u8(value).c_str());
}

// Lists are read item by item into the entries already there, then resized
// to the number of items, as the resource XML reads lists.
template <class T, class Fn> void readList(pugi::xml_node node, std::list<T> &list, Fn &&readItem)
{
    size_t n = 0;
    for (auto item : node.children("item")) {
        (void)item;
        ++n;
    }
    // Without items the list keeps its entries; a missing parent node counts the same, since it
    // has no children. Readers that must end up empty in that case clear the list themselves, as
    // ReadVDataStringList does.
    if (n == 0)
        return;
    // Entries already there are kept and read over, so a field that readItem does not set keeps
    // its old value. Three entries and two items leave the first two, updated, and drop the third;
    // one entry and two items add a default one.
    list.resize(n);
    auto it = list.begin();
    for (auto item : node.children("item"))
        readItem(item, *it++);
}

} // namespace

// Builds the root and the named child, and lets the callback fill that child. An exception on the
// way is logged and gives an empty text, so empty means that nothing was written.
std::string WriteEnvelopeUtf8(const XmlWriter &write, const char *child)
{
    try {
        pugi::xml_document doc;
        pugi::xml_node root = CreateRootElement(doc, "VResource");
        write(root.append_child(child));
        return SaveToUtf8(doc);
    } catch (const std::exception &e) {
        DebugOutput(std::string("column value not written: ") + e.what());
        return {};
    }
}

std::wstring WriteEnvelope(const XmlWriter &write, const char *child)
{
    const std::string text = WriteEnvelopeUtf8(write, child);
    return text.empty() ? std::wstring() : fromUtf8(text);
}

// True only when the reader ran to its end. An empty text gives false without a log line; a text
// that does not parse, a missing child and a throwing reader are logged. A reader that throws may
// have changed its target halfway, which is why the callers read into a copy and take it over only
// on true.
bool ReadEnvelope(const std::wstring &text, const XmlReader &read, const char *child)
{
    if (text.empty())
        return false;
    try {
        pugi::xml_document doc;
        std::string error;
        if (!ParseResourceDocument(doc, text, &error)) {
            DebugOutput("column value does not parse: " + error);
            return false;
        }
        pugi::xml_node data = doc.document_element().child(child);
        if (!data) {
            DebugOutput(std::string("column value has no ") + child);
            return false;
        }
        read(data);
        return true;
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return false;
    }
}

void WriteStringMap(pugi::xml_node node, const StringMap &map)
{
    for (const auto &[key, value] : map) {
        pugi::xml_node item = node.append_child("item");
        textChild(item, "first", key);
        textChild(item, "second", value);
    }
}

void ReadStringMap(pugi::xml_node node, StringMap &map)
{
    // emplace does not overwrite, so a key the map already holds keeps its value, and of two items
    // with one key the first counts. A map with a=1 that reads a=2 and b=3 ends with a=1 and b=3.
    for (auto item : node.children("item"))
        map.emplace(w(item.child("first").text().get()), w(item.child("second").text().get()));
}

void WriteParamList(pugi::xml_node node, const PARAM_CONTENT_LIST &list)
{
    for (const auto &p : list) {
        pugi::xml_node item = node.append_child("item");
        attr(item, "oid", p.oid);
        attr(item, "value", p.value);
        if (p.oid == L"Brightnesspct") {
            attr(item, "color_r", p.color_r);
            attr(item, "color_g", p.color_g);
            attr(item, "color_b", p.color_b);
        } else {
            attr(item, "portlink", p.portlink);
        }
    }
}

void ReadParamList(pugi::xml_node node, PARAM_CONTENT_LIST &list)
{
    readList(node, list, [](pugi::xml_node item, PARAM_CONTENT &p) {
        // The oid must be read first, because it decides which attributes follow. The fields of
        // the other form are not touched, so an entry read over keeps them.
        p.oid = w(item.attribute("oid").value());
        p.value = w(item.attribute("value").value());
        if (p.oid == L"Brightnesspct") {
            p.color_r = w(item.attribute("color_r").value());
            p.color_g = w(item.attribute("color_g").value());
            p.color_b = w(item.attribute("color_b").value());
        } else {
            p.portlink = w(item.attribute("portlink").value());
        }
    });
}

std::wstring Value2VResourceXml(const StringMap &value)
{
    return WriteEnvelope([&](pugi::xml_node n) { WriteStringMap(n, value); });
}

void VResourceXml2Value(const std::wstring &text, StringMap &value)
{
    // Starting from a copy keeps the entries the caller already has, which win over those of the
    // text, and leaves value as it was when the read fails.
    StringMap read = value;
    if (ReadEnvelope(text, [&](pugi::xml_node n) { ReadStringMap(n, read); }))
        value.swap(read);
}

std::wstring Value2VResourceXml(const std::set<std::wstring> &value)
{
    // The shared codec writes a set under a named child; the envelope's own
    // child is that name here.
    return WriteEnvelope([&](pugi::xml_node n) {
        // The parent is fetched before the child is removed, because the handle is no longer valid
        // afterwards.
        pugi::xml_node parent = n.parent();
        parent.remove_child(n);
        xml_write_string_set(parent, "VData", value);
    });
}

void VResourceXml2Value(const std::wstring &text, std::set<std::wstring> &value)
{
    std::set<std::wstring> read = value;
    // The codec looks for the named child itself and therefore gets the parent. ReadEnvelope has
    // already found that child, so a text without it leaves the set unchanged.
    if (ReadEnvelope(text, [&](pugi::xml_node n) { xml_read_string_set(n.parent(), "VData", read); }))
        value.swap(read);
}

std::wstring Value2VResourceXml(const PARAM_CONTENT_LIST &value)
{
    return WriteEnvelope([&](pugi::xml_node n) { WriteParamList(n, value); });
}

void VResourceXml2Value(const std::wstring &text, PARAM_CONTENT_LIST &value)
{
    // The items are read over this copy position by position, so the list takes the length of the
    // text, but a text without items leaves it as it was.
    PARAM_CONTENT_LIST read = value;
    if (ReadEnvelope(text, [&](pugi::xml_node n) { ReadParamList(n, read); }))
        value.swap(read);
}

// ---------------------------------------------------------------------------
// Column values of the table classes
// ---------------------------------------------------------------------------

namespace {

// Reads into a copy and takes it only when the column held a VData element.
template <class T, class Fn> void ReadColumn(const std::wstring &text, T &value, Fn &&read)
{
    T copy = value;
    if (ReadEnvelope(text, [&](pugi::xml_node n) { read(n, copy); }))
        value = std::move(copy);
}

void ReadTextItems(pugi::xml_node node, const std::function<void(std::wstring)> &add)
{
    // An item without text still adds an empty string, so positions in the list are kept.
    for (auto item : node.children("item"))
        add(w(item.text().get()));
}

} // namespace

namespace {
// Guards the pointer only. Secrets hands out its own shared_ptr, so a box in use stays alive when
// SetColumnSecrets replaces it meanwhile.
std::mutex g_secretsLock;
std::shared_ptr<const plexa::os::SecretBox> g_secrets;

std::shared_ptr<const plexa::os::SecretBox> Secrets()
{
    std::lock_guard lock(g_secretsLock);
    return g_secrets;
}
} // namespace

// With a null box, values are written as they are, and stored encrypted values read as empty.
void SetColumnSecrets(std::shared_ptr<const plexa::os::SecretBox> box)
{
    std::lock_guard lock(g_secretsLock);
    g_secrets = std::move(box);
}

namespace {
// A value kept encrypted: a device password, or a text that carries
// credentials (a camera URL's user information, a control string's
// "Password=").
bool IsSecretValue(const std::wstring &key, const std::wstring &value)
{
    // Either the key or the text is enough to make a value secret. An empty value never is: it is
    // stored as it stands and is not reported as a clear secret.
    return !value.empty() && (IsDeviceSecretKey(key) || TextHoldsSecret(value));
}

std::wstring Protected(const plexa::os::SecretBox &box, const std::wstring &value)
{
    // A value that is already encrypted passes through, so writing back a stored value does not
    // encrypt it twice.
    if (plexa::os::SecretBox::IsProtected(toUtf8(value)))
        return value;
    return fromUtf8(box.Protect(toUtf8(value)));
}

// The clear text of a stored value; one that cannot be decrypted with this
// key reads as empty.
std::wstring Unprotected(const std::wstring &value)
{
    // Without a key the value goes the same way as one that fails to decrypt: a log line, which
    // does not show the value, and an empty text.
    auto box = Secrets();
    std::optional<std::string> clear = box ? box->Unprotect(toUtf8(value)) : std::nullopt;
    if (!clear)
        DebugOutput("a stored device credential cannot be decrypted with this key; it reads as empty");
    return clear ? fromUtf8(*clear) : std::wstring();
}

// The map as it is stored: its credentials encrypted when there is a key.
StringMap ProtectedMap(const StringMap &map)
{
    auto box = Secrets();
    // The encryption works on a copy, so the caller's map keeps its clear values. Without a key
    // the copy is returned unchanged.
    StringMap stored = map;
    if (box)
        for (auto &[key, value] : stored)
            if (IsSecretValue(key, value))
                value = Protected(*box, value);
    return stored;
}

void UnprotectMap(StringMap &map)
{
    // The value's own form decides here, not its key: whatever is marked as encrypted is
    // decrypted, and a clear value stored without a key is left as it is.
    for (auto &[key, value] : map)
        if (plexa::os::SecretBox::IsProtected(toUtf8(value)))
            value = Unprotected(value);
}
} // namespace

std::wstring WriteVDataStringMap(const StringMap &map)
{
    return Value2VResourceXml(ProtectedMap(map));
}

void ReadVDataStringMap(const std::wstring &text, StringMap &map)
{
    // Entries the map held before the call win over the text and also go through the decryption
    // below, even when the text could not be read.
    VResourceXml2Value(text, map);
    UnprotectMap(map);
}

bool HasClearSecret(const std::wstring &text)
{
    // The map is read with VResourceXml2Value and not with ReadVDataStringMap, because the latter
    // decrypts and would hide how the value is stored. A text that is empty or does not parse
    // leaves the map empty and gives false.
    StringMap map;
    VResourceXml2Value(text, map);
    for (const auto &[key, value] : map)
        if (IsSecretValue(key, value) && !plexa::os::SecretBox::IsProtected(toUtf8(value)))
            return true;
    return false;
}

bool HasAnyCredential(const std::wstring &text)
{
    StringMap map;
    VResourceXml2Value(text, map);
    // Wider than HasClearSecret: a value under a device secret key counts whether it is clear or
    // encrypted, and so does a text whose secret is masked.
    for (const auto &[key, value] : map)
        if (IsSecretValue(key, value) || TextHoldsMaskedSecret(value))
            return true;
    return false;
}

std::wstring StoredSecretText(const std::wstring &text)
{
    auto box = Secrets();
    // The whole text is encrypted, not just the secret part, and only when it holds a secret and
    // there is a key. Otherwise it is stored as it is, which ReadSecretText accepts.
    if (!box || !TextHoldsSecret(text))
        return text;
    return Protected(*box, text);
}

std::wstring ReadSecretText(const std::wstring &text)
{
    // A text without the mark of encryption comes back unchanged, so columns stored in clear stay
    // readable.
    if (!plexa::os::SecretBox::IsProtected(toUtf8(text)))
        return text;
    return Unprotected(text);
}

std::wstring WriteVDataStringSet(const std::set<std::wstring> &set) { return Value2VResourceXml(set); }
void ReadVDataStringSet(const std::wstring &text, std::set<std::wstring> &set) { VResourceXml2Value(text, set); }

std::wstring WriteVDataStringList(const std::list<std::wstring> &list)
{
    return WriteEnvelope([&](pugi::xml_node n) {
        for (const auto &s : list)
            textChild(n, "item", s);
    });
}

void ReadVDataStringList(const std::wstring &text, std::list<std::wstring> &list)
{
    ReadColumn(text, list, [](pugi::xml_node n, std::list<std::wstring> &out) {
        // Unlike the readers built on readList, this one starts empty: a and b in the list and the
        // single item c in the text give c alone, and an element without items empties the list.
        // Only a failed read keeps the old list.
        out.clear();
        ReadTextItems(n, [&](std::wstring s) { out.push_back(std::move(s)); });
    });
}

std::wstring WriteVDataMapOfMaps(const std::map<std::wstring, StringMap> &map)
{
    return WriteEnvelope([&](pugi::xml_node n) {
        for (const auto &[key, inner] : map) {
            pugi::xml_node item = n.append_child("item");
            textChild(item, "first", key);
            WriteStringMap(item.append_child("second"), inner);
        }
    });
}

void ReadVDataMapOfMaps(const std::wstring &text, std::map<std::wstring, StringMap> &map)
{
    ReadColumn(text, map, [](pugi::xml_node n, std::map<std::wstring, StringMap> &out) {
        for (auto item : n.children("item")) {
            const std::wstring key = w(item.child("first").text().get());
            // out starts as a copy of the caller's map, so a key the caller already holds is
            // skipped too, and its inner map is not merged with the one in the text.
            if (out.count(key))
                continue; // the first occurrence of a key wins
            ReadStringMap(item.child("second"), out[key]);
        }
    });
}

std::wstring WriteVDataCubeDesktop(const std::list<CUBE_DESKTOP> &list)
{
    return WriteEnvelope([&](pugi::xml_node n) {
        for (const auto &d : list) {
            pugi::xml_node item = n.append_child("item");
            item.append_attribute("x") = d.cell.x;
            item.append_attribute("y") = d.cell.y;
            item.append_attribute("desktop") = d.desktop;
        }
    });
}

void ReadVDataCubeDesktop(const std::wstring &text, std::list<CUBE_DESKTOP> &list)
{
    ReadColumn(text, list, [](pugi::xml_node n, std::list<CUBE_DESKTOP> &out) {
        readList(n, out, [](pugi::xml_node item, CUBE_DESKTOP &d) {
            // An attribute that is missing leaves the field as it was: the default in a new entry,
            // the old value in one read over.
            if (auto a = item.attribute("x"))
                d.cell.x = a.as_uint();
            if (auto a = item.attribute("y"))
                d.cell.y = a.as_uint();
            if (auto a = item.attribute("desktop"))
                d.desktop = a.as_int();
        });
    });
}

std::wstring WriteVDataDevParam(const std::list<NERK_DEVICE_CHANNEL_PARAM> &list)
{
    return WriteEnvelope([&](pugi::xml_node n) {
        for (const auto &dev : list) {
            pugi::xml_node item = n.append_child("item");
            attr(item, "deviceid", dev.deviceid);
            attr(item, "type", ResourceType2Str(dev.type));
            // Two levels of items: each device has a params element with one item per channel, and
            // each channel a value element holding its parameter list. ReadVDataDevParam follows
            // the same nesting.
            pugi::xml_node params = item.append_child("params");
            for (const auto &p : dev.params) {
                pugi::xml_node pi = params.append_child("item");
                attr(pi, "channelDevID", p.channelDevID);
                attr(pi, "channel", p.channel);
                attr(pi, "channelType", p.channelType);
                attr(pi, "isInput", p.isInput ? L"true" : L"false");
                WriteParamList(pi.append_child("value"), p.value);
            }
        }
    });
}

void ReadVDataDevParam(const std::wstring &text, std::list<NERK_DEVICE_CHANNEL_PARAM> &list)
{
    ReadColumn(text, list, [](pugi::xml_node n, std::list<NERK_DEVICE_CHANNEL_PARAM> &out) {
        readList(n, out, [](pugi::xml_node item, NERK_DEVICE_CHANNEL_PARAM &dev) {
            // The device id and the type are set from each item, a missing attribute reading as
            // empty.
            dev.deviceid = w(item.attribute("deviceid").value());
            dev.type = Str2ResourceType(w(item.attribute("type").value()).c_str());
            // The channels are read over those the device already has at this position in the
            // list, so a device without channel items keeps them.
            readList(item.child("params"), dev.params, [](pugi::xml_node pi, NERK_CHANNEL_PARAM &p) {
                p.channelDevID = w(pi.attribute("channelDevID").value());
                p.channel = w(pi.attribute("channel").value());
                p.channelType = w(pi.attribute("channelType").value());
                // Only "true" counts; "1" reads as false, as the master reads it.
                if (auto a = pi.attribute("isInput"))
                    p.isInput = iequals(w(a.value()), L"true");
                ReadParamList(pi.child("value"), p.value);
            });
        });
    });
}

std::wstring WriteVDataOptionValues(const std::list<DEVICE_OPTION_VALUE> &list) { return Value2VResourceXml(list); }
void ReadVDataOptionValues(const std::wstring &text, std::list<DEVICE_OPTION_VALUE> &list)
{
    VResourceXml2Value(text, list);
}

std::string WriteSpathRoadUtf8(const std::list<WND_SPATH_NODE> &road)
{
    // The text stays in UTF-8 here, while the other column writers return it wide; it is empty
    // when the write failed.
    return WriteEnvelopeUtf8([&](pugi::xml_node n) { xml_write_spathroad(n, road); }, "VData");
}

void ReadSpathRoadText(const std::wstring &text, std::list<WND_SPATH_NODE> &road)
{
    ReadColumn(text, road, [](pugi::xml_node n, std::list<WND_SPATH_NODE> &out) { xml_read_spathroad(n, out); });
}

std::wstring WriteVDataFuncList(const std::list<DEVICE_FUNC_INFO> &list)
{
    return WriteEnvelope([&](pugi::xml_node n) {
        for (const auto &f : list) {
            pugi::xml_node item = n.append_child("item");
            attr(item, "type", ResourceType2Str(f.type));
            textChild(item, "funcid", f.funcid);
            textChild(item, "funcname", f.funcname);
            textChild(item, "deviceid", f.deviceid);
            textChild(item, "jsonvalue", f.jsonvalue);
        }
    });
}

void ReadVDataFuncList(const std::wstring &text, std::list<DEVICE_FUNC_INFO> &list)
{
    ReadColumn(text, list, [](pugi::xml_node n, std::list<DEVICE_FUNC_INFO> &out) {
        readList(n, out, [](pugi::xml_node item, DEVICE_FUNC_INFO &f) {
            // Every field is set from the item, so a missing element empties it, unlike in
            // ReadVDataPollingList, where the old value stays.
            f.type = Str2ResourceType(w(item.attribute("type").value()).c_str());
            f.funcid = w(item.child("funcid").text().get());
            f.funcname = w(item.child("funcname").text().get());
            f.deviceid = w(item.child("deviceid").text().get());
            f.jsonvalue = w(item.child("jsonvalue").text().get());
        });
    });
}

std::wstring WriteVDataPollingList(const std::list<SIGNALPOLL_ITEM> &list)
{
    return WriteEnvelope([&](pugi::xml_node n) {
        for (const auto &i : list) {
            pugi::xml_node item = n.append_child("item");
            textChild(item, "signal_poll_item_id", i.signalId);
            textChild(item, "signal_poll_item_replaceid", i.replaceId);
            item.append_child("signal_poll_interval").text().set(i.interval);
        }
    });
}

void ReadVDataPollingList(const std::wstring &text, std::list<SIGNALPOLL_ITEM> &list)
{
    ReadColumn(text, list, [](pugi::xml_node n, std::list<SIGNALPOLL_ITEM> &out) {
        readList(n, out, [](pugi::xml_node item, SIGNALPOLL_ITEM &i) {
            // text() is false for a missing element and for one without content, and then the
            // field is left alone. An empty id therefore does not replace one the entry already
            // had.
            if (auto t = item.child("signal_poll_item_id").text())
                i.signalId = w(t.get());
            if (auto t = item.child("signal_poll_item_replaceid").text())
                i.replaceId = w(t.get());
            if (auto t = item.child("signal_poll_interval").text())
                i.interval = t.as_uint();
        });
    });
}

std::wstring WriteMirrorDevices(const std::list<std::wstring> &devices)
{
    // The values stand under "device", not under the child the other columns use, so
    // ReadMirrorDevices has to ask for the same name.
    return WriteEnvelope(
        [&](pugi::xml_node n) {
            for (const auto &d : devices)
                textChild(n, "item", d);
        },
        "device");
}

void ReadMirrorDevices(const std::wstring &text, std::list<std::wstring> &devices)
{
    // Starts empty and not from a copy, so the list becomes just the items of the text; a device
    // element without items clears it. A failed read leaves it unchanged.
    std::list<std::wstring> read;
    if (ReadEnvelope(
            text, [&](pugi::xml_node n) { ReadTextItems(n, [&](std::wstring s) { read.push_back(std::move(s)); }); },
            "device"))
        devices.swap(read);
}

namespace {

void WritePoint(pugi::xml_node n, const char *name, const TVK_POINT &p)
{
    pugi::xml_node e = n.append_child(name);
    e.append_attribute("x") = p.x;
    e.append_attribute("y") = p.y;
}

void ReadPoint(pugi::xml_node n, const char *name, TVK_POINT &p)
{
    // A missing element gives a null node, whose attributes are null as well, so the point keeps
    // its coordinates.
    pugi::xml_node e = n.child(name);
    if (auto a = e.attribute("x"))
        p.x = a.as_uint();
    if (auto a = e.attribute("y"))
        p.y = a.as_uint();
}

void ReadUInt(pugi::xml_node n, const char *name, uint32_t &v)
{
    if (auto t = n.child(name).text())
        v = t.as_uint();
}

} // namespace

std::wstring WriteSubSysInfo(const std::list<DISPLAY_DEVICE> &list)
{
    return WriteEnvelope(
        [&](pugi::xml_node n) {
            for (const auto &d : list) {
                pugi::xml_node item = n.append_child("item");
                item.append_child("row").text().set(d.row);
                item.append_child("column").text().set(d.column);
                WritePoint(item, "beginindex", d.beginindex);
                WritePoint(item, "endindex", d.endindex);
                item.append_child("unitwidth").text().set(d.unitwidth);
                item.append_child("unitheight").text().set(d.unitheight);
                textChild(item, "strsysid", d.strsysid);
                pugi::xml_node display = item.append_child("display");
                for (const auto &o : d.display) {
                    pugi::xml_node oi = display.append_child("item");
                    attr(oi, "ip", o.ip);
                    oi.append_attribute("slot") = o.slot;
                    oi.append_attribute("channel") = o.channel;
                    WritePoint(oi, "cube", o.cube);
                }
                // The control string can carry a password and is encrypted as a whole when it does
                // and a key is set. ReadSubSysInfo undoes this with ReadSecretText.
                textChild(item, "ctrlstring", StoredSecretText(d.ctrlstring));
            }
        },
        "SubSysInfo");
}

void ReadSubSysInfo(const std::wstring &text, std::list<DISPLAY_DEVICE> &list)
{
    // readList resizes and writes in place, so it works on a copy that replaces the list only when
    // the whole text was read.
    std::list<DISPLAY_DEVICE> read = list;
    if (!ReadEnvelope(
            text,
            [&](pugi::xml_node n) {
                readList(n, read, [](pugi::xml_node item, DISPLAY_DEVICE &d) {
                    ReadUInt(item, "row", d.row);
                    ReadUInt(item, "column", d.column);
                    ReadPoint(item, "beginindex", d.beginindex);
                    ReadPoint(item, "endindex", d.endindex);
                    ReadUInt(item, "unitwidth", d.unitwidth);
                    ReadUInt(item, "unitheight", d.unitheight);
                    d.strsysid = w(item.child("strsysid").text().get());
                    // The outputs are read over those the entry already has, and an entry without
                    // display items keeps them.
                    readList(item.child("display"), d.display, [](pugi::xml_node oi, DISPLAY_OUTPUT &o) {
                        o.ip = w(oi.attribute("ip").value());
                        o.slot = oi.attribute("slot").as_uint();
                        o.channel = oi.attribute("channel").as_uint();
                        ReadPoint(oi, "cube", o.cube);
                    });
                    // Set from each item: a missing element gives an empty string, and so does an
                    // encrypted one that cannot be decrypted.
                    d.ctrlstring = ReadSecretText(w(item.child("ctrlstring").text().get()));
                });
            },
            "SubSysInfo"))
        return;
    list.swap(read);
}

bool SubSysInfoHasClearSecret(const std::wstring &text)
{
    bool clear = false;
    ReadEnvelope(
        text,
        [&](pugi::xml_node n) {
            for (pugi::xml_node item : n.children("item")) {
                // Looks at the stored text directly, because ReadSubSysInfo would decrypt it and
                // the difference would be gone. One clear secret in any item is enough; a text
                // that cannot be read gives false.
                const std::wstring ctrl = w(item.child("ctrlstring").text().get());
                clear = clear || (TextHoldsSecret(ctrl) && !plexa::os::SecretBox::IsProtected(toUtf8(ctrl)));
            }
        },
        "SubSysInfo");
    return clear;
}

std::wstring WriteVDataTimedPower(const TIMED_POWER &value)
{
    return WriteEnvelope([&](pugi::xml_node n) {
        // Written as a word because the reader compares with "true"; a number would not be
        // understood.
        n.append_child("enable").text().set(value.enable ? "true" : "false");
        n.append_child("iExeType").text().set(value.iExeType);
        n.append_child("time").text().set(static_cast<long long>(value.time));
        n.append_child("week").text().set(value.week);
    });
}

void ReadVDataTimedPower(const std::wstring &text, TIMED_POWER &value)
{
    ReadColumn(text, value, [](pugi::xml_node n, TIMED_POWER &v) {
        // Upper and lower case are the same here, but other texts, "1" included, read as false. A
        // missing or empty element keeps the value the caller passed in, as with the three fields
        // below.
        if (auto t = n.child("enable").text())
            v.enable = iequals(w(t.get()), L"true");
        if (auto t = n.child("iExeType").text())
            v.iExeType = t.as_int();
        if (auto t = n.child("time").text())
            v.time = t.as_llong();
        if (auto t = n.child("week").text())
            v.week = t.as_int();
    });
}

std::wstring WriteVDataKvmInterfaces(const std::list<KVMBOX_INTERFACE> &list)
{
    return WriteEnvelope([&](pugi::xml_node n) {
        for (const auto &i : list) {
            pugi::xml_node item = n.append_child("item");
            item.append_child("interfaceType").text().set(i.interfaceType);
            item.append_child("interfaceIndex").text().set(unsigned(i.interfaceIndex));
            textChild(item, "interfacecode", i.interfacecode);
            item.append_child("interfaceEnable").text().set(unsigned(i.interfaceEnable));
            // The extra data can hold device passwords, so it is stored through ProtectedMap, like
            // the maps of WriteVDataStringMap.
            WriteStringMap(item.append_child("extradata"), ProtectedMap(i.extradata));
        }
    });
}

namespace {
void ReadKvmInterfaces(const std::wstring &text, std::list<KVMBOX_INTERFACE> &list, bool clear)
{
    // With clear true the extra data is decrypted for use. With clear false it stays as stored,
    // which KvmInterfacesHaveClearSecret needs in order to tell encrypted values from clear ones.
    ReadColumn(text, list, [clear](pugi::xml_node n, std::list<KVMBOX_INTERFACE> &out) {
        readList(n, out, [clear](pugi::xml_node item, KVMBOX_INTERFACE &i) {
            if (auto t = item.child("interfaceType").text())
                i.interfaceType = t.as_int();
            // 8-bit fields keep the low byte of the number ("300" gives 44).
            if (auto t = item.child("interfaceIndex").text())
                i.interfaceIndex = uint8_t(t.as_uint() & 0xFF);
            if (auto t = item.child("interfaceEnable").text())
                i.interfaceEnable = uint8_t(t.as_uint() & 0xFF);
            i.interfacecode = w(item.child("interfacecode").text().get());
            // Keys the entry already holds keep their values, since ReadStringMap does not
            // overwrite; this matters when the caller passes a list that is not empty.
            ReadStringMap(item.child("extradata"), i.extradata);
            if (clear)
                UnprotectMap(i.extradata);
        });
    });
}
} // namespace

void ReadVDataKvmInterfaces(const std::wstring &text, std::list<KVMBOX_INTERFACE> &list)
{
    ReadKvmInterfaces(text, list, true);
}

bool KvmInterfacesHaveClearSecret(const std::wstring &text)
{
    // Starting from an empty list makes sure that only values from the text are judged. A text
    // that cannot be read leaves it empty and gives false.
    std::list<KVMBOX_INTERFACE> list;
    ReadKvmInterfaces(text, list, false);
    for (const auto &i : list)
        for (const auto &[key, value] : i.extradata)
            if (IsSecretValue(key, value) && !plexa::os::SecretBox::IsProtected(toUtf8(value)))
                return true;
    return false;
}

} // namespace resdb
