// The resource factories (see ResourceFactory.h): ids, new records and the
// per-type clones. Each clone copies what its type's dialogs edit, part by
// part as the source record's class has them; a part the source lacks keeps
// the constructor's values.
#include <QCL_PluginKit/ResourceFactory.h>

#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/MD5Maker.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/Uuid.h>

#include <cwctype>

namespace pluginkit {

namespace {

std::wstring TypeName(int type)
{
    const wchar_t *n = ResourceType2Str(type);
    return n ? n : L"";
}

// Puts the dots in place: prefix "A" with type text "T" gives "A.T.", and an empty prefix gives
// "T." without a leading dot.
std::wstring Prefixed(const std::wstring &prefix, int type)
{
    return (prefix.empty() ? std::wstring() : prefix + L".") + TypeName(type) + L".";
}

// Text made only of white space comes back empty, because first then reaches last and the length
// is 0.
std::wstring Trimmed(const std::wstring &text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && std::iswspace(text[first]))
        ++first;
    while (last > first && std::iswspace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// ---- What a clone copies ------------------------------------------------------------------

// The base fields a factory's clone takes from its source.
enum BaseField : unsigned {
    // One bit per field, so sets combine with |: kHeader is 7 and kAllBase is 63.
    kOid = 1,
    kType = 2,
    kName = 4,
    kKvm = 8,
    kSection = 16,
    kOrder = 32,
    kHeader = kOid | kType | kName,
    kAllBase = kOid | kType | kName | kKvm | kSection | kOrder,
};

// A field whose bit is not set keeps the value dst already has.
void CopyBase(TVK_RESOURCE &dst, const TVK_RESOURCE &src, unsigned fields)
{
    if (fields & kOid)
        dst.oid = src.oid;
    if (fields & kType)
        dst.type = src.type;
    if (fields & kName)
        dst.name = src.name;
    if (fields & kKvm)
        dst.kvmID = src.kvmID;
    if (fields & kSection)
        dst.Section = src.Section;
    if (fields & kOrder)
        dst.order = src.order;
}

// These bits reuse the numbers of BaseField (kModel and kOid are both 1), so a mask must go to the
// copy function it was made for.
enum DeviceField : unsigned { kModel = 1, kDispModel = 2, kCtrl = 4, kState = 8 };

// Copies only when both records are devices. Any other pair is left alone without an error, which
// lets callers pass a source of any class.
void CopyDevice(TVK_RESOURCE &dst, const TVK_RESOURCE &src, unsigned fields)
{
    auto *d = dynamic_cast<BASE_DEVICE_RESOURCE *>(&dst);
    const auto *s = dynamic_cast<const BASE_DEVICE_RESOURCE *>(&src);
    if (!d || !s)
        return;
    if (fields & kModel)
        d->model = s->model;
    if (fields & kDispModel)
        d->dispModel = s->dispModel;
    if (fields & kCtrl)
        d->ctrlstring = s->ctrlstring;
    if (fields & kState)
        d->state = s->state;
}

// Output kind, port counts and extra values of a channel device.
void CopyChannelPart(TVK_RESOURCE &dst, const TVK_RESOURCE &src)
{
    auto *d = dynamic_cast<TVK_DEVICE_RESOURCE *>(&dst);
    const auto *s = dynamic_cast<const TVK_DEVICE_RESOURCE *>(&src);
    if (!d || !s)
        return;
    d->output = s->output;
    d->inportcount = s->inportcount;
    d->outportcount = s->outportcount;
    d->extra = s->extra;
}

// The input and output port lists of a matrix-class source.
void CopyMatrixPorts(TVK_RESOURCE &dst, const TVK_RESOURCE &src)
{
    auto *d = dynamic_cast<MATRIX_RESOURCE *>(&dst);
    const auto *s = dynamic_cast<const MATRIX_RESOURCE *>(&src);
    if (!d || !s)
        return;
    d->inport = s->inport;
    d->outport = s->outport;
}

// Each of the three steps checks the classes itself, so a source that is a device but not a matrix
// still hands over its model and control string. The display model and the state are not taken.
void CopyMatrixDevice(TVK_RESOURCE &dst, const TVK_RESOURCE &src)
{
    CopyDevice(dst, src, kModel | kCtrl);
    CopyChannelPart(dst, src);
    CopyMatrixPorts(dst, src);
}

// Like CopyMatrixDevice, but with only the input port list, read from an MDEVICE_RESOURCE rather
// than a MATRIX_RESOURCE.
void CopyMDevice(TVK_RESOURCE &dst, const TVK_RESOURCE &src)
{
    CopyDevice(dst, src, kModel | kCtrl);
    CopyChannelPart(dst, src);
    auto *d = dynamic_cast<MDEVICE_RESOURCE *>(&dst);
    const auto *s = dynamic_cast<const MDEVICE_RESOURCE *>(&src);
    if (d && s)
        d->inport = s->inport;
}

// Creates a T and returns it as a base pointer; the shared pointer remembers how to destroy the T,
// so the whole record is released correctly.
template <class T, class... A> std::shared_ptr<TVK_RESOURCE> Make(A &&...args)
{
    return std::make_shared<T>(std::forward<A>(args)...);
}

} // namespace

// ---- Ids -------------------------------------------------------------------------------------

std::wstring NewUuidText() { return plexa::os::GuidToWString(plexa::os::GenerateGuid()); }

std::wstring ResourceTypeLocalName(int type) { return DeviceType2LocalStr(type); }

// Derives the id from the name alone, so equal names with the same type and prefix give equal ids.
// Outer white space does not count: " Hall " and "Hall" share an id.
std::wstring MakeResourceIDFromName(int type, const std::wstring &name, const std::wstring &prefix)
{
    const std::wstring trimmed = Trimmed(name);
    // All blank names would hash to one id, so they get a fresh UUID instead.
    if (trimmed.empty())
        return Prefixed(prefix, type) + NewUuidText();
    std::string bytes;
    w2s(trimmed.c_str(), static_cast<int>(trimmed.size()), bytes);
    const auto digest = CMD5Maker::GetInstance().Digest(bytes);
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring hex;
    for (unsigned char b : digest) {
        // The high half of the byte comes first, so 0x3F becomes "3F" and each byte gives exactly
        // two characters.
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 0xF]);
    }
    return Prefixed(prefix, type) + hex;
}

// The seed matters only when ids come from names; otherwise it is ignored and each call gives a
// new id.
std::wstring CResourceFactory::MakeResourceID(const std::wstring &seed) const
{
    if (m_idsFromNames)
        return MakeResourceIDFromName(m_type, seed, m_prefix);
    return Prefixed(m_prefix, m_type) + NewUuidText();
}

// Uses neither the prefix nor the names setting, for factories whose ids are to be random
// regardless of both.
std::wstring CResourceFactory::PlainUuidID() const { return TypeName(m_type) + L"." + NewUuidText(); }

// ---- Base factory ------------------------------------------------------------------------------

void CResourceFactory::InitResourceID(TVK_RESOURCE *resource)
{
    if (!resource)
        return;
    // The stored name is trimmed as well, so it matches the text the id is computed from.
    if (m_idsFromNames)
        resource->name = Trimmed(resource->name);
    // The type part of the id is the factory's m_type, not the type held by the record.
    resource->oid = MakeResourceID(resource->name);
}

// Groups pass as well as the factory's own type; CloneResource asks this before it copies.
bool CResourceFactory::Accepts(int type) const { return type == m_type || type == 1 /* RT_GROUP */; }

// The default clone leaves Section and order at the constructor's values. Derived factories
// replace this method to take more or fewer parts.
void CResourceFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kHeader | kKvm);
}

// Returns null for a null record or a refused type, so callers must check the result. The typeid
// test limits the type check to derived factories.
std::shared_ptr<TVK_RESOURCE> CResourceFactory::CloneResource(const TVK_RESOURCE *resource)
{
    if (!resource)
        return nullptr;
    // The plain factory of a type without a class of its own takes any record.
    if (typeid(*this) != typeid(CResourceFactory) && !Accepts(resource->type))
        return nullptr;
    // The class created here must match the one CopyParts casts to: the overrides use static_cast
    // without a check, so the two have to change together.
    auto copy = NewCloneRecord();
    CopyParts(*copy, *resource);
    return copy;
}

// The result is a plain TVK_RESOURCE whatever class the source has; casting it to a user or device
// record fails.
std::shared_ptr<TVK_RESOURCE> CResourceFactory::CopyBaseResource(const TVK_RESOURCE *resource) const
{
    if (!resource)
        return nullptr;
    return std::make_shared<TVK_RESOURCE>(resource->oid, resource->type, resource->name, resource->kvmID);
}

std::shared_ptr<TVK_RESOURCE> CResourceFactory::NewRecord() const { return std::make_shared<TVK_RESOURCE>(); }

// An empty seed falls back to the name. The name is stored as given, untrimmed, even when the id
// is computed from its trimmed form.
std::shared_ptr<TVK_RESOURCE> CResourceFactory::CreateResource(const std::wstring &name, const std::wstring &idSeed)
{
    auto r = NewRecord();
    r->type = m_type;
    r->name = name;
    r->oid = MakeResourceID(idSeed.empty() ? name : idSeed);
    return r;
}

// ---- Users, signals, modes, plans, signal polling ------------------------------------------------

std::shared_ptr<TVK_RESOURCE> CUserFactory::NewRecord() const { return Make<USER_RESOURCE>(); }

void CUserFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kHeader | kKvm);
    // The unchecked cast relies on dst being the record this factory made; the source may be of
    // any class and is therefore tested with dynamic_cast.
    auto &d = static_cast<USER_RESOURCE &>(dst);
    if (const auto *s = dynamic_cast<const BASE_USER_RESOURCE *>(&src)) {
        d.priority = s->priority;
        d.allowrepeat = s->allowrepeat;
        d.permission = s->permission;
        d.extra = s->extra;
        d.walloption = s->walloption;
        d.signaloption = s->signaloption;
        d.modeoption = s->modeoption;
        d.planoption = s->planoption;
        d.mdeviceoption = s->mdeviceoption;
    }
    // The password is read from the full user record only, so a clone of a BASE_USER_RESOURCE
    // keeps the constructor's password.
    if (const auto *s = dynamic_cast<const USER_RESOURCE *>(&src))
        d.password = s->password;
}

std::shared_ptr<TVK_RESOURCE> CSignalFactory::NewRecord() const { return Make<SIGNAL_RESOURCE>(); }

// Widens the base rule by one more type, so records of 0x9001 can be cloned here although they
// carry a different type from the factory's; the clone keeps that type.
bool CSignalFactory::Accepts(int type) const { return CResourceFactory::Accepts(type) || type == 0x9001; }

void CSignalFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kAllBase);
    auto &d = static_cast<SIGNAL_RESOURCE &>(dst);
    // Gives the output a defined value for sources that are not signals; a signal source
    // overwrites it below.
    d.output = 0;
    // Exactly these fields: the callers need the base fields, the output
    // kind and the extra values; the live state stays the constructor's.
    if (const auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(&src)) {
        d.supportkvm = s->supportkvm;
        d.allowLabel = s->allowLabel;
        d.fullScreen = s->fullScreen;
        d.AttachAudo = s->AttachAudo;
        d.output = s->output;
        d.model = s->model;
        d.PTZ = s->PTZ;
    }
    if (const auto *s = dynamic_cast<const SIGNAL_RESOURCE *>(&src))
        d.extra = s->extra;
}

// Builds type text, output text and UUID, such as "T.K." plus the UUID, without the prefix or the
// name. A null record fails the cast and is then caught by the base method's own null check.
void CSignalFactory::InitResourceID(TVK_RESOURCE *resource)
{
    if (const auto *signal = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(resource)) {
        const wchar_t *kind = SignalOutput2Str(signal->output);
        resource->oid = TypeName(resource->type) + L"." + (kind ? kind : L"") + L"." + NewUuidText();
        return;
    }
    CResourceFactory::InitResourceID(resource);
}

std::shared_ptr<TVK_RESOURCE> CSignalFactory::CreateSignal(int output, const std::wstring &name)
{
    auto signal = std::make_shared<SIGNAL_RESOURCE>();
    signal->output = output;
    signal->name = name;
    signal->type = m_type;
    // Must come after output and type are set, since the id is built from both.
    InitResourceID(signal.get());
    return signal;
}

std::shared_ptr<TVK_RESOURCE> CModeFactory::NewRecord() const { return Make<MODE_RESOURCE>(); }

// A full mode is assigned whole, base fields included, so any member added to MODE_RESOURCE later
// is cloned without a change here. Smaller sources go through the field lists below.
void CModeFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    auto &d = static_cast<MODE_RESOURCE &>(dst);
    if (const auto *s = dynamic_cast<const MODE_RESOURCE *>(&src)) {
        d = *s; // the whole mode: window set, slave modes, maps
        return;
    }
    CopyBase(dst, src, kAllBase);
    if (const auto *s = dynamic_cast<const BASE_MODE_RESOURCE *>(&src)) {
        d.wallid = s->wallid;
        d.desktopmode = s->desktopmode;
        d.closeDesktopType = s->closeDesktopType;
        d.ReplaceMode = s->ReplaceMode;
    }
}

std::shared_ptr<TVK_RESOURCE> CPlanFactory::NewRecord() const { return Make<PLAN_RESOURCE>(); }

// Schedule data comes from a full plan, while manual and repeat are already present in the base
// class, so a BASE_PLAN_RESOURCE source fills just those two besides the base fields.
void CPlanFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kAllBase);
    auto &d = static_cast<PLAN_RESOURCE &>(dst);
    if (const auto *s = dynamic_cast<const PLAN_RESOURCE *>(&src)) {
        d.week = s->week;
        d.schedule = s->schedule;
        d.sequence = s->sequence;
        d.wallid = s->wallid;
        d.user = s->user;
        d.list = s->list;
    }
    if (const auto *s = dynamic_cast<const BASE_PLAN_RESOURCE *>(&src)) {
        d.manual = s->manual;
        d.repeat = s->repeat;
    }
}

std::shared_ptr<TVK_RESOURCE> CSignalPoolFactory::NewRecord() const { return Make<SIGNALPOLL_RESOURCE>(); }

// Takes only id, type and name from the base; kvmID, Section and order stay as constructed.
void CSignalPoolFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kHeader);
    auto &d = static_cast<SIGNALPOLL_RESOURCE &>(dst);
    if (const auto *s = dynamic_cast<const SIGNALPOLL_RESOURCE *>(&src)) {
        d.label = s->label;
        d.interval = s->interval;
        // Appends in source order rather than replacing, which is enough because the target is a
        // newly made record.
        d.items.insert(d.items.end(), s->items.begin(), s->items.end());
    }
}

// The seed is ignored: these records get a random id even if the factory is set to derive ids from
// names.
std::shared_ptr<TVK_RESOURCE> CSignalPoolFactory::CreateResource(const std::wstring &name, const std::wstring &)
{
    auto r = NewRecord();
    r->type = m_type;
    r->oid = PlainUuidID();
    r->name = name;
    return r;
}

// ---- Walls ---------------------------------------------------------------------------------------

std::shared_ptr<TVK_RESOURCE> CWallFactory::NewRecord() const { return Make<WALL_RESOURCE>(); }

// Narrower than the base rule: a group is refused, so CloneResource returns null for it.
bool CWallFactory::Accepts(int type) const { return type == m_type; }

// Tries the richest class first, because a full wall would also match the base test and lose its
// own members. Each branch assigns one whole class level, so no CopyBase call is needed.
void CWallFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    auto &d = static_cast<WALL_RESOURCE &>(dst);
    if (const auto *full = dynamic_cast<const WALL_RESOURCE *>(&src))
        d = *full;
    else if (const auto *base = dynamic_cast<const BASE_WALL_RESOURCE *>(&src))
        static_cast<BASE_WALL_RESOURCE &>(d) = *base;
    else
        static_cast<TVK_RESOURCE &>(d) = src;
}

// Puts the grid size into the id: 2 rows and 3 columns give "T.2x3." and a UUID. A record whose
// type is still 0 borrows the factory's type for the text only; its type field is not changed.
void CWallFactory::InitResourceID(TVK_RESOURCE *resource)
{
    if (const auto *wall = dynamic_cast<const BASE_WALL_RESOURCE *>(resource)) {
        resource->oid = TypeName(resource->type ? resource->type : m_type) + L"." + std::to_wstring(wall->row) +
                        L"x" + std::to_wstring(wall->column) + L"." + NewUuidText();
        return;
    }
    CResourceFactory::InitResourceID(resource);
}

// ---- Matrix-class devices --------------------------------------------------------------------------

std::shared_ptr<TVK_RESOURCE> CMatrixFactory::NewRecord() const { return Make<MATRIX_RESOURCE>(); }

// The kvmID is not among the header fields, so a matrix clone keeps the constructor's value.
void CMatrixFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kHeader);
    CopyMatrixDevice(dst, src);
}

std::shared_ptr<TVK_RESOURCE> CMDeviceFactory::NewRecord() const { return Make<MDEVICE_RESOURCE>(); }

// Differs from CPreviewResFactory, which makes the same record class, only in also copying kvmID.
void CMDeviceFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kHeader | kKvm);
    CopyMDevice(dst, src);
}

std::shared_ptr<TVK_RESOURCE> CPreviewResFactory::NewRecord() const { return Make<MDEVICE_RESOURCE>(); }

void CPreviewResFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kHeader);
    CopyMDevice(dst, src);
}

std::shared_ptr<TVK_RESOURCE> CDvsFactory::NewRecord() const { return Make<DVS_RESOURCE>(); }

// Takes all six base fields, Section and order included, unlike the other matrix-class factories
// here. The two time values need a DVS_RESOURCE source.
void CDvsFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kAllBase);
    CopyMatrixDevice(dst, src);
    auto &d = static_cast<DVS_RESOURCE &>(dst);
    if (const auto *s = dynamic_cast<const DVS_RESOURCE *>(&src)) {
        d.timedOn = s->timedOn;
        d.timeOff = s->timeOff;
    }
}

std::shared_ptr<TVK_RESOURCE> CNDecollatorFactory::NewRecord() const { return Make<NDECOLLATOR_RESOURCE>(); }

// The shared matrix parts are copied for any matching source; the decollator member only from a
// record of this very class.
void CNDecollatorFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kHeader);
    CopyMatrixDevice(dst, src);
    auto &d = static_cast<NDECOLLATOR_RESOURCE &>(dst);
    if (const auto *s = dynamic_cast<const NDECOLLATOR_RESOURCE *>(&src))
        d.decollator = s->decollator;
}

std::shared_ptr<TVK_RESOURCE> CMarkBoxFactory::NewRecord() const { return Make<MARK_BOX_RESOURCE>(); }

// Adds no fields of its own: a clone holds the header and the shared matrix parts.
void CMarkBoxFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kHeader);
    CopyMatrixDevice(dst, src);
}

// ---- Processors, display units, sending boxes ------------------------------------------------------

std::shared_ptr<TVK_RESOURCE> CProcessorFactory::NewRecord() const { return Make<PROCESSOR_RESOURCE>(); }

// Works down three levels: a full processor is assigned whole, a base processor fills its base
// part, and anything else goes through the field masks. The early returns keep the later, narrower
// steps from running after a whole assignment.
void CProcessorFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    auto &d = static_cast<PROCESSOR_RESOURCE &>(dst);
    if (const auto *s = dynamic_cast<const PROCESSOR_RESOURCE *>(&src)) {
        d = *s;
        return;
    }
    if (const auto *s = dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(&src)) {
        static_cast<BASE_PROCESSOR_RESOURCE &>(d) = *s;
        return;
    }
    CopyBase(dst, src, kAllBase);
    // The one caller that also takes the device state; it is reached only by sources that are not
    // processors.
    CopyDevice(dst, src, kModel | kDispModel | kCtrl | kState);
}

void CProcessorFactory::InitResourceID(TVK_RESOURCE *resource)
{
    if (!resource)
        return;
    // A processor is known by its control string.
    if (const auto *device = dynamic_cast<const BASE_DEVICE_RESOURCE *>(resource)) {
        // Copied as it stands, so an empty control string gives an empty id, and the control
        // string has to be filled in before this call.
        resource->oid = device->ctrlstring;
        return;
    }
    resource->name = Trimmed(resource->name);
    // The type comes from the record here and the prefix is always empty, so the id does not
    // depend on this factory's settings.
    resource->oid = MakeResourceIDFromName(resource->type, resource->name, L"");
}

// A new processor has no control string to be known by yet, so it starts with a random id and the
// seed is ignored. InitResourceID replaces that id later if it is called.
std::shared_ptr<TVK_RESOURCE> CProcessorFactory::CreateResource(const std::wstring &name, const std::wstring &)
{
    auto r = NewRecord();
    r->type = m_type;
    r->oid = PlainUuidID();
    r->name = name;
    return r;
}

std::shared_ptr<TVK_RESOURCE> CCubeFactory::NewRecord() const { return Make<CUBE_RESOURCE>(); }

// Geometry and version fields come from any cube source; channels and ports need a full
// CUBE_RESOURCE. A BASE_CUBE_RESOURCE source therefore leaves those four as constructed.
void CCubeFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kHeader);
    CopyDevice(dst, src, kCtrl | kDispModel | kModel);
    auto &d = static_cast<CUBE_RESOURCE &>(dst);
    if (const auto *s = dynamic_cast<const BASE_CUBE_RESOURCE *>(&src)) {
        d.engine = s->engine;
        d.mcu = s->mcu;
        d.fpga = s->fpga;
        d.flash = s->flash;
        d.row = s->row;
        d.column = s->column;
        d.unitwidth = s->unitwidth;
        d.unitheight = s->unitheight;
        d.index = s->index;
        d.extra = s->extra;
    }
    if (const auto *s = dynamic_cast<const CUBE_RESOURCE *>(&src)) {
        d.signalchannel = s->signalchannel;
        d.wndchannel = s->wndchannel;
        d.outport = s->outport;
        d.inport = s->inport;
    }
}

// An index with y 1 and x 2 gives "T.1-2." and a UUID. The UUID keeps ids apart when two cubes
// share a position.
void CCubeFactory::InitResourceID(TVK_RESOURCE *resource)
{
    // The record holds one index pair: the row (y) before the column (x).
    if (const auto *cube = dynamic_cast<const BASE_CUBE_RESOURCE *>(resource)) {
        resource->oid = TypeName(resource->type) + L"." + std::to_wstring(cube->index.y) + L"-" +
                        std::to_wstring(cube->index.x) + L"." + NewUuidText();
        return;
    }
    CResourceFactory::InitResourceID(resource);
}

// ---- Layouts, Nerk, KVM, central control ----------------------------------------------------------

std::shared_ptr<TVK_RESOURCE> CMDeviceLayoutFactory::NewRecord() const { return Make<MDEVICE_LAYOUT_RESOURCE>(); }

// Only the header and the grid with its devices are taken; a source of another class yields a
// layout with just the header.
void CMDeviceLayoutFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kHeader);
    auto &d = static_cast<MDEVICE_LAYOUT_RESOURCE &>(dst);
    if (const auto *s = dynamic_cast<const MDEVICE_LAYOUT_RESOURCE *>(&src)) {
        d.row = s->row;
        d.column = s->column;
        d.device = s->device;
    }
}

std::shared_ptr<TVK_RESOURCE> CNERKFactory::NewRecord() const { return Make<NERK_RESOURCE>(); }

void CNERKFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kHeader);
    auto &d = static_cast<NERK_RESOURCE &>(dst);
    if (const auto *s = dynamic_cast<const NERK_RESOURCE *>(&src)) {
        d.output = s->output;
        d.input = s->input;
        d.extraData = s->extraData;
    }
    // Stands outside the class test, so a source that is some other device still passes on its
    // control string and model.
    CopyDevice(dst, src, kCtrl | kModel);
}

std::shared_ptr<TVK_RESOURCE> CKVMExtDeviceFactory::NewRecord() const { return Make<BASE_KVMBOX_EXTERNAL_DEVICE>(); }

// Clones use a richer class than new records, because CopyParts fills ptzSignalId and extra, which
// it reads from KVMBOX_EXTERNAL_DEVICE. Returning the NewRecord class here would break the
// static_cast there.
std::shared_ptr<TVK_RESOURCE> CKVMExtDeviceFactory::NewCloneRecord() const { return Make<KVMBOX_EXTERNAL_DEVICE>(); }

void CKVMExtDeviceFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kHeader | kKvm);
    auto &d = static_cast<KVMBOX_EXTERNAL_DEVICE &>(dst);
    if (const auto *s = dynamic_cast<const BASE_KVMBOX_EXTERNAL_DEVICE *>(&src)) {
        // The whole-class assignment below also overwrites Section and order, so the header is
        // saved first and put back afterwards. The clone thus keeps the constructor's values for
        // both.
        const TVK_RESOURCE header = d;
        static_cast<BASE_KVMBOX_EXTERNAL_DEVICE &>(d) = *s;
        static_cast<TVK_RESOURCE &>(d) = header; // only the header fields above
    }
    if (const auto *s = dynamic_cast<const KVMBOX_EXTERNAL_DEVICE *>(&src)) {
        d.ptzSignalId = s->ptzSignalId;
        d.extra = s->extra;
    }
}

std::shared_ptr<TVK_RESOURCE> CKVMBoxFactory::NewRecord() const { return Make<KVMBOX_DEVICE>(); }

// The model is assigned directly, under the class test, so only another KVMBOX_DEVICE can supply
// it; a different kind of device gives just the header and kvmID.
void CKVMBoxFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kHeader | kKvm);
    auto &d = static_cast<KVMBOX_DEVICE &>(dst);
    if (const auto *s = dynamic_cast<const KVMBOX_DEVICE *>(&src)) {
        d.interfaces = s->interfaces;
        d.model = s->model;
    }
}

std::shared_ptr<TVK_RESOURCE> CCentralCtrlFactory::NewRecord() const { return Make<CENTRAL_RESOURCE>(); }

// Model, display model and control string can come from any device, while the room settings need a
// CENTRAL_RESOURCE source.
void CCentralCtrlFactory::CopyParts(TVK_RESOURCE &dst, const TVK_RESOURCE &src) const
{
    CopyBase(dst, src, kHeader);
    CopyDevice(dst, src, kModel | kDispModel | kCtrl);
    auto &d = static_cast<CENTRAL_RESOURCE &>(dst);
    if (const auto *s = dynamic_cast<const CENTRAL_RESOURCE *>(&src)) {
        d.extra = s->extra;
        d.screen = s->screen;
        d.light = s->light;
        d.volume = s->volume;
        d.AC = s->AC;
        d.curtain = s->curtain;
    }
}

// ---- The factory of a type ------------------------------------------------------------------------

std::unique_ptr<CResourceFactory> CreateResourceFactory(int type)
{
    // Picks the factory by type number alone, and the caller owns the result. Preview type 0x1008
    // has its own factory although its records share a class with those of 0x1002.
    switch (type) {
    case 2: return std::make_unique<CUserFactory>();
    case 3: return std::make_unique<CSignalFactory>();
    case 4: return std::make_unique<CModeFactory>();
    case 5: return std::make_unique<CPlanFactory>();
    case 6: return std::make_unique<CSignalPoolFactory>();
    case 7: return std::make_unique<CWallFactory>();
    case 0x1001: return std::make_unique<CMatrixFactory>();
    case 0x1002: return std::make_unique<CMDeviceFactory>();
    case 0x1003: return std::make_unique<CDvsFactory>();
    case 0x1004: return std::make_unique<CNDecollatorFactory>();
    case 0x1006: return std::make_unique<CProcessorFactory>();
    case 0x1007: return std::make_unique<CCubeFactory>();
    case 0x1008: return std::make_unique<CPreviewResFactory>();
    case 0x100B: return std::make_unique<CMarkBoxFactory>();
    case 0x100C: return std::make_unique<CMDeviceLayoutFactory>();
    case 0x100D: return std::make_unique<CNERKFactory>();
    case 0x100F: return std::make_unique<CKVMExtDeviceFactory>();
    case 0x1010: return std::make_unique<CKVMBoxFactory>();
    case 0x1011: return std::make_unique<CTempWindowsFactory>();
    case 0x1012: return std::make_unique<CSendBoxFactory>();
    case 0x1014: return std::make_unique<CCentralCtrlFactory>();
    // Unlisted types, such as 0x1005, get the plain factory with random ids and no prefix. It
    // clones any record, but copies only id, type, name and kvmID.
    default: return std::make_unique<CResourceFactory>(type, L"", false);
    }
}

} // namespace pluginkit
