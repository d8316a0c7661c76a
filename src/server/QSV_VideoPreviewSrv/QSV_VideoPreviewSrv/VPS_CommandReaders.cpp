/*
 * Turns the UTF-16 XML text of a command body into plain values. Both readers convert the text to
 * UTF-8, parse it with pugixml and look at the "record" child of the root element, whatever the
 * root is called. Neither looks at the parse result: pugixml answers a missing node with an empty
 * one, so absent fields fall back to empty texts or default numbers.
 */
#include "VPS_CommandReaders.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <pugixml.hpp>

#include <algorithm>
#include <climits>

namespace vps {

namespace {

bool LoadBody(const char16_t *text, std::uint32_t chars, pugi::xml_document &doc)
{
    const std::string utf8 = (text && chars) ? shared::UTF16ToUTF8(text, chars) : std::string();
    return static_cast<bool>(doc.load_string(utf8.c_str()));
}

pugi::xml_node RecordOf(const pugi::xml_document &doc) { return doc.document_element().child("record"); }

std::wstring TextOf(const pugi::xml_node &n) { return shared::UTF8ToUTF16(std::string(n.text().get())); }

// The default is for an absent element only; one that is present without a number gives 0. Values
// are clamped to the int range, so 3000000000 becomes 2147483647.
int IntOf(const pugi::xml_node &n, int missing)
{
    if (!n)
        return missing;
    const long long v = n.text().as_llong(0);
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
}

} // namespace

StartRequest ReadStartRequest(const char16_t *text, std::uint32_t chars)
{
    StartRequest r;
    pugi::xml_document doc;
    LoadBody(text, chars, doc);
    const pugi::xml_node record = RecordOf(doc);
    r.oid = TextOf(record.child("oid"));
    r.info = TextOf(record.child("info"));
    r.channel = IntOf(record.child("channel"), -1);
    r.width = IntOf(record.child("width"), 0);
    r.height = IntOf(record.child("height"), 0);
    return r;
}

std::vector<std::wstring> ReadPullIds(const char16_t *text, std::uint32_t chars)
{
    std::vector<std::wstring> ids;
    pugi::xml_document doc;
    LoadBody(text, chars, doc);
    // Starts at the first "item", then takes every later sibling element whatever its name,
    // passing over comments and stray text.
    for (pugi::xml_node n = RecordOf(doc).child("item"); n; n = n.next_sibling())
        if (n.type() == pugi::node_element)
            ids.push_back(TextOf(n));
    return ids;
}

} // namespace vps
