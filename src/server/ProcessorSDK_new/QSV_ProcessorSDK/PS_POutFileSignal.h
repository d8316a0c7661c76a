// Signal description files as a field kind: "OutFileSignal" chooses the
// device's signal description file ("ProcessorProtocol/pyrn/*.xml" beside the
// driver library) by model name, then by signal type, turns the parameter list of
// one window type into an ordinary "Group" of "param" fields, and encodes or
// decodes that group as one block (optionally behind a length field).
//
// The files are parsed by the shared description reader (CXMLDescribleFile
// of QSV_CommonHelper); the file table keyed by (name, signal type) and its
// lazily loaded objects are this kind's own, separate from the reader's
// cache. Unlike the other kinds this handler has state: the table is built
// when the kind table is filled, and the lazy loading of an object and the
// reconciliation of a key's signal type happen under its lock, so any
// connection's thread may use it.
#pragma once

#include "PS_Param.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace psdk {

// The layout of one window type of a signal description file.
struct SignalWindowLayout {
    std::wstring title;
    std::vector<std::int32_t> data;  // parameter indexes of the block, in order
    std::vector<std::int32_t> shown; // indexes shown to the operator
    bool littleEndian = false;
};

// One parameter of a signal description file, as the engine sees it.
struct SignalParameter {
    std::int32_t size = 0;
    std::wstring name;
    std::int32_t valueType = 0;              // 0 text, 1 signed, 2 unsigned, 3 UUID, 4 unsigned 64-bit
    std::map<std::wstring, std::wstring> ui; // "oid", "UIControl", "UIMin", "UIMax", "UIDefault", "UIOption", "calc"
};

// One loaded signal description file (never registered as a kind).
class CPOutFileSignalObject : public CParam {
public:
    // Reads the file; an unreadable file leaves the object empty (its
    // operations then work on an empty group). False when it failed.
    bool Load(const std::filesystem::path &path);

    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override;
    // A length field or block that runs past the received bytes fails (-1).
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override;
    int CollectNames(const pugi::xml_node &el, const ValuesMap &values, Filter &filter, NameList &names) const override;

    bool FindWindowLayout(const std::wstring &windowType, SignalWindowLayout &layout) const;
    // mode 0 building and collecting names, 1 reading (hidden parameters).
    // The group lives in `doc`.
    pugi::xml_node BuildSignalGroup(const pugi::xml_node &el, const SignalWindowLayout &layout, int mode,
                                    pugi::xml_document &doc) const;
    const std::map<std::int32_t, SignalParameter> &Parameters() const { return parameters_; }

private:
    using GroupOperation = std::function<int(const CParamBase &, const pugi::xml_node &)>;
    // Builds the group of the element's window type and runs `operation` on it.
    int WithGroup(const pugi::xml_node &el, int mode, const GroupOperation &operation) const;

    std::map<std::int32_t, SignalParameter> parameters_;
    std::map<std::wstring, SignalWindowLayout> windows_;
};

class CPOutFileSignal : public CParam {
public:
    CPOutFileSignal(); // reads "pyrn" of the description folder (ProtocolFolder)

    // (Re)builds the file table from `folder` (every "*.xml" with a
    // "/result/signal_type"); objects loaded before are dropped.
    void LoadSignalDescriptions(const std::filesystem::path &folder) const;
    // The object for a model ('$' prefix ignored; exact name first, then the
    // first key of the signal type); `type` is reconciled with the key's.
    // Null when there is none.
    std::shared_ptr<const CPOutFileSignalObject> FindSignalObject(const std::wstring &model, std::int32_t &type) const;
    // Fills `values[name]` from the signal description of values["model"]:
    // "signal_type" the file's type, else the "UIDefault" of the parameter of
    // that name. 0 done, -1 no model, file or parameter.
    int GetSignalDefault(const std::wstring &name, ValuesMap &values) const;

    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override;
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override;
    int CollectNames(const pugi::xml_node &el, const ValuesMap &values, Filter &filter, NameList &names) const override;

private:
    struct Entry {
        std::wstring name;
        std::int32_t type = 0;
        std::filesystem::path path;
        std::shared_ptr<CPOutFileSignalObject> object;
    };
    // Reading with the values of `values` (building) or of `out` (reading);
    // `values` gets "signal_type" and "model" for a "WinType" when asked.
    std::shared_ptr<const CPOutFileSignalObject> Choose(const pugi::xml_node &el, ValuesMap *values,
                                                        OUT_STATUS *out) const;

    mutable std::mutex mu_;
    mutable std::vector<Entry> table_; // by name without regard to case, then type
    std::map<std::wstring, std::int32_t> windowTypes_{{L"DVP", 3}};
};

// The handler registered under "OutFileSignal" (null when none is).
const CPOutFileSignal *SignalDescriptions();

} // namespace psdk
