// Out-of-line members of the base record, so its type information and
// virtual table live in this library only.
#include <QSV_ResourceRecords/ResourceBase.h>

TVK_RESOURCE::TVK_RESOURCE(std::wstring oid_, int type_, std::wstring name_, uint32_t kvmID_)
    : oid(std::move(oid_)), type(type_), name(std::move(name_)), kvmID(kvmID_)
{}

TVK_RESOURCE::~TVK_RESOURCE() = default;
