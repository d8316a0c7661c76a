// The resource factories every client plug-in builds on: a factory per
// resource type that makes new records and their ids, copies a record into
// an object of its own class (what a dialog edits) and copies the base
// fields of any record; the plug-in's resource manager that owns one factory
// and reads the client's local resource store through it.
//
// Ids are "[prefix.]TYPE.<uuid>" or, when ids are derived from names,
// "[prefix.]TYPE.<MD5 of the trimmed name in the code page, 32 upper-case
// hex digits>" (the master and the wall manager look resources up by these
// ids: every client must make the same one for the same name). Walls get
// "RT_WALL.<rows>x<columns>.<uuid>", signals "RT_SIGNAL.<output kind>.<uuid>",
// display units and sending boxes "RT_CUBE.<y>-<x>.<uuid>" of their index,
// processors their control string. UUIDs are random version-4, lower case,
// with hyphens, without braces.
//
// Clones: each factory accepts records of its own type and groups (type 1,
// turned into an empty record of the factory's class; the wall factory takes
// walls only) and copies the fields its type's dialogs edit; everything else
// keeps the record constructor's value. A record of another type gives null.
//
// Factories keep no state that their operations change: any thread.
// The resource manager's look-ups go to the local store, which may ask the
// master on a miss: call them on a request worker, not the GUI thread.
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>

#include <list>
#include <memory>
#include <set>
#include <string>

namespace pluginkit {

// The id of a name: prefix "." (when not empty), the type's name, "." and
// the MD5 of the name without its leading and trailing white space, or a new
// UUID when nothing is left of the name.
std::wstring MakeResourceIDFromName(int type, const std::wstring &name, const std::wstring &prefix);
// A new UUID as text (empty when none could be made).
std::wstring NewUuidText();
// The localised name of a resource type (the root groups' names).
std::wstring ResourceTypeLocalName(int type);

class CResourceFactory {
public:
    CResourceFactory(int type, std::wstring prefix, bool idsFromNames)
        : m_prefix(std::move(prefix)), m_idsFromNames(idsFromNames), m_type(type)
    {}
    virtual ~CResourceFactory() = default;

    // Sets the record's id from its name (with name-derived ids the name is
    // trimmed first, as the id is made from the trimmed name).
    virtual void InitResourceID(TVK_RESOURCE *resource);
    // A new record of the factory's class holding what the factory copies;
    // null for null and for a type the factory does not take. The base
    // class takes every type and copies id, type, name and kvm id.
    virtual std::shared_ptr<TVK_RESOURCE> CloneResource(const TVK_RESOURCE *resource);
    // A plain TVK_RESOURCE with id, type, name and kvm id (null for null).
    std::shared_ptr<TVK_RESOURCE> CopyBaseResource(const TVK_RESOURCE *resource) const;
    // A new record of the factory's type; its id from idSeed, else the name.
    virtual std::shared_ptr<TVK_RESOURCE> CreateResource(const std::wstring &name, const std::wstring &idSeed);
    int GetResourceType() const { return m_type; }

    std::wstring MakeResourceID(const std::wstring &seed) const;

protected:
    virtual std::shared_ptr<TVK_RESOURCE> NewRecord() const;
    // The record a clone starts from (the class CreateResource makes, for
    // all but the external-device factory).
    virtual std::shared_ptr<TVK_RESOURCE> NewCloneRecord() const { return NewRecord(); }
    // Whether a clone takes a record of this type: the factory's own and groups.
    virtual bool Accepts(int type) const;
    // Copies what the factory copies from src into dst (dst is NewCloneRecord's).
    virtual void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const;
    // "TYPE.<uuid>" of the factory's type, never prefixed.
    std::wstring PlainUuidID() const;

    std::wstring m_prefix;
    bool m_idsFromNames = false;
    int m_type = 0;
};

// One class per resource type; the prefix and the name-derived switch are
// the base's (CreateResourceFactory gives neither).
class CUserFactory : public CResourceFactory { // RT_USER
public:
    explicit CUserFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(2, std::move(prefix), idsFromNames)
    {}

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

class CModeFactory : public CResourceFactory { // RT_MODE
public:
    explicit CModeFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(4, std::move(prefix), idsFromNames)
    {}

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

class CPlanFactory : public CResourceFactory { // RT_PLAN
public:
    explicit CPlanFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(5, std::move(prefix), idsFromNames)
    {}

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

class CMatrixFactory : public CResourceFactory { // RT_MATRIX
public:
    explicit CMatrixFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(0x1001, std::move(prefix), idsFromNames)
    {}

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

class CMDeviceFactory : public CResourceFactory { // RT_MDEVICE
public:
    explicit CMDeviceFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(0x1002, std::move(prefix), idsFromNames)
    {}

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

class CDvsFactory : public CResourceFactory { // RT_DVS
public:
    explicit CDvsFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(0x1003, std::move(prefix), idsFromNames)
    {}

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

class CNDecollatorFactory : public CResourceFactory { // RT_NDECOLLATOR
public:
    explicit CNDecollatorFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(0x1004, std::move(prefix), idsFromNames)
    {}

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

class CPreviewResFactory : public CResourceFactory { // RT_PREVIEW
public:
    explicit CPreviewResFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(0x1008, std::move(prefix), idsFromNames)
    {}

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

class CMarkBoxFactory : public CResourceFactory { // RT_MARK_BOX
public:
    explicit CMarkBoxFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(0x100B, std::move(prefix), idsFromNames)
    {}

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

class CMDeviceLayoutFactory : public CResourceFactory { // RT_MDEVICE_LAYOUT
public:
    explicit CMDeviceLayoutFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(0x100C, std::move(prefix), idsFromNames)
    {}

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

class CNERKFactory : public CResourceFactory { // RT_NERK
public:
    explicit CNERKFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(0x100D, std::move(prefix), idsFromNames)
    {}

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

class CKVMBoxFactory : public CResourceFactory { // RT_KVMBOX
public:
    explicit CKVMBoxFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(0x1010, std::move(prefix), idsFromNames)
    {}

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

class CCentralCtrlFactory : public CResourceFactory { // RT_CREATOR
public:
    explicit CCentralCtrlFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(0x1014, std::move(prefix), idsFromNames)
    {}

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

class CKVMExtDeviceFactory : public CResourceFactory { // RT_KVMBOX_EXTERNALDEVICE
public:
    explicit CKVMExtDeviceFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(0x100F, std::move(prefix), idsFromNames)
    {}

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
    // Made as the base class, cloned into the full one.
    std::shared_ptr<TVK_RESOURCE> NewCloneRecord() const override;
};

class CSignalPoolFactory : public CResourceFactory { // RT_SIGNALPOLL
public:
    explicit CSignalPoolFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(6, std::move(prefix), idsFromNames)
    {}
    // "RT_SIGNALPOLL.<uuid>" whatever the seed, prefix or switch.
    std::shared_ptr<TVK_RESOURCE> CreateResource(const std::wstring &name, const std::wstring &idSeed) override;

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

class CCubeFactory : public CResourceFactory { // RT_CUBE
public:
    explicit CCubeFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(0x1007, std::move(prefix), idsFromNames)
    {}
    void InitResourceID(TVK_RESOURCE *resource) override;

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

class CProcessorFactory : public CResourceFactory { // RT_PROCESSOR
public:
    explicit CProcessorFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(0x1006, std::move(prefix), idsFromNames)
    {}
    // A device record takes its control string; any other record the
    // name-derived id of its trimmed name.
    void InitResourceID(TVK_RESOURCE *resource) override;
    // "RT_PROCESSOR.<uuid>" whatever the seed, prefix or switch.
    std::shared_ptr<TVK_RESOURCE> CreateResource(const std::wstring &name, const std::wstring &idSeed) override;

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
};

// The signal types (output kinds) the signal dialog's "Type" list offers a
// signal, in its order: HDMI, HDMI-4K, VGA, DRGB, DP, IPVIDEO. What other
// windows tell an administrator to give a signal comes from here too.
inline constexpr int kSignalDialogOutputs[] = {7, 128, 5, 6, 8, 3};

class CSignalFactory : public CResourceFactory { // RT_SIGNAL
public:
    explicit CSignalFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(3, std::move(prefix), idsFromNames)
    {}
    void InitResourceID(TVK_RESOURCE *resource) override;
    // A new signal of the output kind, its id "RT_SIGNAL.<kind>.<uuid>".
    std::shared_ptr<TVK_RESOURCE> CreateSignal(int output, const std::wstring &name);

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
    // Also the outside resource servers' records (0x9001).
    bool Accepts(int type) const override;
};

class CWallFactory : public CResourceFactory { // RT_WALL
public:
    explicit CWallFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CResourceFactory(7, std::move(prefix), idsFromNames)
    {}
    void InitResourceID(TVK_RESOURCE *resource) override;

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
    void CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const override;
    // Walls only: a group is never turned into a wall.
    bool Accepts(int type) const override;
};

// Sending boxes are display-unit records of their own type.
class CSendBoxFactory : public CCubeFactory { // RT_SENDBOX
public:
    explicit CSendBoxFactory(std::wstring prefix = L"", bool idsFromNames = false)
        : CCubeFactory(std::move(prefix), idsFromNames)
    {
        m_type = 0x1012;
    }
};

// Temporary window sets are mode records: the factory of RT_TEMP_WINDOWS
// (0x1011) reports and makes type 4.
class CTempWindowsFactory : public CModeFactory {
public:
    using CModeFactory::CModeFactory;
};

// The factory of a type code (the table of the 21 classes); any other code
// gets a plain CResourceFactory of that code. Empty prefix, ids not derived
// from names.
std::unique_ptr<CResourceFactory> CreateResourceFactory(int type);

// How many entries of the range are present and not of `type`.
template <class It> int CountResourcesNotOfType(It first, It last, int type)
{
    int n = 0;
    for (; first != last; ++first)
        if (*first && (*first)->type != type)
            ++n;
    return n;
}

// The per-use reader of one resource type out of the client's local store.
// Without a factory every look-up gives nothing.
class CVPluginResourceMgrBase {
public:
    CVPluginResourceMgrBase() = default;
    explicit CVPluginResourceMgrBase(std::unique_ptr<CResourceFactory> factory) : m_factory(std::move(factory)) {}
    virtual ~CVPluginResourceMgrBase() = default;

    void SetFactory(std::unique_ptr<CResourceFactory> factory) { m_factory = std::move(factory); }
    CResourceFactory *Factory() const { return m_factory.get(); }
    // Ids, or fragments of ids (letter case ignored), left out of group listings.
    std::set<std::wstring> &Names() { return m_names; }

    // The type's root group (type 1, the type's root id, the type's
    // localised name) for an empty id or the root id; else null.
    std::shared_ptr<TVK_RESOURCE> MakeRootGroup(const std::wstring &id) const;
    // The root group or the store's record of the factory's type.
    void FindResource(const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out) const;
    // The root group, or a private clone of the store's detailed record.
    void FindResourceDetail(const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out) const;
    // A second, caller-owned detailed copy; null when none.
    std::shared_ptr<TVK_RESOURCE> CloneResourceDetail(const std::wstring &id) const;
    // The store's resources of the type in the group (detailed: the detailed
    // records), in the store's order, without the excluded ones.
    void EnumResourcesOfGroup(const std::wstring &groupId, std::list<std::shared_ptr<TVK_RESOURCE>> &out,
                              bool detailed) const;
    // The root group made for an empty or the root id (owned by out), else
    // the store's group of that id (empty when none). Returns out.
    std::shared_ptr<TVK_RESOURCE> &FindResourceOrGroup(const std::wstring &id,
                                                       std::shared_ptr<TVK_RESOURCE> &out) const;
    // A caller-owned clone of the store's record through the factory; null
    // without a factory, for an unknown id or a type the factory refuses.
    std::shared_ptr<TVK_RESOURCE> CloneResource(const std::wstring &id) const;

private:
    std::set<std::wstring> m_names;
    std::unique_ptr<CResourceFactory> m_factory;
};

} // namespace pluginkit
