// Supported models and resource xml_ui descriptions: which device models the
// master knows per resource type (processor models, resource-database ids,
// LED-cell models, the models stored in the main resource database and those
// of the device-control plug-ins), and the stored xml_ui texts that the
// client's resource dialogs show. Both answers are record text written here.
#include "handlers.h"
#include "model_items.h"

#include "device_controller_mgr.h"
#include "led_interface.h"
#include <QSV_Processors/ProcessorMgr.h>
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ServiceCodecs/ResourceRequests.h>

#include <pugixml.hpp>

#include <algorithm>
#include <vector>

namespace qsv::handlers {

// ---- item writers ---------------------------------------------------------------------

namespace {

std::wstring TypeName(int type)
{
    const wchar_t *name = ResourceType2Str(type);
    return name ? name : L"";
}

// A stored xml_ui text goes into the answer as XML. One that does not parse
// would break the whole answer for every client, so it is sent as text.
std::wstring XmlContent(const std::wstring &text)
{
    if (text.empty())
        return text;
    const std::string utf8 = ToUtf8(text);
    pugi::xml_document doc;
    if (doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8))
        return text;
    return XmlEscape(text);
}

} // namespace

void WriteTypeBlockOpen(std::wostringstream &out, int type)
{
    out << L"<item type=\"" << XmlEscape(TypeName(type)) << L"\"><list>";
}

void WriteTypeBlockClose(std::wostringstream &out) { out << L"</list></item>"; }

void WriteModelPairItem(std::wostringstream &out, const std::wstring &model, const std::wstring &dispModel)
{
    out << L"<item><model>" << XmlEscape(model) << L"</model><disp-model>" << XmlEscape(dispModel)
        << L"</disp-model></item>";
}

void WriteModelNameItem(std::wostringstream &out, const std::wstring &model)
{
    out << L"<item><model>" << XmlEscape(model) << L"</model></item>";
}

void WriteDeviceModelInfoItems(std::wostringstream &out, const std::list<DEVICE_MODEL_INFO> &models)
{
    for (const auto &m : models) {
        const wchar_t *output = SignalOutput2Str(m.output);
        out << L"<item><model>" << XmlEscape(m.model) << L"</model><disp-model>" << XmlEscape(m.dispModel)
            << L"</disp-model><output>" << XmlEscape(output ? output : L"") << L"</output><width>" << m.width
            << L"</width><height>" << m.height << L"</height><poweron>" << m.poweron << L"</poweron><poweroff>"
            << m.poweroff << L"</poweroff><horRecvNum>" << m.horRecvNum << L"</horRecvNum><verRecvNum>" << m.verRecvNum
            << L"</verRecvNum><lcdTypeflag>" << XmlEscape(m.lcdTypeflag) << L"</lcdTypeflag>";
        if (!m.controlmode.empty())
            out << L"<controlmode>" << XmlEscape(m.controlmode) << L"</controlmode>";
        if (!m.modeltype.empty())
            out << L"<modeltype>" << XmlEscape(m.modeltype) << L"</modeltype>";
        if (!m.controlflag.empty())
            out << L"<controlflag>" << XmlEscape(m.controlflag) << L"</controlflag>";
        if (!m.resolutions.empty()) {
            out << L"<CubeResolutionLst>";
            for (const auto &[w, h] : m.resolutions)
                out << L"<item width = \"" << w << L"\" height=\"" << h << L"\"/>";
            out << L"</CubeResolutionLst>";
        }
        out << L"</item>";
    }
}

void WriteTypedModelItems(std::wostringstream &out, int type, const std::list<std::wstring> &models,
                          const std::wstring &typeName, WrittenModels &written)
{
    for (const auto &m : models) {
        if (EqualsNoCase(m, L"common"))
            continue;
        const std::wstring key = ToLowerAscii(m);
        if (written.count(key))
            continue;
        const auto at = m.find(L'@');
        if (type == RT_MATRIX && at != std::wstring::npos) {
            out << L"<item><model>" << XmlEscape(m.substr(at + 1)) << L"</model><output>" << XmlEscape(m.substr(0, at))
                << L"</output><type>" << XmlEscape(typeName) << L"</type></item>";
        } else {
            out << L"<item><model>" << XmlEscape(m) << L"</model><type>" << XmlEscape(typeName) << L"</type></item>";
        }
        written.insert(key);
    }
}

void WriteXmlUIItems(std::wostringstream &out, int type, const std::list<std::pair<std::wstring, std::wstring>> &list)
{
    for (const auto &[model, xml] : list) {
        if (type != RT_USER)
            out << L"<item model=\"" << XmlEscape(model) << L"\">";
        else
            out << L"<item>";
        out << L"<xml>" << XmlContent(xml) << L"</xml></item>";
    }
}

// ---- COMMAND_QUERY_SUPPORTEDMODEL ------------------------------------------------------

namespace {

void WriteLedCellBlock(std::wostringstream &out)
{
    WriteTypeBlockOpen(out, RT_LEDCELL);
    auto &led = CTAMSISDKDll::GetInstance();
    std::list<LED_CELL_MODEL> cells;
    if (led.IsLoaded() && ResultStatus(led.EnumLedModels(cells)) == 0) {
        std::list<DEVICE_MODEL_INFO> models;
        for (const auto &c : cells) {
            DEVICE_MODEL_INFO &info = models.emplace_back();
            info.output = 255; // "MIX"
            info.model = c.name;
            info.modeltype = c.type;
            info.controlmode = c.controlmode;
            info.width = c.width;
            info.height = c.height;
            info.horRecvNum = c.horRecvNum;
            info.verRecvNum = c.verRecvNum;
        }
        WriteDeviceModelInfoItems(out, models);
    }
    WriteTypeBlockClose(out);
}

} // namespace

void OnQuerySupportedModel(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::set<std::int32_t> types;
    svc::Node root;
    if (LoadRequest(call, root)) {
        svc::Node record = root.child(L"record");
        svc::xml_read_type_set(record, types);
    }
    // Types whose models this answer never lists.
    static constexpr int kNever[] = {0,       RT_WALL,  RT_CUBELOOP, RT_CUBEINTERFACE, RT_CUBEWND,
                                     RT_USER, RT_GROUP, RT_MODE,     RT_PLAN};
    for (int never : kNever)
        types.erase(never);

    auto *log = NewUserLog<INNER_USERLOG>(userLog);
    auto *r = NewResponse<CMD_RESULT_NOT_SERIALIZE>(response);
    if (types.empty()) {
        r->status = MakeMasterResult(kStatusRefusedValue);
        log->status = r->status;
        return;
    }
    std::wostringstream &out = r->recordText;

    // Types with a source of their own, in this order.
    if (types.erase(RT_PROCESSOR)) {
        std::list<std::pair<std::wstring, std::wstring>> pairs;
        CProcessorMgr::GetInstance().EnumProcessorModel(pairs);
        WriteTypeBlockOpen(out, RT_PROCESSOR);
        for (const auto &[model, disp] : pairs)
            WriteModelPairItem(out, model, disp);
        WriteTypeBlockClose(out);
    }
    if (types.erase(RT_3RDRESOURCESERVER)) {
        WriteTypeBlockOpen(out, RT_3RDRESOURCESERVER);
        for (const auto &id : CTVKResourceMgr::GetInstance().ResDBIds())
            WriteModelNameItem(out, id);
        WriteTypeBlockClose(out);
    }
    if (types.erase(RT_LEDCELL))
        WriteLedCellBlock(out);

    if (!types.empty()) {
        TVK_MODEL_MAP models;
        r->status = CTVKResourceMgr::GetInstance().EnumTVKModel(types, models);
        for (int type : types) {
            auto &list = models[type];
            CDeviceControllerMgr::GetInstance().EnumDeviceModel(type, list);
            // Plain code-unit order: "A" before "a" before "b".
            list.sort();
            list.unique();
        }
        WrittenModels written;
        for (int type : types) {
            WriteTypeBlockOpen(out, type);
            WriteTypedModelItems(out, type, models[type], TypeName(type), written);
            if (type == RT_SIGNAL) {
                auto dvs = models.find(RT_DVS);
                if (dvs != models.end())
                    WriteTypedModelItems(out, RT_SIGNAL, dvs->second, TypeName(RT_DVS), written);
            }
            WriteTypeBlockClose(out);
        }
    }
    log->status = r->status;
}

// ---- COMMAND_QUERY_RESOURCE_XML_UI -----------------------------------------------------

void OnQueryResourceXmlUI(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *log = NewUserLog<INNER_USERLOG>(userLog);
    std::list<svc::TYPE_MODEL_ENTRY> entries;
    svc::Node root;
    if (LoadRequest(call, root)) {
        svc::Node record = root.child(L"record");
        svc::xml_read_type_model_list(record, entries);
    }
    // Each type seen also asks for its "common" description; a signal also
    // for the network-video model of the same name.
    XMLUI_REQUEST_LIST queries;
    std::set<int> seen;
    for (const auto &e : entries) {
        if (e.type == 0)
            continue;
        queries.emplace_back(e.type, e.model);
        if (seen.insert(e.type).second) {
            queries.emplace_back(e.type, L"common");
            if (e.type == RT_SIGNAL)
                queries.emplace_back(RT_DVS, e.model);
        }
    }
    auto *r = NewResponse<CMD_RESULT_NOT_SERIALIZE>(response);
    if (queries.empty()) {
        r->status = log->status = MakeMasterResult(kStatusRefusedValue);
        return;
    }
    XMLUI_ANSWER answer;
    r->status = CTVKResourceMgr::GetInstance().GetResourceXmlUI(queries, answer);
    std::set<int> written;
    for (const auto &[type, model] : queries) {
        if (!written.insert(type).second)
            continue;
        WriteTypeBlockOpen(r->recordText, type);
        if (auto it = answer.find(type); it != answer.end())
            WriteXmlUIItems(r->recordText, type, it->second);
        if (type == RT_SIGNAL)
            if (auto it = answer.find(RT_DVS); it != answer.end())
                WriteXmlUIItems(r->recordText, RT_SIGNAL, it->second);
        WriteTypeBlockClose(r->recordText);
    }
    log->status = r->status;
}

} // namespace qsv::handlers
