// Helpers of the codec tests (see CodecTestUtil.h).
#include "CodecTestUtil.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <vector>

namespace svctest {

svc::Node LoadRequest(const std::wstring &xml)
{
    const std::u16string utf16 = shared::WideToU16String(xml);
    std::vector<unsigned char> bytes;
    for (char16_t c : utf16) {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    svc::Node root;
    root.load_buffer(bytes.data(), bytes.size());
    return root;
}

svc::Node NewResponse()
{
    svc::Node root;
    root.create_root(L"response");
    return root;
}

pugi::xml_node Reparse(const svc::Node &response, pugi::xml_document &doc)
{
    std::u16string text;
    response.save_to_u16string(text);
    doc.load_buffer(text.data(), text.size() * sizeof(char16_t), pugi::parse_default, pugi::encoding_utf16_le);
    return doc.document_element().child("record");
}

std::wstring Attr(pugi::xml_node n, const char *name) { return shared::UTF8ToUTF16(n.attribute(name).value()); }

std::wstring Text(pugi::xml_node n, const char *name) { return shared::UTF8ToUTF16(n.child(name).text().get()); }

std::string AttrNames(pugi::xml_node n)
{
    std::string out;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        if (!out.empty())
            out += ",";
        out += a.name();
    }
    return out;
}

std::string ChildNames(pugi::xml_node n)
{
    std::string out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (!out.empty())
            out += ",";
        out += c.name();
    }
    return out;
}

size_t CountChildren(pugi::xml_node n, const char *name)
{
    size_t count = 0;
    for (pugi::xml_node c = n.child(name); c; c = c.next_sibling(name))
        ++count;
    return count;
}

} // namespace svctest
