// The default window caption settings: description, record, master calls.
#include "options/CaptionSettings.h"

#include "app/Texts.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <pugixml.hpp>

#include <algorithm>
#include <set>
#include <sstream>

namespace explorer {

namespace {

// Describes the caption settings as XML rows, converts their values to and from an XML record, and
// exchanges that record with the master as custom data. The kItems table feeds both CaptionOids
// and CaptionDescription, so identifiers and rows stay in the same order. CaptionDescription
// carries only built-in defaults; stored values come separately from FetchCaption, which also
// supplies the model names that CaptionDescription takes as an argument. XML is built and parsed
// as UTF-8, while callers see wide strings.
constexpr unsigned kTimeoutMs = 3000;

// One row of the description. The value serves both as the row's initial value and as its default,
// and choices selects which option list CaptionDescription adds.
struct CaptionItem {
    const wchar_t *oid;
    const wchar_t *textKey; // the row's name in the user's language
    const wchar_t *name;    // when the language files lack it
    const wchar_t *type;
    const wchar_t *value;
    const wchar_t *ui;
    enum Choices { None, TrueFalse, FontHeights, Outputs, Models } choices;
};

// The oid strings identify the rows, and the key texts only label them, so translating a label
// leaves the identifiers alone. For the true/false and font height rows, the value has to match a
// choice's oid exactly, as "32Pixel" does.
const CaptionItem kItems[] = {
    {L"enable default osd", L"IDS_OSD_ENABLE", L"启用默认窗口字幕", L"string", L"false", L"combox", CaptionItem::TrueFalse},
    {L"Visibility", L"IDS_OSD_VISIBLE", L"是否显示", L"string", L"false", L"combox", CaptionItem::TrueFalse},
    {L"OffsetX", L"IDS_OSD_OFFSETX", L"X方向偏移", L"int", L"32", L"edit", CaptionItem::None},
    {L"OffsetY", L"IDS_OSD_OFFSETY", L"Y方向偏移", L"int", L"32", L"edit", CaptionItem::None},
    {L"FontHeight", L"IDS_OSD_FONTHEIGHT", L"字体高度", L"string", L"32Pixel", L"combox", CaptionItem::FontHeights},
    {L"DOVAWND.FontColor", L"IDS_OSD_FONTCOLOR", L"字体颜色", L"int", L"16777215", L"colorpicker", CaptionItem::None},
    {L"ShowHollowFont", L"IDS_OSD_HOLLOWFONT", L"空心字符可见", L"string", L"false", L"combox", CaptionItem::TrueFalse},
    {L"Transparent", L"IDS_OSD_TRANSPARENT", L"透明", L"string", L"true", L"combox", CaptionItem::TrueFalse},
    {L"DOVAWND.FontBackgroundColor", L"IDS_OSD_BACKCOLOR", L"背景颜色", L"int", L"0", L"colorpicker", CaptionItem::None},
    {L"SignalOutput", L"IDS_OSD_SIGNALOUTPUT", L"信号类型", L"string", L"IPVIDEO", L"checkbox_combox", CaptionItem::Outputs},
    {L"SignalModel", L"IDS_OSD_SIGNALMODEL", L"信号源型号", L"string", L"", L"checkbox_combox", CaptionItem::Models},
};

std::string Utf8(const std::wstring &text) { return pugi::as_utf8(text); }
std::string Utf8(const wchar_t *text) { return pugi::as_utf8(text); }

// Raw format without a declaration yields one compact string with no added indentation or line
// breaks. The stream holds UTF-8 bytes, which are widened only at the end.
std::wstring SaveRaw(const pugi::xml_document &doc)
{
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return pugi::as_wide(out.str());
}

// The oid is the value that gets stored and the name is what the user reads; a null name leaves
// that attribute out.
void AddChoice(pugi::xml_node option, const std::wstring &oid, const std::wstring *name)
{
    pugi::xml_node item = option.append_child("item");
    item.append_attribute("oid") = Utf8(oid).c_str();
    if (name)
        item.append_attribute("name") = Utf8(*name).c_str();
}

// A choice's caption in the user's language; the English words when the
// language files lack it.
std::wstring Caption(const wchar_t *key, const wchar_t *fallback)
{
    const std::wstring &text = Text(key);
    return text.empty() ? std::wstring(fallback) : text;
}

} // namespace

// The suffix gives the caption record its own key beside the target's name: "wall1" becomes
// "wall1#OSD".
std::wstring CaptionKey(const std::wstring &target) { return target + L"#OSD"; }

const std::vector<std::wstring> &CaptionOids()
{
    // Built once on the first call and then shared, so the returned reference stays valid for
    // later callers.
    static const std::vector<std::wstring> oids = [] {
        std::vector<std::wstring> v;
        for (const CaptionItem &item : kItems)
            v.emplace_back(item.oid);
        return v;
    }();
    return oids;
}

std::vector<std::wstring> CaptionSignalOutputs()
{
    std::map<int, const wchar_t *> outputs;
    EnumSignalOutputEx(outputs);
    std::vector<std::wstring> names;
    // Code 0 and null names are dropped; the rest keep the map's ascending code order.
    for (const auto &[code, name] : outputs)
        if (code != 0 && name)
            names.emplace_back(name);
    return names;
}

std::vector<std::wstring> CaptionSignalModels(const std::list<SUPPORTED_MODEL> &models)
{
    std::vector<std::wstring> names;
    std::set<std::wstring> seen;
    for (const SUPPORTED_MODEL &m : models) {
        // Skips models with '@' anywhere in the name or '$' at its start. "A@1" and "$B" are
        // dropped, while "A$1" stays.
        if (m.model.find(L'@') != std::wstring::npos || (!m.model.empty() && m.model.front() == L'$'))
            continue;
        // The set only detects repeats; names keeps the first occurrence of each. The stable sort
        // then leaves names that compare as equal in order of arrival.
        if (seen.insert(m.model).second)
            names.push_back(m.model);
    }
    std::stable_sort(names.begin(), names.end(), [](const std::wstring &a, const std::wstring &b) {
        return __StrCmpLogicalW(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

std::wstring CaptionDescription(const std::vector<std::wstring> &outputs, const std::vector<std::wstring> &models)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("result");
    root.append_attribute("version") = "1";
    pugi::xml_node param = root.append_child("param");
    for (const CaptionItem &c : kItems) {
        pugi::xml_node item = param.append_child("item");
        item.append_attribute("index") = "";
        item.append_attribute("oid") = Utf8(c.oid).c_str();
        const std::wstring &translated = Text(c.textKey);
        item.append_attribute("name") = Utf8(translated.empty() ? std::wstring(c.name) : translated).c_str();
        item.append_attribute("type") = Utf8(c.type).c_str();
        item.append_attribute("value") = Utf8(c.value).c_str();
        item.append_attribute("ui") = Utf8(c.ui).c_str();
        item.append_child("default").text() = Utf8(c.value).c_str();
        // Rows without choices end here and get no option element. A row with a choice kind gets
        // one even if its list turns out empty, for example when no models were fetched.
        if (c.choices == CaptionItem::None)
            continue;
        pugi::xml_node option = item.append_child("option");
        switch (c.choices) {
        case CaptionItem::TrueFalse: {
            // The stored values stay "true" and "false"; the rows and the
            // help read the words.
            const std::wstring t = Caption(L"IDC_CHECK_YES", L"Yes"), f = Caption(L"IDC_CHECK_NO", L"No");
            AddChoice(option, L"true", &t);
            AddChoice(option, L"false", &f);
            break;
        }
        case CaptionItem::FontHeights: {
            struct Height {
                const wchar_t *value, *key, *fallback;
            };
            static constexpr Height kHeights[] = {{L"32Pixel", L"IDS_OSD_32PIXEL", L"32 pixels"},
                                                  {L"48Pixel", L"IDS_OSD_48PIXEL", L"48 pixels"},
                                                  {L"64Pixel", L"IDS_OSD_64PIXEL", L"64 pixels"}};
            for (const Height &h : kHeights) {
                const std::wstring name = Caption(h.key, h.fallback);
                AddChoice(option, h.value, &name);
            }
            break;
        }
        case CaptionItem::Outputs:
            // Output and model names come from outside the language files, so the same string
            // serves as stored value and label.
            for (const std::wstring &name : outputs)
                AddChoice(option, name, &name);
            break;
        case CaptionItem::Models:
            for (const std::wstring &name : models)
                AddChoice(option, name, &name);
            break;
        case CaptionItem::None: break;
        }
    }
    return SaveRaw(doc);
}

std::wstring WriteCaptionRecord(const OptionValues &values)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("VResource");
    root.append_attribute("version") = "1";
    pugi::xml_node param = root.append_child("param");
    // The ascending order makes equal values produce identical text, whatever order they were set
    // in.
    for (const auto &[name, value] : values) { // a std::map: ascending identifiers
        pugi::xml_node item = param.append_child("item");
        item.append_attribute("name") = Utf8(name).c_str();
        item.append_attribute("value") = Utf8(value).c_str();
    }
    return SaveRaw(doc);
}

bool ReadCaptionRecord(const std::wstring &text, OptionValues &values)
{
    pugi::xml_document doc;
    const std::string utf8 = Utf8(text);
    // Text that does not parse, including empty text, returns false and leaves values untouched.
    if (!doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8))
        return false;
    // emplace does not overwrite: a name already in values, or repeated in the record, keeps its
    // first value. Pass an empty map to get just the record. A missing param element adds nothing
    // and still returns true.
    for (pugi::xml_node item : doc.document_element().child("param").children("item"))
        values.emplace(pugi::as_wide(item.attribute("name").value()), pugi::as_wide(item.attribute("value").value()));
    return true;
}

CaptionFetch FetchCaption(const std::wstring &key)
{
    CaptionFetch fetch;
    std::list<USER_CUSTOM_DATA> items;
    std::wstring end;
    fetch.loadResult = LoadCustomData(kCaptionTable, {key}, &items, true, kTimeoutMs, &end);
    // A failed request, an empty answer or an unreadable record all leave fetch.values empty. Only
    // a failed request can be told apart, through loadResult.
    if (!RequestFailed(fetch.loadResult) && !items.empty())
        ReadCaptionRecord(items.front().data, fetch.values);
    const TVK_RES_TYPE signal = RT_SIGNAL;
    std::list<SUPPORTED_MODEL> models;
    std::wstring modelEnd;
    // The models are requested even if the record could not be loaded, and a failure here just
    // leaves the list empty without changing loadResult. Each of the two requests gets its own
    // 3000 ms limit.
    if (!RequestFailed(EnumTVKModelSTL(&signal, models, kTimeoutMs, modelEnd)))
        fetch.models = CaptionSignalModels(models);
    return fetch;
}

std::uint64_t SaveCaption(const std::wstring &key, const std::wstring &text)
{
    std::wstring end;
    // Sends the text unchecked, normally the output of WriteCaptionRecord, and hands back the
    // request's result for the caller to judge.
    return SaveCustomData(kCaptionTable, {USER_CUSTOM_DATA{key, text}}, kTimeoutMs, &end);
}

} // namespace explorer
