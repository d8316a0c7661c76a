// CCoder: one loaded processor protocol description (root
// "PROCESSORCOMMANDINFO") and the operations between raw packets and the field
// model: telling messages from answers, decoding answers and messages,
// encoding a command's packets (composite commands included), option queries
// and the configuration keys. The description is read only, so several
// connections may use one coder at the same time.
#pragma once

#include "PS_Param.h"
#include "PS_Status.h"

#include <pugixml.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace psdk {

// Extra arguments of the operations ApplyCommand runs; the values map first.
struct CommandArgs {
    ValuesMap *values = nullptr;
    std::vector<EncodedPacket> *packets = nullptr; // EncodePacket
    Filter *filter = nullptr;                      // CollectOptionNames
    NameList *names = nullptr;                     // CollectOptionNames
};

class CCoder;
using CommandOperation = std::function<std::uint32_t(const CCoder &, const std::wstring &type, const std::wstring &name,
                                                     StatusNode &node, CommandArgs &args)>;

struct ProcessLinkRecord {
    std::wstring name;
    std::wstring port;
};

class CCoder {
public:
    // Loading (the driver's business; these serve it and the tests).
    bool LoadFile(const std::filesystem::path &file);
    bool LoadText(const std::string &utf8Xml);
    const pugi::xml_document &Document() const { return doc_; }

    // The first element of each name along a "/"-separated path.
    pugi::xml_node FindPath(const std::wstring &path) const;

    bool IsMessage(const std::uint8_t *bytes, std::size_t length) const;
    int DecodeResponse(const std::wstring &name, const std::uint8_t *bytes, std::size_t length, OUT_STATUS &out) const;
    int DecodeMessage(const std::uint8_t *bytes, std::size_t length, OUT_STATUS &out) const;
    bool ReadHeader(const std::uint8_t *bytes, std::size_t n, ValuesMap &header) const;
    pugi::xml_node FindMessage(const ValuesMap &header) const;
    int BuildMessage(const std::wstring &name, OUT_STATUS &out) const;
    void MessagesOfCommand(const std::wstring &name, std::vector<std::wstring> &messages) const;
    pugi::xml_node FindCommand(const std::wstring &name) const;
    bool ExpandCommand(const std::wstring &name, std::vector<std::wstring> &names, std::wstring &type) const;

    int EncodeSend(const std::wstring &name, const ValuesMap &values, Packet &packet) const;
    bool EncodeHeader(const std::wstring &name, Packet &header, ValuesMap &copy) const;

    std::uint32_t ApplyCommand(const std::wstring &name, StatusNode &node, const CommandOperation &op,
                               CommandArgs &args) const;
    std::uint32_t ApplyCommandList(const std::wstring &type, const std::vector<std::wstring> &names, StatusNode &node,
                                   const CommandOperation &op, CommandArgs &args) const;

    // The operations ApplyCommand runs.
    static std::uint32_t EncodePacket(const CCoder &coder, const std::wstring &type, const std::wstring &name,
                                      StatusNode &node, CommandArgs &args);
    static std::uint32_t CollectOptionNames(const CCoder &coder, const std::wstring &type, const std::wstring &name,
                                            StatusNode &node, CommandArgs &args);

    std::uint32_t CheckSupport(const std::wstring &family, NameList &names, const ValuesMap *values) const;
    int CollectSupport(const std::wstring &family, std::map<std::wstring, NameList> &result) const;

    // Configuration keys under PROCESSORCOMMANDINFO/CONFIG/.
    bool IsSuccessStatus(std::int32_t status) const;
    bool ReadConfigExternalWinId() const;
    std::int32_t ReadConfigSessionIdOffset() const;
    std::uint16_t ReadConfigProcessorFlag() const;
    std::int32_t ReadConfigProcessorType() const;
    std::int32_t ReadConfigDeviceErrCode() const;
    void ReadConfigProcessLink(std::vector<ProcessLinkRecord> &links, std::wstring &heart) const;
    // "RecvTimeouts" in milliseconds (0 when missing).
    std::int32_t ReadConfigRecvTimeouts() const;
    // "len" of PROCESSORCOMMANDINFO/HEAD/<part> (0 when missing).
    int HeaderLength(const std::wstring &part) const;

    // A cap on the passes of a "WhileSuccess" command: a description whose
    // values keep changing must not loop for ever.
    static constexpr int kMaxWhileSuccessPasses = 64;

private:
    std::uint32_t RunUnion(const std::vector<std::wstring> &names, StatusNode &node, const CommandOperation &op,
                           CommandArgs &args) const;
    std::uint32_t RunCombination(const std::vector<std::wstring> &names, StatusNode &node, const CommandOperation &op,
                                 CommandArgs &args) const;
    std::uint32_t RunEncodeSuccess(const std::vector<std::wstring> &names, StatusNode &node, const CommandOperation &op,
                                   CommandArgs &args) const;
    static StatusNode &AddChild(StatusNode &node, const std::wstring &name);
    int DecodeBehindHeader(const pugi::xml_node &layout, const std::uint8_t *bytes, std::size_t length,
                           OUT_STATUS &out) const;
    std::wstring ConfigText(const wchar_t *key, bool *present = nullptr) const;

    pugi::xml_document doc_;
};

} // namespace psdk
