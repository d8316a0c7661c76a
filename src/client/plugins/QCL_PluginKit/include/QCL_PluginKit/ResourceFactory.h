// The resource factories every client plug-in builds on: a factory per
// resource type that makes new records and their ids, and the plug-in's
// resource manager that owns one factory. Ids are "[prefix.]TYPE.<uuid>" or,
// when ids are derived from names, "[prefix.]TYPE.<MD5 of the trimmed name
// in the code page, 32 upper-case hex digits>" (the master and the wall
// manager look resources up by these ids: every client must make the same
// one for the same name). Walls get "RT_WALL.<rows>x<columns>.<uuid>".
// UUIDs are random version-4, lower case, with hyphens, without braces.
// Any thread.
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>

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

class CResourceFactory {
public:
    CResourceFactory(int type, std::wstring prefix, bool idsFromNames)
        : m_prefix(std::move(prefix)), m_idsFromNames(idsFromNames), m_type(type)
    {}
    virtual ~CResourceFactory() = default;

    virtual void InitResourceID(TVK_RESOURCE *resource);
    // A plain record with the id, type, name and kvm id (null for null).
    virtual std::shared_ptr<TVK_RESOURCE> CloneResource(const TVK_RESOURCE *resource);
    virtual std::shared_ptr<TVK_RESOURCE> CopyBaseResource(const TVK_RESOURCE *resource);
    // A new record of the factory's type; its id from idSeed, else the name.
    virtual std::shared_ptr<TVK_RESOURCE> CreateResource(const std::wstring &name, const std::wstring &idSeed);
    virtual int GetResourceType() const { return m_type; }

    std::wstring MakeResourceID(const std::wstring &seed) const;

protected:
    virtual std::shared_ptr<TVK_RESOURCE> NewRecord() const;

    std::wstring m_prefix;
    bool m_idsFromNames = false;
    int m_type = 0;
};

class CWallFactory : public CResourceFactory {
public:
    CWallFactory() : CResourceFactory(7 /* RT_WALL */, L"", false) {}
    void InitResourceID(TVK_RESOURCE *resource) override;
    // A full copy of a wall record; null for null or another type.
    std::shared_ptr<TVK_RESOURCE> CloneResource(const TVK_RESOURCE *resource) override;

protected:
    std::shared_ptr<TVK_RESOURCE> NewRecord() const override;
};

class CVPluginResourceMgrBase {
public:
    virtual ~CVPluginResourceMgrBase() = default;
    void SetFactory(std::unique_ptr<CResourceFactory> factory) { m_factory = std::move(factory); }
    CResourceFactory *Factory() const { return m_factory.get(); }
    std::set<std::wstring> &Names() { return m_names; }

private:
    std::set<std::wstring> m_names;
    std::unique_ptr<CResourceFactory> m_factory;
};

} // namespace pluginkit
