// libFuzzer entry for the resource XML reader: any bytes are parsed as a
// document and, when they parse, read as a typed resource list of the type
// the input names, in both forms, and as wall window-creation records.
// Built only by the clang fuzzing configuration, not by the default build.
#include <QSV_ResourceRecords/Redundancy.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    pugi::xml_document doc;
    if (!ParseResourceDocument(doc, data, size))
        return 0;
    pugi::xml_node root = doc.document_element();
    TYPED_RESOURCE_LIST list;
    xml_read_tresource_list(root, list);
    for (bool detail : {true, false}) {
        TVK_RESOURCE_LIST entries;
        xml_read_resource(root, detail, list.type, &entries);
        pugi::xml_document out;
        xml_write_resource(out.append_child("r"), detail, list.type, &entries);
    }
    WALL_WND_CREATE_LIST records;
    xml_read_wall_wnd_create_list(root.child("record"), records);
    return 0;
}
