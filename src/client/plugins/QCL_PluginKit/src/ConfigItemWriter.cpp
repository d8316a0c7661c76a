// The configuration-item writer (see ConfigItemWriter.h), over the shared
// configuration-item functions of the vocabulary.
#include <QCL_PluginKit/ConfigItemWriter.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QSV_CommonHelper/ConfigItems.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <plexa_os/Paths.h>

#include <pugixml.hpp>

namespace pluginkit {

namespace {
// The text's length is passed along with its pointer, so the conversion need not look for a
// terminating zero.
std::string Utf8(const std::wstring &text)
{
    std::string out;
    w2utf8(text.c_str(), static_cast<int>(text.size()), out);
    return out;
}
} // namespace

// Changes one item by loading the whole document, editing it in memory and saving it back. False
// means the file could not be loaded, has a foreign root element, or could not be saved; the last
// two are also logged here.
bool SetConfigItemValueAt(const std::wstring &path, const std::wstring &key, const std::wstring &value)
{
    pugi::xml_document doc;
    if (!configitems::LoadConfigDocument(path, doc, true))
        return false; // not loaded: untouched, never created
    // A second root element would make the file unreadable to every reader.
    const pugi::xml_node root = doc.document_element();
    // A document without a root element passes this test; only a root that exists under another
    // name is refused.
    if (root && std::string(root.name()) != configitems::kDefaultRoot) {
        LogHelper::GetInstance()->Error(L"SetConfigItemValue", __LINE__, L"{} is no configuration-item file", path);
        return false;
    }
    pugi::xml_node item = configitems::FindConfigItem(doc, key);
    // A key not yet in the file gets a new item carrying its oid. For a known key nothing but the
    // value attribute is touched.
    if (!item) {
        item = configitems::AppendConfigItem(doc);
        item.append_attribute("oid").set_value(Utf8(key).c_str());
    }
    // The attribute is appended only when absent, because appending to an item that has one would
    // leave two of the same name.
    pugi::xml_attribute attribute = item.attribute("value");
    if (!attribute)
        attribute = item.append_attribute("value");
    attribute.set_value(Utf8(value).c_str());
    if (configitems::SaveConfigDocument(doc, path))
        return true;
    LogHelper::GetInstance()->Error(L"SetConfigItemValue", __LINE__, L"could not write {}", path);
    return false;
}

bool SetConfigItemValue(const std::wstring &file, const std::wstring &key, const std::wstring &value)
{
    // The name is checked before it is joined to the module folder, since the path below takes it
    // as it stands.
    if (!plexa::os::IsPlainFileName(Utf8(file))) {
        LogHelper::GetInstance()->Error(L"SetConfigItemValue", __LINE__, L"not a plain file name: {}", file);
        return false;
    }
    const std::wstring *folder = GetModulePath();
    if (!folder)
        return false;
    std::wstring path = *folder;
    // The folders "/a/b" and "/a/b/" both give "/a/b/x.xml" for the file "x.xml". An empty folder
    // gets no slash, which would otherwise turn a relative name into one at the file system's
    // root.
    if (!path.empty() && path.back() != L'/')
        path += L'/';
    return SetConfigItemValueAt(path + file, key, value);
}

} // namespace pluginkit
