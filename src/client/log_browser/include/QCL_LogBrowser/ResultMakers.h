// The operation-result trees: one maker per result kind turns the detail
// list the master keeps for a failed operation into a tree of localised
// lines, one per failed element, and writes it as indented text (the
// user-log export's detail column) or as XML. Captions come from module
// "DULUI"; names from the client's local resource store, each id asked for
// once per maker (misses are remembered too).
//
// A maker reads its list, which must outlive it; one thread uses a maker.
#pragma once

#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <platform/export.h>

#include <pugixml.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace logbrowser {

// The kind of detail a command's failure carries.
enum class ResultKind { Device = 1, Resource, Window, Mode };
PLEXA_API ResultKind ResultKindOf(int commandCode);
// The resource queries and changes whose detail is one result per record
// (ResultKind::Resource), and among them the deletions.
PLEXA_API bool IsResourceChange(int commandCode);
PLEXA_API bool IsResourceDeletion(int commandCode);

class PLEXA_API CErrorXMLMaker {
public:
    CErrorXMLMaker();
    virtual ~CErrorXMLMaker();
    CErrorXMLMaker(const CErrorXMLMaker &) = delete;
    CErrorXMLMaker &operator=(const CErrorXMLMaker &) = delete;

    // Builds the tree and writes it: indented text lines ending in "\r\n"
    // when text is set, else the XML document with its declaration.
    virtual void Build(std::wostream &out, bool text);

    // The TVKStatus2Str text of a 64-bit result.
    static std::wstring GetStatusText(std::uint64_t code);

    const pugi::xml_document &Tree() const { return m_tree; }

protected:
    pugi::xml_node AddLine(pugi::xml_node parent, const std::wstring &line);
    // Appends the names of the ids ("/" between names) to text.
    void AppendResourceNames(int type, const std::list<std::wstring> &ids, std::wstring &text);
    void AddDeviceLines(pugi::xml_node parent, const std::list<OPERATION_ERROR_INFO> &list);
    void AddWindowLines(pugi::xml_node parent, const std::list<WndOpResultTree> &list);
    void Write(std::wostream &out, bool text) const;

    std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> m_cache; // null: asked for, not found
    std::wstring m_module = L"DULUI";
    pugi::xml_document m_tree;
    std::wstring m_signalName, m_operStatus, m_deviceOperStatus, m_signalStatus, m_hiddenSignal;
};

class PLEXA_API CDevErrorXMLMaker : public CErrorXMLMaker {
public:
    explicit CDevErrorXMLMaker(const std::list<OPERATION_ERROR_INFO> *list);
    void Build(std::wostream &out, bool text) override;

private:
    const std::list<OPERATION_ERROR_INFO> *m_list;
    std::wstring m_title;
};

class PLEXA_API CResErrorXMLMaker : public CErrorXMLMaker {
public:
    // A deletion's tree is headed "Resource deletion", any other's "Resource
    // operation".
    explicit CResErrorXMLMaker(const std::list<RESOURCE_ERROR_INFO> *list, bool deletion = false);
    void Build(std::wostream &out, bool text) override;

private:
    const std::list<RESOURCE_ERROR_INFO> *m_list;
    std::wstring m_line, m_title;
};

class PLEXA_API CWndErrorXMLMaker : public CErrorXMLMaker {
public:
    explicit CWndErrorXMLMaker(const std::list<WND_ERROR_INFO> *list);
    void Build(std::wostream &out, bool text) override;
    // The wall's name from the local store, or "<not found>" (slot left empty).
    static std::wstring GetWallName(const std::wstring &wallId, std::shared_ptr<TVK_RESOURCE> &slot);

private:
    const std::list<WND_ERROR_INFO> *m_list;
    std::wstring m_wall, m_preview, m_noWall, m_title;
};

class PLEXA_API CModeErrorXMLMaker : public CErrorXMLMaker {
public:
    explicit CModeErrorXMLMaker(const std::list<MODE_ERROR_INFO> *list);
    void Build(std::wostream &out, bool text) override;

private:
    const std::list<MODE_ERROR_INFO> *m_list;
    std::wstring m_appLine, m_localApp, m_wall, m_missingWall, m_windowGroup, m_title;
};

// The indented text of a tree of "item" elements with "desc" attributes.
PLEXA_API std::wstring RenderTreeText(pugi::xml_node root);

// The detail text of one logged operation: the kind's detail list fetched
// under key (the record's "endtime") and rendered as text; empty when the
// fetch fails. Blocks for up to timeoutMs: not on the UI thread.
PLEXA_API std::wstring LogDetailText(const std::wstring &command, const std::wstring &key, unsigned timeoutMs);

// The two halves of LogDetailText, so an export can keep several fetches
// waiting at once and still render in record order on its own thread.
// FetchLogDetail: the detail document under key (0x5006); false when the
// request fails (detail is then empty). Blocks for up to timeoutMs; safe on
// any thread. RenderLogDetail: a fetched document as text: for a failure the
// command kind's tree of reasons (or the master's words when it gave no
// element's), for a change that succeeded the records it named (type and
// name, an option and its value), for a row that counts one user's many
// failures how many and when, for a log-in its client program.
PLEXA_API bool FetchLogDetail(const std::wstring &key, unsigned timeoutMs, std::wstring &detail);
PLEXA_API std::wstring RenderLogDetail(const std::wstring &command, const std::wstring &detail);

} // namespace logbrowser
