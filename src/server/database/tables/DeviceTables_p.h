// The multi-port device tables: multi-devices (RT_MDEVICE, numbered by a
// unique UINTID) and previews, matrices, distributors, mark boxes, codec
// boxes (RT_DVS, with their timed switches) and video recorders (RT_DVR).
// One row per device; the input ports live in INPORT, the matrices' outputs
// in OUTPORT ("NORMAL").
#pragma once

#include "TableCommon_p.h"
#include "Ports_p.h"

namespace resdb {

class CMDeviceResourceTable : public CTVKDeviceResourceTable {
public:
    explicit CMDeviceResourceTable(int type = RT_MDEVICE) : CTVKDeviceResourceTable(type) {}

    // Add never replaces a device; update rewrites the device's own row (or
    // adds it) and keeps its UINTID; modify of a missing device fails.
    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void UpdateResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                        TVKRESULT &result) override;
    void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group) override;
    void DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                        std::wstring &group, TVK_RESOURCE_LIST *deleted) override;
    void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                           const INNER_ONLINE_USER_RESOURCE *user) override;
    // The port summary, left out (res empty) by the KVM filter below.
    void GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                         const INNER_ONLINE_USER_RESOURCE *user) override;

protected:
    // True when a read made for `user` must leave out a device whose common
    // output code is `output`: devices behind the processor's KVM outputs
    // are shown only to KVM clients (and to reads made for no user).
    static bool HiddenByKvmFilter(const INNER_ONLINE_USER_RESOURCE *user, int output);
    enum class Mode { Add, Update, Modify };
    // The record class this table stores (the matrix family's own classes).
    virtual std::shared_ptr<MDEVICE_RESOURCE> NewRecord() const { return std::make_shared<MDEVICE_RESOURCE>(); }
    virtual bool Accepts(const TVK_RESOURCE_PTR &res) const;
    // Row columns and sub-rows of one write, inside the caller's savepoint.
    virtual void WriteRow(Connection &db, const std::wstring &groupId, MDEVICE_RESOURCE &d, Mode mode);
    virtual void WritePorts(Connection &db, const MDEVICE_RESOURCE &d);
    virtual void ReadDetail(Connection &db, SqlStatement &q, MDEVICE_RESOURCE &d);
    void Write(Connection &db, const std::wstring &groupId, TVK_RESOURCE_PTR &res, TVKRESULT &result, Mode mode,
               std::wstring *group);
};

class CMatrixResourceTable : public CMDeviceResourceTable {
public:
    explicit CMatrixResourceTable(int type = RT_MATRIX) : CMDeviceResourceTable(type) {}

protected:
    std::shared_ptr<MDEVICE_RESOURCE> NewRecord() const override;
    bool Accepts(const TVK_RESOURCE_PTR &res) const override;
    void WritePorts(Connection &db, const MDEVICE_RESOURCE &d) override;
    void ReadDetail(Connection &db, SqlStatement &q, MDEVICE_RESOURCE &d) override;
};

class CDvsResourceTable : public CMatrixResourceTable {
public:
    CDvsResourceTable() : CMatrixResourceTable(RT_DVS) {}

protected:
    void WriteRow(Connection &db, const std::wstring &groupId, MDEVICE_RESOURCE &d, Mode mode) override;
    void ReadDetail(Connection &db, SqlStatement &q, MDEVICE_RESOURCE &d) override;
};

// Video recorders (RT_DVR): a row of the family's six columns and the
// recorder's inputs; a recorder has no outputs of its own. Requests name a
// recorder by its header alone (the resource XML has no body for it), so a
// header-only record is stored as a device with the header's fields: an add
// leaves the other columns empty, an update or modify keeps what is stored
// for the fields the record does not carry (columns and inputs alike).
class CDVRResourceTable : public CMDeviceResourceTable {
public:
    CDVRResourceTable() : CMDeviceResourceTable(RT_DVR) {}

    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void UpdateResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                        TVKRESULT &result) override;
    void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group) override;

private:
    // The device record a write stores for `res`: the record itself when it
    // is a device with inputs; else a new one with the fields `res` carries
    // over the stored record (when keepStored) or empty ones. Null for a
    // missing record or one without an id or a name.
    TVK_RESOURCE_PTR AsDevice(Connection &db, const TVK_RESOURCE_PTR &res, bool keepStored);
};

// Network decoders (RT_NDECOLLATOR, numbered like multi-devices): a matrix
// with a layout of outputs (NDECOLLATOR) and their windows (NDECOLLATOR_WINDOW).
class CNDecollatorResourceTable : public CMatrixResourceTable {
public:
    CNDecollatorResourceTable() : CMatrixResourceTable(RT_NDECOLLATOR) {}

    void DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                        std::wstring &group, TVK_RESOURCE_LIST *deleted) override;

protected:
    std::shared_ptr<MDEVICE_RESOURCE> NewRecord() const override;
    bool Accepts(const TVK_RESOURCE_PTR &res) const override;
    void WritePorts(Connection &db, const MDEVICE_RESOURCE &d) override;
    void ReadDetail(Connection &db, SqlStatement &q, MDEVICE_RESOURCE &d) override;
};

} // namespace resdb
