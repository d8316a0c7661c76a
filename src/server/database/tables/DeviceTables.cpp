// The multi-port device tables (see DeviceTables_p.h). Every write of a row
// and its ports runs in one savepoint.
#include "DeviceTables_p.h"

#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_ResourceRecords/OnlineUser.h>

namespace resdb {

using namespace tables;

// ---------------------------------------------------------------------------
// Multi-devices and previews
// ---------------------------------------------------------------------------

bool CMDeviceResourceTable::Accepts(const TVK_RESOURCE_PTR &res) const
{
    return std::dynamic_pointer_cast<MDEVICE_RESOURCE>(res) != nullptr;
}

void CMDeviceResourceTable::ReadDetail(Connection &db, SqlStatement &q, MDEVICE_RESOURCE &d)
{
    ReadDeviceWithInports(db, q, d);
    d.kvmID = uint32_t(IntByName(q, "UINTID", 0));
}

bool CMDeviceResourceTable::HiddenByKvmFilter(const INNER_ONLINE_USER_RESOURCE *user, int output)
{
    return user != nullptr && !user->kvmServer && IsProcKvm(output, nullptr);
}

void CMDeviceResourceTable::GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                              const INNER_ONLINE_USER_RESOURCE *user)
{
    auto d = NewRecord();
    d->type = typeCode();
    ReadDetail(db, q, *d);
    // Only the multi-device's own detail read filters; the matrix family and
    // the previews hand their detail to every reader.
    if (typeCode() == RT_MDEVICE && HiddenByKvmFilter(user, d->output)) {
        res.reset();
        return;
    }
    res = d;
}

void CMDeviceResourceTable::GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                            const INNER_ONLINE_USER_RESOURCE *user)
{
    CTVKDeviceResourceTable::GetBaseResource(db, q, res, user);
    auto device = std::dynamic_pointer_cast<TVK_DEVICE_RESOURCE>(res);
    if (device && HiddenByKvmFilter(user, device->output))
        res.reset();
}

void CMDeviceResourceTable::WriteRow(Connection &db, const std::wstring &groupId, MDEVICE_RESOURCE &d, Mode mode)
{
    const std::string t = tableNameUtf8();
    const bool numbered = typeCode() == RT_MDEVICE || typeCode() == RT_NDECOLLATOR;
    if (mode == Mode::Modify) {
        auto st = db.prepare("UPDATE " + t + " SET NAME = ?, MODEL = ?, CTRLSTRING = ?, EXTRA = ? WHERE OID = ?;");
        st.bind(1, d.name);
        st.bind(2, d.model);
        st.bind(3, StoredSecretText(d.ctrlstring));
        st.bind(4, WriteVDataStringMap(d.extra));
        st.bind(5, d.oid);
        if (st.execDML() == 0)
            throw MissingRow();
        return;
    }
    if (numbered) {
        // An update keeps the number the row has; a new row takes the
        // record's number or the next free one.
        auto q = db.prepare("SELECT UINTID FROM " + t + " WHERE OID = ?;");
        q.bind(1, d.oid);
        if (mode == Mode::Update && q.step() && !q.fieldIsNull(0))
            d.kvmID = uint32_t(q.getInt64Field(0, 0));
        else
            d.kvmID = TakeUintId(*this, db, d.kvmID);
    }
    std::string sql = "INSERT INTO " + t + " (OID, NAME, MODEL, CTRLSTRING, EXTRA, GROUPID" +
                      (numbered ? ", UINTID) VALUES ( ?, ?, ?, ?, ?, ?, ?)" : ") VALUES ( ?, ?, ?, ?, ?, ?)");
    if (mode == Mode::Update)
        sql += " ON CONFLICT(OID) DO UPDATE SET NAME = excluded.NAME, MODEL = excluded.MODEL, CTRLSTRING = "
               "excluded.CTRLSTRING, EXTRA = excluded.EXTRA, GROUPID = excluded.GROUPID";
    auto st = db.prepare(sql + ";");
    st.bind(1, d.oid);
    st.bind(2, d.name);
    st.bind(3, d.model);
    st.bind(4, StoredSecretText(d.ctrlstring));
    st.bind(5, WriteVDataStringMap(d.extra));
    st.bind(6, groupId);
    if (numbered)
        st.bind(7, int64_t(d.kvmID));
    st.execDML();
}

void CMDeviceResourceTable::WritePorts(Connection &db, const MDEVICE_RESOURCE &d) { SaveInports(db, d.oid, d.inport); }

void CMDeviceResourceTable::Write(Connection &db, const std::wstring &groupId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                                  Mode mode, std::wstring *group)
{
    result = kResultWrongRecord;
    if (!Accepts(res))
        return;
    auto d = std::static_pointer_cast<MDEVICE_RESOURCE>(res);
    result = AtomicWrite(db, [&] {
        WriteRow(db, groupId, *d, mode);
        if (group)
            GetGroupId(db, d->oid, *group);
        WritePorts(db, *d);
    });
}

void CMDeviceResourceTable::AddResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                        TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    Write(db, groupId, res, result, Mode::Add, nullptr);
}

void CMDeviceResourceTable::UpdateResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                           TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    Write(db, groupId, res, result, Mode::Update, nullptr);
}

void CMDeviceResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                                           std::wstring &group)
{
    Write(db, {}, res, result, Mode::Modify, &group);
}

void CMDeviceResourceTable::DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res,
                                           TVKRESULT &result, std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    if (!res || res->oid.empty())
        return;
    result = AtomicWrite(db, [&] {
        TVKRESULT r = kResultFailed;
        CTVKResourceTable::DeleteResource(db, userId, res, r, group, deleted);
        if (!Succeeded(r))
            throw std::runtime_error("device delete failed");
        DeleteOutports(db, res->oid);
        DeleteInports(db, res->oid);
    });
}

// ---------------------------------------------------------------------------
// Matrices, distributors, mark boxes
// ---------------------------------------------------------------------------

std::shared_ptr<MDEVICE_RESOURCE> CMatrixResourceTable::NewRecord() const
{
    switch (typeCode()) {
    case RT_DISTRIBUTOR: return std::make_shared<DISTRIBUTOR_RESOURCE>();
    case RT_MARK_BOX: return std::make_shared<MARK_BOX_RESOURCE>();
    case RT_DVS: return std::make_shared<DVS_RESOURCE>();
    default: return std::make_shared<MATRIX_RESOURCE>();
    }
}

bool CMatrixResourceTable::Accepts(const TVK_RESOURCE_PTR &res) const
{
    switch (typeCode()) {
    case RT_DVS: return std::dynamic_pointer_cast<DVS_RESOURCE>(res) != nullptr;
    default: return std::dynamic_pointer_cast<MATRIX_RESOURCE>(res) != nullptr;
    }
}

void CMatrixResourceTable::WritePorts(Connection &db, const MDEVICE_RESOURCE &d)
{
    CMDeviceResourceTable::WritePorts(db, d);
    DeleteOutports(db, d.oid);
    SaveOutports(db, d.oid, static_cast<const MATRIX_RESOURCE &>(d).outport, L"NORMAL");
}

void CMatrixResourceTable::ReadDetail(Connection &db, SqlStatement &q, MDEVICE_RESOURCE &d)
{
    ReadDeviceWithInports(db, q, d);
    auto &m = static_cast<MATRIX_RESOURCE &>(d);
    QueryOutports(db, m.oid, m.outport, L"NORMAL");
    m.outportcount = uint32_t(m.outport.size());
}

// ---------------------------------------------------------------------------
// Codec boxes
// ---------------------------------------------------------------------------

void CDvsResourceTable::WriteRow(Connection &db, const std::wstring &groupId, MDEVICE_RESOURCE &d, Mode mode)
{
    auto &v = static_cast<DVS_RESOURCE &>(d);
    // Every write stores both timed switches: an update keeps them as sent.
    if (mode == Mode::Modify) {
        auto st = db.prepare("UPDATE RT_DVS SET NAME = ?, MODEL = ?, CTRLSTRING = ?, EXTRA = ?, TIME_SET_ON = ?, "
                             "TIME_SET_OFF = ? WHERE OID = ?;");
        st.bind(1, v.name);
        st.bind(2, v.model);
        st.bind(3, StoredSecretText(v.ctrlstring));
        st.bind(4, WriteVDataStringMap(v.extra));
        st.bind(5, WriteVDataTimedPower(v.timedOn));
        st.bind(6, WriteVDataTimedPower(v.timeOff));
        st.bind(7, v.oid);
        if (st.execDML() == 0)
            throw MissingRow();
        return;
    }
    std::string sql = "INSERT INTO RT_DVS (OID, NAME, MODEL, CTRLSTRING, EXTRA, GROUPID, TIME_SET_ON, TIME_SET_OFF) "
                      "VALUES ( ?, ?, ?, ?, ?, ?, ?, ?)";
    if (mode == Mode::Update)
        sql += " ON CONFLICT(OID) DO UPDATE SET NAME = excluded.NAME, MODEL = excluded.MODEL, CTRLSTRING = "
               "excluded.CTRLSTRING, EXTRA = excluded.EXTRA, GROUPID = excluded.GROUPID, TIME_SET_ON = "
               "excluded.TIME_SET_ON, TIME_SET_OFF = excluded.TIME_SET_OFF";
    auto st = db.prepare(sql + ";");
    st.bind(1, v.oid);
    st.bind(2, v.name);
    st.bind(3, v.model);
    st.bind(4, StoredSecretText(v.ctrlstring));
    st.bind(5, WriteVDataStringMap(v.extra));
    st.bind(6, groupId);
    st.bind(7, WriteVDataTimedPower(v.timedOn));
    st.bind(8, WriteVDataTimedPower(v.timeOff));
    st.execDML();
}

void CDvsResourceTable::ReadDetail(Connection &db, SqlStatement &q, MDEVICE_RESOURCE &d)
{
    CMatrixResourceTable::ReadDetail(db, q, d);
    auto &v = static_cast<DVS_RESOURCE &>(d);
    std::wstring text;
    if (TextByName(q, "TIME_SET_ON", text))
        ReadVDataTimedPower(text, v.timedOn);
    if (TextByName(q, "TIME_SET_OFF", text))
        ReadVDataTimedPower(text, v.timeOff);
}

// ---------------------------------------------------------------------------
// Video recorders
// ---------------------------------------------------------------------------

TVK_RESOURCE_PTR CDVRResourceTable::AsDevice(Connection &db, const TVK_RESOURCE_PTR &res, bool keepStored)
{
    // A recorder without an id or a name could never be found again (and an
    // empty id would take the place of every other id-less write).
    if (!res || res->oid.empty() || res->name.empty())
        return nullptr;
    if (std::dynamic_pointer_cast<MDEVICE_RESOURCE>(res))
        return res;
    auto d = std::make_shared<MDEVICE_RESOURCE>();
    if (keepStored) {
        TVK_RESOURCE_LIST one{res}, stored;
        QueryResource(db, true, one, stored, false);
        if (!stored.empty())
            if (auto old = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(stored.front()))
                *d = *old;
    }
    static_cast<TVK_RESOURCE &>(*d) = *res;
    if (auto base = std::dynamic_pointer_cast<BASE_DEVICE_RESOURCE>(res))
        static_cast<BASE_DEVICE_RESOURCE &>(*d) = *base;
    if (auto device = std::dynamic_pointer_cast<TVK_DEVICE_RESOURCE>(res))
        static_cast<TVK_DEVICE_RESOURCE &>(*d) = *device;
    d->type = RT_DVR;
    return d;
}

void CDVRResourceTable::AddResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                    TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    TVK_RESOURCE_PTR d = AsDevice(db, res, false);
    Write(db, groupId, d, result, Mode::Add, nullptr);
}

void CDVRResourceTable::UpdateResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                       TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    TVK_RESOURCE_PTR d = AsDevice(db, res, true);
    Write(db, groupId, d, result, Mode::Update, nullptr);
}

void CDVRResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group)
{
    TVK_RESOURCE_PTR d = AsDevice(db, res, true);
    Write(db, {}, d, result, Mode::Modify, &group);
}

// ---------------------------------------------------------------------------
// Network decoders
// ---------------------------------------------------------------------------

std::shared_ptr<MDEVICE_RESOURCE> CNDecollatorResourceTable::NewRecord() const
{
    return std::make_shared<NDECOLLATOR_RESOURCE>();
}

bool CNDecollatorResourceTable::Accepts(const TVK_RESOURCE_PTR &res) const
{
    return std::dynamic_pointer_cast<NDECOLLATOR_RESOURCE>(res) != nullptr;
}

void CNDecollatorResourceTable::ReadDetail(Connection &db, SqlStatement &q, MDEVICE_RESOURCE &d)
{
    CMatrixResourceTable::ReadDetail(db, q, d);
    d.kvmID = uint32_t(IntByName(q, "UINTID", 0));
    auto &n = static_cast<NDECOLLATOR_RESOURCE &>(d);
    try {
        auto outs = db.prepare("SELECT * FROM NDECOLLATOR WHERE OID = ? ORDER BY OUTPORT ASC;");
        outs.bind(1, n.oid);
        while (outs.step()) {
            DECODER_OUTPUT o;
            const int row = IntOr(outs, 1, -1), column = IntOr(outs, 2, -1), outport = IntOr(outs, 3, -1);
            if (row == -1 || column == -1 || outport == -1)
                continue;
            o.row = uint32_t(row);
            o.column = uint32_t(column);
            o.outport = uint32_t(outport);
            try {
                auto wins =
                    db.prepare("SELECT * FROM NDECOLLATOR_WINDOW WHERE OID = ? AND OUTPORT = ? ORDER BY INPORT ASC;");
                wins.bind(1, n.oid);
                wins.bind(2, outport);
                while (wins.step()) {
                    const int in = IntOr(wins, 2, -1), l = IntOr(wins, 3, -1), t = IntOr(wins, 4, -1),
                              w = IntOr(wins, 5, -1), h = IntOr(wins, 6, -1);
                    if (in == -1 || l == -1 || t == -1 || w == -1 || h == -1)
                        continue;
                    DECODER_WINDOW win;
                    win.inport = uint32_t(in);
                    win.wndrect = {l, t, uint32_t(w), uint32_t(h)};
                    o.window.push_back(win);
                }
            } catch (const std::exception &e) {
                DebugOutput(e.what());
            }
            n.decollator.push_back(std::move(o));
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
}

void CNDecollatorResourceTable::WritePorts(Connection &db, const MDEVICE_RESOURCE &d)
{
    CMatrixResourceTable::WritePorts(db, d);
    const auto &n = static_cast<const NDECOLLATOR_RESOURCE &>(d);
    DeleteWhere(db, "DELETE FROM NDECOLLATOR WHERE OID = ?;", n.oid);
    DeleteWhere(db, "DELETE FROM NDECOLLATOR_WINDOW WHERE OID = ?;", n.oid);
    auto out = db.prepare("INSERT INTO NDECOLLATOR (OID, [ROW], [COLUMN], OUTPORT) VALUES ( ?, ?, ?, ? );");
    auto win = db.prepare("INSERT INTO NDECOLLATOR_WINDOW (OID, OUTPORT, INPORT, [LEFT], TOP, WIDTH, HEIGHT) VALUES "
                          "( ?, ?, ?, ?, ?, ?, ? );");
    for (const auto &o : n.decollator) {
        out.reset();
        out.bind(1, n.oid);
        out.bind(2, AsInt(o.row));
        out.bind(3, AsInt(o.column));
        out.bind(4, AsInt(o.outport));
        out.execDML();
        for (const auto &w : o.window) {
            win.reset();
            win.bind(1, n.oid);
            win.bind(2, AsInt(o.outport));
            win.bind(3, AsInt(w.inport));
            win.bind(4, w.wndrect.left);
            win.bind(5, w.wndrect.top);
            win.bind(6, AsInt(w.wndrect.width));
            win.bind(7, AsInt(w.wndrect.height));
            win.execDML();
        }
    }
}

void CNDecollatorResourceTable::DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res,
                                               TVKRESULT &result, std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    if (!res || res->oid.empty())
        return;
    result = AtomicWrite(db, [&] {
        DeleteWhere(db, "DELETE FROM NDECOLLATOR WHERE OID = ?;", res->oid);
        DeleteWhere(db, "DELETE FROM NDECOLLATOR_WINDOW WHERE OID = ?;", res->oid);
        TVKRESULT r = kResultFailed;
        CMatrixResourceTable::DeleteResource(db, userId, res, r, group, deleted);
        if (!Succeeded(r))
            throw std::runtime_error("decoder delete failed");
    });
}

} // namespace resdb
