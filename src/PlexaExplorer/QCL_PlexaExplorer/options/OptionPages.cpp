// The server option page and the default window caption page.
#include "options/OptionPages.h"

#include "app/OffUi.h"
#include "app/Texts.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>

#include <pugixml.hpp>

#include <sstream>
#include <strings.h>

namespace {

// Passed to each request on its own, so the waits add up: Fetch makes up to two requests and Send
// up to three, 9000 ms at worst, which is why both belong on a worker.
constexpr unsigned kTimeoutMs = 3000;

// Walks depth first and appends to the one list, so an item's identifier comes before those of the
// items nested in it. An identifier that occurs twice is listed twice.
void CollectItemIds(pugi::xml_node node, std::list<std::wstring> &ids)
{
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        // Held as a std::string so that == compares the characters; on the raw pointer it would
        // compare addresses.
        const std::string name = child.name();
        // Choices and related lists name other things than the items shown.
        if (name == "option" || name == "list" || name == "relateditems" || name == "relatedcommands")
            continue;
        // A missing attribute reads as "", so the dereference holds for it too. An item without an
        // identifier is not listed, but its children are still walked.
        if (name == "item" && *child.attribute("oid").value())
            ids.push_back(pugi::as_wide(child.attribute("oid").value()));
        CollectItemIds(child, ids);
    }
}

// The master names a switch's states "false" and "true", in a switch
// ("false", "true") and in a longer choice ("false", "2K", "4K"): each reads
// the user's language's "No" and "Yes"; the values stored stay the master's.
void NameYesNoChoices(pugi::xml_node item)
{
    // An item without "option" yields a null node whose child range is empty, so the loop simply
    // does not run.
    for (pugi::xml_node choice : item.child("option").children("item")) {
        const char *value = choice.attribute("oid").value();
        // Case is ignored, so "True" and "TRUE" count as "true".
        const bool isYes = strcasecmp(value, "true") == 0;
        if (!isYes && strcasecmp(value, "false") != 0)
            continue;
        const std::wstring &word = explorer::Text(isYes ? L"IDC_CHECK_YES" : L"IDC_CHECK_NO");
        const std::wstring caption = word.empty() ? std::wstring(isYes ? L"Yes" : L"No") : word;
        // Only the shown "name" is rewritten; "oid", which carries the value, is left alone. The
        // temporary UTF-8 text may end with the statement because set_value copies it.
        pugi::xml_attribute a = choice.attribute("name");
        (a ? a : choice.append_attribute("name")).set_value(pugi::as_utf8(caption).c_str());
    }
}

// The master's words for an option's choices ("3 month", "begin-match",
// "DEBUG_NONE") get the user's language's where it has them
// ("SYSOPT_CHOICE.<key>.<choice>"); names (TCP, DOVA, 2K) stay as they are.
void NameChoices(pugi::xml_node item, const std::wstring &oid)
{
    for (pugi::xml_node choice : item.child("option").children("item")) {
        // For the option "LogKeep" and the choice "3 month" the key looked up is
        // "SYSOPT_CHOICE.LogKeep.3 month".
        const std::wstring key = L"SYSOPT_CHOICE." + oid + L"." + pugi::as_wide(choice.attribute("oid").value());
        const std::wstring &caption = explorer::Text(key.c_str());
        if (caption.empty())
            continue;
        pugi::xml_attribute a = choice.attribute("name");
        (a ? a : choice.append_attribute("name")).set_value(pugi::as_utf8(caption).c_str());
    }
}

// Puts the program's language texts over the master's caption ("name") and
// description ("desc") of every item under node; the master's English stays
// where the language has no text. The key is named on the description's
// last line, where an administrator who edits the settings file finds it.
void PutLanguageTexts(pugi::xml_node node)
{
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string name = child.name();
        // "desc" and "warn" are passed over as well, so the walk does not enter a "desc" that the
        // item branch below has just written or appended.
        if (name == "option" || name == "list" || name == "relateditems" || name == "relatedcommands" ||
            name == "desc" || name == "warn")
            continue;
        const char *oidText = child.attribute("oid").value();
        if (name == "item" && *oidText) {
            const std::wstring oid = pugi::as_wide(oidText);
            const std::wstring &caption = explorer::Text((L"SYSOPT." + oid).c_str());
            if (!caption.empty()) {
                pugi::xml_attribute a = child.attribute("name");
                (a ? a : child.insert_attribute_after("name", child.attribute("oid"))).set_value(pugi::as_utf8(caption).c_str());
            }
            pugi::xml_node desc = child.child("desc");
            std::wstring text = desc ? pugi::as_wide(desc.attribute("name").value()) : std::wstring();
            // The program's own text replaces the master's description as a whole; the two are not
            // joined.
            if (const std::wstring &own = explorer::Text((L"SYSOPT_DESC." + oid).c_str()); !own.empty())
                text = own;
            const std::wstring &keyLabel = explorer::Text(L"ID_SYSOPT_KEY");
            // With the description "Port used" and the identifier "Port" the text becomes "Port
            // used", a line break and "Key: Port"; with no description it is just "Key: Port",
            // without a leading break.
            text += (text.empty() ? L"" : L"\n") + (keyLabel.empty() ? std::wstring(L"Key") : keyLabel) + L": " + oid;
            if (!desc)
                desc = child.append_child("desc");
            pugi::xml_attribute a = desc.attribute("name");
            (a ? a : desc.append_attribute("name")).set_value(pugi::as_utf8(text).c_str());
            NameChoices(child, oid);
            // Runs after NameChoices, so for "true" and "false" the Yes and No words win over a
            // SYSOPT_CHOICE text.
            NameYesNoChoices(child);
        }
        // Done for elements that are not items too, since groups hold the items; an item's own
        // children follow once its texts are set.
        PutLanguageTexts(child);
    }
}

} // namespace

// ---- Server option page -----------------------------------------------------------------------

IServerOptPage::IServerOptPage() : m_title(explorer::Text(L"ID_SYSTEM_PAGE")) {}
IServerOptPage::~IServerOptPage() = default;

// Keeps the value twice: in m_values, so GetValue answers with the edit at once, and at the end of
// m_edits, for sending. Edits of one option are not merged; they stay in the order made. A null
// value counts as empty text, a null key is ignored.
std::int32_t IServerOptPage::SetValue(const wchar_t *key, const wchar_t *value)
{
    if (!key)
        return 1;
    DEVICE_OPTION_VALUE edit;
    edit.oid = key;
    edit.value = value ? value : L"";
    m_values[edit.oid] = edit.value;
    // Must come after the map is filled: the move leaves the strings of edit unspecified.
    m_edits.push_back(std::move(edit));
    return 1;
}

// An unknown or null key gives empty text, so a caller cannot tell it from a stored empty value.
// The reference returned is the caller's own out.
std::wstring &IServerOptPage::GetValue(std::wstring &out, const wchar_t *key)
{
    const auto it = key ? m_values.find(key) : m_values.end();
    out = it != m_values.end() ? it->second : std::wstring();
    return out;
}

std::wstring &IServerOptPage::GetTitle(std::wstring &out) { return out = m_title; }
std::wstring &IServerOptPage::GetXmlUI(std::wstring &out) { return out = m_xml; }

// A text that does not parse gives an empty list, which Fetch takes as nothing to ask for.
std::list<std::wstring> IServerOptPage::ItemIds(const std::wstring &xml)
{
    std::list<std::wstring> ids;
    pugi::xml_document doc;
    const std::string utf8 = pugi::as_utf8(xml);
    if (doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8))
        CollectItemIds(doc.document_element(), ids);
    return ids;
}

IServerOptPage::Loaded IServerOptPage::Fetch()
{
    Loaded loaded;
    loaded.result = GetSysOptionXmlUI(loaded.xml, kTimeoutMs);
    // Goes by the text and not by the result: a request that left no usable description gives no
    // identifiers, and Fetch ends without a second request.
    const std::list<std::wstring> ids = ItemIds(loaded.xml);
    if (ids.empty())
        return loaded;
    std::list<DEVICE_OPTION_VALUE> options;
    std::wstring end;
    // A failed value request leaves values empty and does not touch loaded.result, which speaks
    // for the description alone.
    if (!explorer::RequestFailed(GetSysOption(ids, options, end, kTimeoutMs)))
        for (const DEVICE_OPTION_VALUE &o : options)
            loaded.values.emplace(o.oid, o.value);
    return loaded;
}

IServerOptPage::Sent IServerOptPage::Send(const std::list<DEVICE_OPTION_VALUE> &edits,
                                          const std::list<std::wstring> &readBack)
{
    Sent sent;
    std::wstring end;
    sent.result = SetSysOption(edits, end, kTimeoutMs);
    // The per-device errors are asked for with the end text of this very request; the read-back
    // has its own readEnd so that the two do not mix.
    if (explorer::RequestFailed(sent.result))
        GetErrorInfoSTL(end, sent.errors, kTimeoutMs, nullptr);
    // The read-back also follows a refused change: that is how the grid gets the master's value
    // again.
    if (readBack.empty())
        return sent;
    std::list<DEVICE_OPTION_VALUE> options;
    std::wstring readEnd;
    if (!explorer::RequestFailed(GetSysOption(readBack, options, readEnd, kTimeoutMs)))
        for (const DEVICE_OPTION_VALUE &o : options)
            sent.values.emplace(o.oid, o.value);
    return sent;
}

std::wstring IServerOptPage::InLanguage(const std::wstring &xml)
{
    pugi::xml_document doc;
    const std::string utf8 = pugi::as_utf8(xml);
    if (!doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8))
        return xml;
    PutLanguageTexts(doc.document_element());
    std::ostringstream out;
    // Prints the root element alone, so an XML declaration is dropped, and raw, so no indentation
    // is added.
    doc.document_element().print(out, "", pugi::format_raw, pugi::encoding_utf8);
    return pugi::as_wide(out.str());
}

void IServerOptPage::TakeLoaded(const Loaded &loaded)
{
    m_xml = InLanguage(loaded.xml);
    m_values = loaded.values;
    // Edits queued against the former values are dropped with them.
    m_edits.clear();
}

// Merges into the known values: options not read back keep theirs. Unlike SetValue it queues no
// edit, so the master's answer is not sent back to it.
void IServerOptPage::TakeValues(const explorer::OptionValues &values)
{
    for (const auto &[oid, value] : values)
        m_values[oid] = value;
}

// Leaves the list empty, so an edit is handed out once and HasEdits turns false.
std::list<DEVICE_OPTION_VALUE> IServerOptPage::TakeEdits() { return std::exchange(m_edits, {}); }

// ---- Default window caption page --------------------------------------------------------------

IDefaultWndCaptionSettingPage::IDefaultWndCaptionSettingPage() : m_title(explorer::Text(L"ID_DEFAULT_OSD_CONFIG")) {}
IDefaultWndCaptionSettingPage::~IDefaultWndCaptionSettingPage() = default;

std::int32_t IDefaultWndCaptionSettingPage::SetValue(const wchar_t *key, const wchar_t *value)
{
    if (!key)
        return 1;
    // A key that is neither in the description nor in the stored record is ignored, still with the
    // result 1.
    const std::vector<std::wstring> &oids = explorer::CaptionOids();
    // The settings the description has (the grid's hand-over at OK) and any
    // the stored record brought.
    if (m_values.count(key) || std::find(oids.begin(), oids.end(), key) != oids.end())
        m_values[key] = value ? value : L"";
    return 1;
}

std::wstring &IDefaultWndCaptionSettingPage::GetValue(std::wstring &out, const wchar_t *key)
{
    const auto it = key ? m_values.find(key) : m_values.end();
    out = it != m_values.end() ? it->second : std::wstring();
    return out;
}

std::wstring &IDefaultWndCaptionSettingPage::GetTitle(std::wstring &out) { return out = m_title; }

std::wstring &IDefaultWndCaptionSettingPage::GetXmlUI(std::wstring &out)
{
    // Built anew on each call from m_models, so TakeLoaded must have run before the description
    // can offer the model names.
    return out = explorer::CaptionDescription(explorer::CaptionSignalOutputs(), m_models);
}

void IDefaultWndCaptionSettingPage::TakeLoaded(const explorer::CaptionFetch &fetch)
{
    m_values.clear();
    // Taken before the result is tested: after a failed load the page still offers the models that
    // were fetched.
    m_models = fetch.models;
    if (explorer::RequestFailed(fetch.loadResult)) {
        const std::wstring language = L"CHS";
        ShowErrorSUIWnd(&fetch.loadResult, false, &language);
        return;
    }
    m_values = fetch.values;
}

std::int32_t IDefaultWndCaptionSettingPage::Apply()
{
    // Exactly the description's settings: what the grid handed over.
    explorer::OptionValues record;
    // A setting without a value in m_values is left out of the record and not written as empty
    // text.
    for (const std::wstring &oid : explorer::CaptionOids())
        if (const auto it = m_values.find(oid); it != m_values.end())
            record.emplace(oid, it->second);
    // Set after the loop, so it overrides whatever the loop may have put under this key.
    record[L"Global"] = L"true";
    const std::wstring text = explorer::WriteCaptionRecord(record);
    if (text.empty())
        return 0;
    const std::wstring key = explorer::CaptionKey(L"");
    // The call holds its own copies of key and text, independent of this function's variables.
    const std::uint64_t result = explorer::WaitOffUi([key, text] { return explorer::SaveCaption(key, text); });
    if (explorer::RequestFailed(result)) {
        const std::wstring language = L"CHS";
        ShowErrorSUIWnd(&result, false, &language);
        return 0;
    }
    // Done only after a successful save, so the page then holds exactly the stored record.
    m_values = std::move(record);
    return 1;
}

namespace explorer {

IServerOptPage &ServerOptionPage()
{
    // Made at the first call, and the constructor reads the title then: it is the text in force at
    // that moment.
    static IServerOptPage page;
    return page;
}

IDefaultWndCaptionSettingPage &CaptionOptionPage()
{
    static IDefaultWndCaptionSettingPage page;
    return page;
}

} // namespace explorer
