// The JSON readers of the platform's answers: departments and signals into a
// GroupContentMap, the screens an answer lists into the pin list, outputs
// into output channels. Lenient: an element missing a member is logged and
// skipped (outputs: kept with what it has).
#include "HttpClientSDK_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <json/json.h>
#include <log4cplus/loggingmacros.h>

#include <cwchar>
#include <regex>

namespace httpsdk::json {

namespace {

std::wstring Lower(std::wstring s)
{
    for (auto &c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

const Json::Value *Array(const Json::Value &root, const char *name)
{
    if (!root.isObject())
        return nullptr;
    const Json::Value *v = root.find(name, name + std::strlen(name));
    return v && v->isArray() ? v : nullptr;
}

std::shared_ptr<GROUP_RESOURCE> Group(const std::wstring &id, const std::wstring &name)
{
    auto g = std::make_shared<GROUP_RESOURCE>();
    g->oid = id;
    g->type = 1; // RT_GROUP
    g->name = name;
    g->order = -1;
    g->leaf = 3;
    return g;
}

} // namespace

bool IsUtf8ContentType(const std::wstring &contentType)
{
    static const std::wregex charset(L"[ \t]*charset[ \t]*=[ \t]*([^;]*[ \t]*)");
    std::wsmatch m;
    if (contentType.empty() || !std::regex_search(contentType, m, charset))
        return false;
    return Lower(m[1].str()) == L"utf-8";
}

bool Parse(const char *begin, const char *end, Json::Value &root)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(begin, end, &root, &errors);
    } catch (const std::exception &) {
        return false;
    }
}

bool GetJsonString(const Json::Value &object, const char *member, std::wstring &out, bool notUtf8)
{
    if (!object.isObject())
        return false;
    const Json::Value *v = object.find(member, member + std::strlen(member));
    if (!v || !v->isString())
        return false;
    const char *b = nullptr, *e = nullptr;
    v->getString(&b, &e);
    std::wstring text;
    if (b != e) {
        if (notUtf8)
            s2w(b, static_cast<int>(e - b), text);
        else
            text = UTF8ToUTF16(b, static_cast<size_t>(e - b));
    }
    out = std::move(text);
    return true;
}

std::size_t ReadPins(const Json::Value &root, PinList &pins, bool notUtf8)
{
    const Json::Value *list = Array(root, "pinList");
    if (!list) {
        if (root.isObject() && root.isMember("pinList"))
            LOG4CPLUS_INFO(Log(), "pinList is not an array: no screens taken");
        return 0;
    }
    std::size_t added = 0;
    Json::ArrayIndex index = 0;
    for (const auto &e : *list) {
        const Json::ArrayIndex at = index++;
        PinParam pin;
        if (!GetJsonString(e, "channelId", pin.channelId, notUtf8) || !GetJsonString(e, "pinId", pin.pinId, notUtf8) ||
            !GetJsonString(e, "pinName", pin.pinName, notUtf8)) {
            LOG4CPLUS_INFO(Log(), "pinList[" << at << "] skipped: channelId, pinId and pinName must be strings");
            continue;
        }
        if (pin.channelId.empty() || pin.pinId.empty()) {
            LOG4CPLUS_INFO(Log(), "pinList[" << at << "] skipped: an empty channelId or pinId");
            continue;
        }
        if (!XmlCanHold(pin.channelId) || !XmlCanHold(pin.pinId) || !XmlCanHold(pin.pinName)) {
            LOG4CPLUS_INFO(Log(), "pinList[" << at << "] skipped: a character the pin file cannot hold");
            continue;
        }
        pins.push_back(std::move(pin));
        ++added;
    }
    return added;
}

void ParseResList(const std::wstring &rootId, const Json::Value &root, GroupContentMap &map, bool notUtf8,
                  PinList *pins)
{
    LOG4CPLUS_INFO(Log(), "reading the departments of the answer");
    if (const Json::Value *departs = Array(root, "departList")) {
        struct Depart {
            std::wstring id, name, parentId;
        };
        std::vector<Depart> list;
        for (const auto &e : *departs) {
            Depart d;
            if (!GetJsonString(e, "departId", d.id, notUtf8)) {
                LOG4CPLUS_INFO(Log(), "a department has no departId (its id); it is skipped");
                continue;
            }
            if (!GetJsonString(e, "showName", d.name, notUtf8)) {
                LOG4CPLUS_INFO(Log(), "a department has no showName (its name); it is skipped");
                continue;
            }
            if (!GetJsonString(e, "pId", d.parentId, notUtf8)) {
                LOG4CPLUS_INFO(Log(), "a department has no pId (its parent's id); it is skipped");
                continue;
            }
            list.push_back(std::move(d));
        }
        // A department whose parents lead back to itself would be filed
        // under a group no walk from the root reaches: it goes to the root.
        std::map<std::wstring, std::wstring> parentOf;
        for (const auto &d : list)
            parentOf.emplace(d.id, d.parentId);
        // The walk starts at the entry's own parent: an answer may list one
        // department twice, and only the first entry is in parentOf.
        auto inCycle = [&parentOf](const std::wstring &id, const std::wstring &parentId) {
            std::set<std::wstring> seen{id};
            std::wstring at = parentId;
            for (;;) {
                if (at.empty())
                    return false;
                if (at == id)
                    return true;
                if (!seen.insert(at).second)
                    return false; // a cycle above, not through this one
                auto it = parentOf.find(at);
                if (it == parentOf.end())
                    return false;
                at = it->second;
            }
        };
        for (const auto &d : list) {
            const std::wstring groupId = kGroupPrefix + d.id;
            std::wstring parent;
            if (d.parentId.empty()) {
                LOG4CPLUS_INFO(Log(), "department " << UTF16ToUTF8(d.name) << " (" << UTF16ToUTF8(groupId)
                                                  << ") has an empty parent; filed under the root group");
                parent = rootId;
            } else if (inCycle(d.id, d.parentId)) {
                LOG4CPLUS_INFO(Log(), "department " << UTF16ToUTF8(groupId)
                                                    << " is its own ancestor; filed under the root group");
                parent = rootId;
            } else {
                parent = kGroupPrefix + d.parentId;
            }
            map[parent].first.push_back(Group(groupId, d.name));
        }
    } else {
        LOG4CPLUS_INFO(Log(), "the answer holds no departList");
    }

    LOG4CPLUS_INFO(Log(), "reading the signals of the answer");
    if (const Json::Value *signals = Array(root, "signalList")) {
        for (const auto &e : *signals) {
            std::wstring id, name, depart, status;
            if (!GetJsonString(e, "signalId", id, notUtf8)) {
                LOG4CPLUS_INFO(Log(), "a signal has no signalId (its id); it is skipped");
                continue;
            }
            if (!GetJsonString(e, "showName", name, notUtf8)) {
                LOG4CPLUS_INFO(Log(), "a signal has no showName (its name); it is skipped");
                continue;
            }
            if (name.empty())
                LOG4CPLUS_INFO(Log(), "a signal has an empty name; it is kept without one, id: " << UTF16ToUTF8(id));
            if (!GetJsonString(e, "departId", depart, notUtf8)) {
                LOG4CPLUS_INFO(Log(), "a signal has no departId (its department); it is skipped");
                continue;
            }
            if (!GetJsonString(e, "status", status, notUtf8)) {
                LOG4CPLUS_INFO(Log(), "a signal has no status (online or not); it is skipped");
                continue;
            }
            auto s = std::make_shared<SIGNAL_RESOURCE>();
            s->oid = id;
            s->type = 3; // RT_SIGNAL
            s->name = name;
            s->model = DIGIBIRDSIGNALMODEL;
            s->output = 3; // IPVIDEO
            s->online = Lower(status) == L"online";
            s->extra[L"resID"] = id;
            s->extra[L"SigName"] = name;
            s->extra[L"status"] = s->online ? L"1" : L"0";
            map[kGroupPrefix + depart].second.push_back(std::move(s));
        }
    } else {
        LOG4CPLUS_INFO(Log(), "the answer holds no sourceList");
    }
    if (pins)
        ReadPins(root, *pins, notUtf8);
}

void ParseResList(const Json::Value &root, const std::set<std::int32_t> &kinds,
                  std::vector<SPATH_OUTPUT_STATIC> &channels, bool notUtf8)
{
    channels.clear();
    LOG4CPLUS_INFO(Log(), "reading the platform's video matrix outputs");
    const Json::Value *outputs = Array(root, "outputList");
    if (!outputs) {
        LOG4CPLUS_INFO(Log(), "the answer holds no outputList");
        return;
    }
    for (const auto &e : *outputs) {
        SPATH_OUTPUT_STATIC channel;
        channel.support = kinds;
        std::wstring id, name, depart;
        const bool hasId = GetJsonString(e, "outputId", id, notUtf8);
        if (hasId)
            channel.logicno = static_cast<std::uint32_t>(std::wcstoul(id.c_str(), nullptr, 10));
        else
            LOG4CPLUS_INFO(Log(), "an output has no outputId (its logical channel); it is kept as channel 0");
        const bool hasName = GetJsonString(e, "showName", name, notUtf8);
        if (!hasName)
            LOG4CPLUS_INFO(Log(), "an output has no showName (its description)");
        const bool hasDepart = GetJsonString(e, "departId", depart, notUtf8);
        if (!hasDepart)
            LOG4CPLUS_INFO(Log(), "an output has no departId (its room)");
        if (hasId && hasName && hasDepart)
            channel.desc = depart + L"-" + name;
        channels.push_back(std::move(channel));
    }
}

} // namespace httpsdk::json
