// The resource factories (see ResourceFactory.h).
#include <QCL_PluginKit/ResourceFactory.h>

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

std::wstring Prefixed(const std::wstring &prefix, int type)
{
    return (prefix.empty() ? std::wstring() : prefix + L".") + TypeName(type) + L".";
}

} // namespace

std::wstring NewUuidText() { return plexa::os::GuidToWString(plexa::os::GenerateGuid()); }

std::wstring MakeResourceIDFromName(int type, const std::wstring &name, const std::wstring &prefix)
{
    std::size_t first = 0, last = name.size();
    while (first < last && std::iswspace(name[first]))
        ++first;
    while (last > first && std::iswspace(name[last - 1]))
        --last;
    if (first == last)
        return Prefixed(prefix, type) + NewUuidText();
    const std::wstring trimmed = name.substr(first, last - first);
    std::string bytes;
    w2s(trimmed.c_str(), static_cast<int>(trimmed.size()), bytes);
    const auto digest = CMD5Maker::GetInstance().Digest(bytes);
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring hex;
    for (unsigned char b : digest) {
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 0xF]);
    }
    return Prefixed(prefix, type) + hex;
}

std::wstring CResourceFactory::MakeResourceID(const std::wstring &seed) const
{
    if (m_idsFromNames)
        return MakeResourceIDFromName(m_type, seed, m_prefix);
    return Prefixed(m_prefix, m_type) + NewUuidText();
}

void CResourceFactory::InitResourceID(TVK_RESOURCE *resource)
{
    if (resource)
        resource->oid = MakeResourceID(resource->name);
}

std::shared_ptr<TVK_RESOURCE> CResourceFactory::CloneResource(const TVK_RESOURCE *resource)
{
    if (!resource)
        return nullptr;
    auto r = std::make_shared<TVK_RESOURCE>();
    r->oid = resource->oid;
    r->type = resource->type;
    r->name = resource->name;
    r->kvmID = resource->kvmID;
    r->Section.clear();
    r->order = -1;
    return r;
}

std::shared_ptr<TVK_RESOURCE> CResourceFactory::CopyBaseResource(const TVK_RESOURCE *resource)
{
    return CResourceFactory::CloneResource(resource);
}

std::shared_ptr<TVK_RESOURCE> CResourceFactory::NewRecord() const { return std::make_shared<TVK_RESOURCE>(); }

std::shared_ptr<TVK_RESOURCE> CResourceFactory::CreateResource(const std::wstring &name, const std::wstring &idSeed)
{
    auto r = NewRecord();
    r->type = m_type;
    r->name = name;
    r->oid = MakeResourceID(idSeed.empty() ? name : idSeed);
    r->Section.clear();
    r->order = -1;
    return r;
}

void CWallFactory::InitResourceID(TVK_RESOURCE *resource)
{
    if (const auto *wall = dynamic_cast<const BASE_WALL_RESOURCE *>(resource)) {
        resource->oid = TypeName(m_type) + L"." + std::to_wstring(wall->row) + L"x" + std::to_wstring(wall->column) +
                        L"." + NewUuidText();
        return;
    }
    CResourceFactory::InitResourceID(resource);
}

std::shared_ptr<TVK_RESOURCE> CWallFactory::CloneResource(const TVK_RESOURCE *resource)
{
    if (!resource || resource->type != m_type)
        return nullptr;
    if (const auto *full = dynamic_cast<const WALL_RESOURCE *>(resource))
        return std::make_shared<WALL_RESOURCE>(*full);
    auto copy = std::make_shared<WALL_RESOURCE>();
    if (const auto *base = dynamic_cast<const BASE_WALL_RESOURCE *>(resource))
        static_cast<BASE_WALL_RESOURCE &>(*copy) = *base;
    else
        static_cast<TVK_RESOURCE &>(*copy) = *resource;
    return copy;
}

std::shared_ptr<TVK_RESOURCE> CWallFactory::NewRecord() const { return std::make_shared<WALL_RESOURCE>(); }

} // namespace pluginkit
