// The status record of one driver command (OUT_STATUS) with its status tree
// (StatusNode), result items (ResultItem) and the encoded packets a command's
// description produces (EncodedPacket), plus the engine's result codes.
//
// Every command carries one OUT_STATUS from the requester to the field kinds
// and back; copying it copies everything, the tree and the result document
// included, so the copy and the original never share a node.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace psdk {

using ValuesMap = std::map<std::wstring, std::wstring>;

// ---------------------------------------------------------------------------
// Result codes: low 32 bits the status, high 32 bits the module
// ---------------------------------------------------------------------------

inline constexpr std::uint32_t kModuleSdk = 0x20001;
inline constexpr std::uint32_t kModuleDevice = 0x20000; // | "DeviceErrCode"

inline constexpr std::uint32_t kStatusOk = 0;
inline constexpr std::uint32_t kStatusPartly = 1;
inline constexpr std::uint32_t kStatusTimeout = 4098;
inline constexpr std::uint32_t kStatusNoSystemId = 4099;
inline constexpr std::uint32_t kStatusNotApplicable = 4100;
inline constexpr std::uint32_t kStatusLinkDown = 4101;
inline constexpr std::uint32_t kStatusFreshNode = 4102;
inline constexpr std::uint32_t kStatusNoWinId = 4103;
inline constexpr std::uint32_t kStatusBatchOpen = 4105;    // the thread already has a batch
inline constexpr std::uint32_t kStatusBatchMissing = 4106; // the thread has no batch
inline constexpr std::uint32_t kStatusUndecodable = 4107;
inline constexpr std::uint32_t kStatusNotAccepted = 0x80000000u;
inline constexpr std::uint32_t kStatusMissing = 0x80000002u;
inline constexpr std::uint32_t kStatusWindowWithoutId = 0x80000003u;

constexpr std::uint64_t MakeCode(std::uint32_t status, std::uint32_t module)
{
    return (static_cast<std::uint64_t>(module) << 32) | status;
}
constexpr std::uint32_t CodeStatus(std::uint64_t code) { return static_cast<std::uint32_t>(code); }
constexpr std::uint32_t CodeModule(std::uint64_t code) { return static_cast<std::uint32_t>(code >> 32); }

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

struct ResultItem {
    std::wstring name; // field name or option id
    std::wstring value;
    std::wstring text3{}, text4{}, text5{}, text6{}; // left empty by the engine
};

struct StatusNode {
    std::wstring name;
    std::wstring text2;
    std::uint64_t code = 0; // (0, 0): not set
    std::wstring text3;
    std::int32_t defaultCode = static_cast<std::int32_t>(kStatusFreshNode);
    // A list, so that references to nodes stay valid while siblings come and go.
    std::list<StatusNode> children;

    void SetCode(std::uint32_t status, std::uint32_t module) { code = MakeCode(status, module); }
};

// A node without children and without a code takes the default; a parent
// without a code summarises its children (1 when some ended with 0 or 1 and
// some not, 0 when all ended with 0, else the last failing child's code).
std::uint64_t ResolveStatus(StatusNode &node, std::uint32_t defaultLow, std::uint32_t defaultHigh);

// The driver's window record (filled by the window field kinds).
struct tagProcessorWnd {
    int id = 0, left = 0, top = 0, right = 0, bottom = 0, attribute = 0;
    std::wstring title;
    std::vector<ResultItem> extras;
};

// An XML document that copies deeply (pugi documents do not copy).
class ResultDocument {
public:
    ResultDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
    ResultDocument(const ResultDocument &other) : ResultDocument() { CopyFrom(other); }
    ResultDocument &operator=(const ResultDocument &other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    pugi::xml_document &Doc() { return *doc_; }
    const pugi::xml_document &Doc() const { return *doc_; }
    // The document printed with one tab per level (empty for an empty document).
    std::wstring Print() const;

private:
    void CopyFrom(const ResultDocument &other)
    {
        doc_->reset();
        for (auto child : other.doc_->children())
            doc_->append_copy(child);
    }
    std::unique_ptr<pugi::xml_document> doc_;
};

struct OUT_STATUS {
    std::int32_t statusId = 0;
    std::int32_t outputForm = 0; // 3 result document, 2 window list, else result pairs
    std::wstring resultXml;
    ValuesMap values;
    std::vector<ResultItem> results;
    std::vector<tagProcessorWnd> windows;
    ValuesMap headerValues;
    ValuesMap renameValues;
    ResultDocument resultDocument;
    StatusNode status;
};

struct EncodedPacket {
    std::wstring name;
    std::vector<std::uint8_t> bytes; // empty: answered locally, nothing sent
    StatusNode *node = nullptr;
    bool noWait = false;
    bool forced = false;
};

// The request record of one driver command.
struct tagMulDataSend {
    std::int32_t outputForm = 1;
    std::vector<std::wstring> commands;
    // How the commands travel together ("Combination": each command its
    // own packet, one answer for all); empty: the first command alone.
    std::wstring listMode;
    ValuesMap values;
    std::vector<std::wstring> *deviceIds = nullptr;
    StatusNode *requesterNode = nullptr;
};

} // namespace psdk
