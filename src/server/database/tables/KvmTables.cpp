// The KVM tables (see KvmTables_p.h). A write of a box or device updates its
// own row or adds it (never a REPLACE that could delete a row of the same
// name); an external device keeps the UINTID it was numbered with.
#include "KvmTables_p.h"

namespace resdb {

using namespace tables;

namespace {

// Numbers read through their text: a column may hold an integer or text.
int64_t Number(SqlStatement &q, int col)
{
    if (q.fieldIsNull(col))
        return 0;
    const std::wstring t = q.getStringField(col);
    return std::wcstoll(t.c_str(), nullptr, 10);
}

} // namespace

// ---------------------------------------------------------------------------
// KVM boxes
// ---------------------------------------------------------------------------

void CKVMBoxDeviceTable::GetDetailResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                           const INNER_ONLINE_USER_RESOURCE *)
{
    auto b = std::make_shared<KVMBOX_DEVICE>();
    b->type = RT_KVMBOX;
    ReadOidAndName(q, *b);
    b->kvmID = uint32_t(Number(q, 2));
    b->model = q.getStringField(3);
    ReadVDataKvmInterfaces(q.getStringField(4), b->interfaces);
    ReadVDataStringMap(q.getStringField(6), b->extradata);
    res = b;
}

void CKVMBoxDeviceTable::UpdateResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                        TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto b = std::dynamic_pointer_cast<KVMBOX_DEVICE>(res);
    if (!b)
        return;
    result = AtomicWrite(db, [&] {
        auto st = db.prepare(
            "INSERT INTO RT_KVMBOX (OID, NAME, KVMID, MODEL, INTERFACEDATA, GROUPID, EXTRADATA) VALUES ( ?, ?, ?, ?, "
            "?, "
            "?, ?) ON CONFLICT(OID) DO UPDATE SET NAME = excluded.NAME, KVMID = excluded.KVMID, MODEL = "
            "excluded.MODEL, "
            "INTERFACEDATA = excluded.INTERFACEDATA, GROUPID = excluded.GROUPID, EXTRADATA = excluded.EXTRADATA;");
        st.bind(1, b->oid);
        st.bind(2, b->name);
        st.bind(3, int64_t(b->kvmID));
        st.bind(4, b->model);
        st.bind(5, WriteVDataKvmInterfaces(b->interfaces));
        st.bind(6, groupId);
        st.bind(7, WriteVDataStringMap(b->extradata));
        st.execDML();
    });
}

void CKVMBoxDeviceTable::AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId,
                                     TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    UpdateResource(db, userId, groupId, res, result);
}

void CKVMBoxDeviceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group)
{
    result = kResultWrongRecord;
    auto b = std::dynamic_pointer_cast<KVMBOX_DEVICE>(res);
    if (!b)
        return;
    result = AtomicWrite(db, [&] {
        GetGroupId(db, b->oid, group);
        auto st = db.prepare("UPDATE RT_KVMBOX SET NAME = ?, KVMID = ?, MODEL = ?, INTERFACEDATA = ?, EXTRADATA = ? "
                             "WHERE OID = ?;");
        st.bind(1, b->name);
        st.bind(2, int64_t(b->kvmID));
        st.bind(3, b->model);
        st.bind(4, WriteVDataKvmInterfaces(b->interfaces));
        st.bind(5, WriteVDataStringMap(b->extradata));
        st.bind(6, b->oid);
        if (st.execDML() == 0)
            throw MissingRow();
    });
}

// ---------------------------------------------------------------------------
// External devices
// ---------------------------------------------------------------------------

void CKVMBoxExternalDeviceTable::GetDetailResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                                   const INNER_ONLINE_USER_RESOURCE *)
{
    auto d = std::make_shared<KVMBOX_EXTERNAL_DEVICE>();
    d->type = RT_KVMBOX_EXTERNALDEVICE;
    ReadOidAndName(q, *d);
    d->deviceid = int32_t(Number(q, 2));
    d->outport = uint8_t(Number(q, 3) & 0xFF);
    ReadVDataStringMap(q.getStringField(4), d->extra);
    d->groupid = q.getStringField(5);
    d->devType = int32_t(Number(q, 6));
    d->devDesc = q.getStringField(7);
    d->ptzSignalId = int32_t(Number(q, 8));
    ReadVDataFuncList(q.getStringField(9), d->funcInfo);
    if (!q.fieldIsNull(10))
        d->devIdBind = int32_t(Number(q, 10));
    if (!q.fieldIsNull(11))
        d->interfaceBind = int32_t(Number(q, 11));
    d->interfaceIndexBind = uint8_t(Number(q, 12) & 0xFF);
    d->kvmResIdBind = q.getStringField(13);
    d->manufacture = q.getStringField(14);
    d->serial = q.getStringField(15);
    d->kvmID = uint32_t(IntByName(q, "UINTID", 0));
    res = d;
}

void CKVMBoxExternalDeviceTable::UpdateResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                                TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto d = std::dynamic_pointer_cast<KVMBOX_EXTERNAL_DEVICE>(res);
    if (!d)
        return;
    result = AtomicWrite(db, [&] {
        // A new device without an id is numbered; the row keeps its number on
        // every later update (the conflict branch does not touch UINTID).
        int64_t uintId = 0;
        bool numbered = false;
        if (d->deviceid == 0) {
            uintId = NextUintId(db);
            d->deviceid = int32_t(uintId);
            numbered = true;
        }
        auto st = db.prepare(
            "INSERT INTO RT_KVMBOX_EXTERNALDEVICE (OID, NAME, DEVICEID, DEVICEPORT, EXTRADATA, GROUPID, DEVICETYPE, "
            "DEVICEDESC, PTZSIGNALID, FUNCDATA, DEVIDBIND, INTERFACETYPEBIND, INTERFACEINDEXBIND, KVMRESIDBIND, "
            "MANUFACTURE, SERIAL, UINTID) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(OID) "
            "DO UPDATE SET NAME = excluded.NAME, DEVICEID = excluded.DEVICEID, DEVICEPORT = excluded.DEVICEPORT, "
            "EXTRADATA = excluded.EXTRADATA, GROUPID = excluded.GROUPID, DEVICETYPE = excluded.DEVICETYPE, DEVICEDESC "
            "= "
            "excluded.DEVICEDESC, PTZSIGNALID = excluded.PTZSIGNALID, FUNCDATA = excluded.FUNCDATA, DEVIDBIND = "
            "excluded.DEVIDBIND, INTERFACETYPEBIND = excluded.INTERFACETYPEBIND, INTERFACEINDEXBIND = "
            "excluded.INTERFACEINDEXBIND, KVMRESIDBIND = excluded.KVMRESIDBIND, MANUFACTURE = excluded.MANUFACTURE, "
            "SERIAL = excluded.SERIAL, UINTID = COALESCE(RT_KVMBOX_EXTERNALDEVICE.UINTID, excluded.UINTID);");
        st.bind(1, d->oid);
        st.bind(2, d->name);
        st.bind(3, d->deviceid);
        st.bind(4, int(d->outport));
        st.bind(5, WriteVDataStringMap(d->extra));
        st.bind(6, groupId);
        st.bind(7, d->devType);
        st.bind(8, d->devDesc);
        st.bind(9, d->ptzSignalId);
        st.bind(10, WriteVDataFuncList(d->funcInfo));
        st.bind(11, d->devIdBind);
        st.bind(12, d->interfaceBind);
        st.bind(13, int(d->interfaceIndexBind));
        st.bind(14, d->kvmResIdBind);
        st.bind(15, d->manufacture);
        st.bind(16, d->serial);
        if (numbered)
            st.bind(17, uintId);
        else
            st.bindNull(17);
        st.execDML();
    });
}

void CKVMBoxExternalDeviceTable::AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId,
                                             TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    UpdateResource(db, userId, groupId, res, result);
}

void CKVMBoxExternalDeviceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                                                std::wstring &group)
{
    result = kResultWrongRecord;
    auto d = std::dynamic_pointer_cast<KVMBOX_EXTERNAL_DEVICE>(res);
    if (!d)
        return;
    result = AtomicWrite(db, [&] {
        GetGroupId(db, d->oid, group);
        auto st = db.prepare(
            "UPDATE RT_KVMBOX_EXTERNALDEVICE SET NAME = ?, DEVICEID = ?, DEVICEPORT = ?, EXTRADATA = ?, DEVICETYPE = "
            "?, "
            "DEVICEDESC = ?, PTZSIGNALID = ?, FUNCDATA = ?, DEVIDBIND = ?, INTERFACETYPEBIND = ?, INTERFACEINDEXBIND = "
            "?, KVMRESIDBIND = ?, MANUFACTURE = ?, SERIAL = ? WHERE OID = ?;");
        st.bind(1, d->name);
        st.bind(2, d->deviceid);
        st.bind(3, int(d->outport));
        st.bind(4, WriteVDataStringMap(d->extra));
        st.bind(5, d->devType);
        st.bind(6, d->devDesc);
        st.bind(7, d->ptzSignalId);
        st.bind(8, WriteVDataFuncList(d->funcInfo));
        st.bind(9, d->devIdBind);
        st.bind(10, d->interfaceBind);
        st.bind(11, int(d->interfaceIndexBind));
        st.bind(12, d->kvmResIdBind);
        st.bind(13, d->manufacture);
        st.bind(14, d->serial);
        st.bind(15, d->oid);
        if (st.execDML() == 0)
            throw MissingRow();
    });
}

} // namespace resdb
