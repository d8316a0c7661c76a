// Readers of the KVM-seat window records.
#include <QSV_ServiceCodecs/KvmSeatRecords.h>

#include <QSV_ServiceCodecs/WindowRequests.h>

namespace svc {

namespace {

void ReadOid(Node &item, uint32_t &oid) { ReadAttrNum(item, L"oid", oid); }
void ReadWall(Node &item, std::wstring &wallId)
{
    if (item.has_attr(L"wallId"))
        wallId = AttrText(item, L"wallId");
}

// oid, reserved1, wallId, reserved2 (the order of most codes).
void ReadHead(Node &item, KVMSEAT_HEAD &h)
{
    ReadOid(item, h.oid);
    ReadAttrNum(item, L"reserved1", h.reserved1);
    ReadWall(item, h.wallId);
    ReadAttrNum(item, L"reserved2", h.reserved2);
}

void ReadArea(Node &item, KVMSEAT_AREA &a)
{
    ReadAttrNum(item, L"oid", a.oid);
    ReadAttrNum(item, L"reserved1", a.reserved1);
    ReadChildNum(item, L"mouseRate", a.mouseRate);
    xml_read_rect(item, a.rect);
}

} // namespace

void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C001> &list)
{
    ReadItemList(record, list, [](Node &item, KVMSEAT_C001 &e) {
        ReadOid(item, e.oid);
        ReadWall(item, e.wallId);
        ReadItemList(item, e.areas, ReadArea);
    });
}

void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C002> &list)
{
    ReadItemList(record, list, [](Node &item, KVMSEAT_C002 &e) {
        ReadAttrNum(item, L"rows", e.rows);
        ReadAttrNum(item, L"cols", e.cols);
        ReadAttrNum(item, L"width", e.width);
        ReadAttrNum(item, L"height", e.height);
        ReadOid(item, e.oid);
        ReadWall(item, e.wallId);
        ReadItemList(item, e.areas, ReadArea);
    });
}

void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C003> &list)
{
    ReadItemList(record, list, [](Node &item, KVMSEAT_C003 &e) {
        ReadHead(item, e);
        ReadItemList(item, e.ids, [](Node &i, KVMSEAT_ID &id) {
            ReadAttrNum(i, L"oid", id.oid);
            ReadAttrNum(i, L"reserved1", id.reserved1);
        });
    });
}

void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C004> &list)
{
    ReadItemList(record, list, [](Node &item, KVMSEAT_C004 &e) {
        ReadOid(item, e.oid);
        ReadWall(item, e.wallId);
        ReadAttrNum(item, L"mouseControl", e.mouseControl);
        ReadAttrNum(item, L"reserved1", e.reserved1);
        ReadAttrNum(item, L"reserved2", e.reserved2);
        ReadAttrNum(item, L"reserved3", e.reserved3);
        ReadItemList(item, e.relations, [](Node &i, KVMSEAT_RELATION &r) {
            ReadAttrNum(i, L"relation", r.relation);
            ReadAttrNum(i, L"reserved1", r.reserved1);
        });
    });
}

void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C005> &list)
{
    ReadItemList(record, list, [](Node &item, KVMSEAT_C005 &e) {
        ReadOid(item, e.oid);
        ReadAttrNum(item, L"reserved1", e.reserved1);
        ReadItemList(item, e.areas, [](Node &i, KVMSEAT_WALL_AREA &a) {
            ReadWall(i, a.wallId);
            ReadAttrNum(i, L"reserved1", a.reserved1);
            xml_read_rect(i, a.rect);
        });
    });
}

void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C007> &list)
{
    ReadItemList(record, list, [](Node &item, KVMSEAT_C007 &e) {
        ReadHead(item, e);
        ReadItemList(item, e.windows, [](Node &i, KVMSEAT_WINDOW &w) {
            ReadAttrNum(i, L"oid", w.oid);
            ReadAttrNum(i, L"reserved1", w.reserved1);
            ReadAttrNum(i, L"reserved2", w.reserved2);
            ReadChildNum(i, L"handle", w.handle);
            ReadChildNum(i, L"mouseRate", w.mouseRate);
            xml_read_rect(i, w.rect);
        });
    });
}

void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C008> &list)
{
    ReadItemList(record, list, [](Node &item, KVMSEAT_C008 &e) {
        ReadOid(item, e.oid);
        ReadAttrNum(item, L"reserved1", e.reserved1);
        ReadWall(item, e.wallId);
        ReadAttrNum(item, L"reserved2", e.reserved2);
        ReadAttrNum(item, L"areatype", e.areatype);
        ReadItemList(item, e.handles, [](Node &i, KVMSEAT_HANDLE &h) {
            ReadChildNum(i, L"handle", h.handle);
            ReadAttrNum(i, L"reserved1", h.reserved1);
            ReadAttrNum(i, L"reserved2", h.reserved2);
        });
    });
}

void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C009> &list)
{
    ReadItemList(record, list, [](Node &item, KVMSEAT_C009 &e) {
        ReadHead(item, e);
        ReadChildNum(item, L"handle", e.handle);
        ReadChildNum(item, L"top", e.top);
    });
}

void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C00A> &list)
{
    ReadItemList(record, list, [](Node &item, KVMSEAT_C00A &e) {
        ReadHead(item, e);
        ReadChildNum(item, L"active", e.active);
    });
}

void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C00B> &list)
{
    ReadItemList(record, list, [](Node &item, KVMSEAT_C00B &e) {
        ReadHead(item, e);
        ReadItemList(item, e.pairs, [](Node &i, KVMSEAT_WINDOW_PAIR &p) {
            ReadChildNum(i, L"handle", p.handle);
            ReadChildNum(i, L"handle2", p.handle2);
            ReadAttrNum(i, L"reserved1", p.reserved1);
            xml_read_rect(i, p.rect);
        });
    });
}

} // namespace svc
