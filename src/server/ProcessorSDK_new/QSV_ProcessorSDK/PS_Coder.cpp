// Receive dispatch and configuration keys: see PS_Coder.h.
#include "PS_Coder.h"

#include "PS_Utility.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <algorithm>
#include <cstring>

namespace psdk {

using namespace shared; // the text conversions

namespace {

bool IsSuccess(std::uint32_t r) { return r == kStatusOk || r == kStatusPartly; }

} // namespace

// ---------------------------------------------------------------------------
// Loading and paths
// ---------------------------------------------------------------------------

bool CCoder::LoadFile(const std::filesystem::path &file) { return static_cast<bool>(doc_.load_file(file.c_str())); }

bool CCoder::LoadText(const std::string &utf8Xml)
{
    return static_cast<bool>(doc_.load_buffer(utf8Xml.data(), utf8Xml.size()));
}

pugi::xml_node CCoder::FindPath(const std::wstring &path) const
{
    std::vector<std::wstring> steps;
    SplitText(path, L"/", steps);
    pugi::xml_node node = doc_;
    for (const auto &step : steps) {
        node = node.child(UTF16ToUTF8(step).c_str());
        if (!node)
            return {};
    }
    return steps.empty() ? pugi::xml_node() : node;
}

int CCoder::HeaderLength(const std::wstring &part) const
{
    return FindPath(L"PROCESSORCOMMANDINFO/HEAD/" + part).attribute("len").as_int();
}

std::wstring CCoder::ConfigText(const wchar_t *key, bool *present) const
{
    const pugi::xml_node el = FindPath(std::wstring(L"PROCESSORCOMMANDINFO/CONFIG/") + key);
    if (present)
        *present = static_cast<bool>(el);
    return el ? ElementText(el) : std::wstring();
}

// ---------------------------------------------------------------------------
// Messages and answers
// ---------------------------------------------------------------------------

bool CCoder::IsMessage(const std::uint8_t *bytes, std::size_t length) const
{
    const pugi::xml_node switchMsg = FindPath(L"PROCESSORCOMMANDINFO/CONFIG/SwitchMsg");
    if (!switchMsg || !switchMsg.child("MsgType"))
        return false;
    HeadFieldAccessor head;
    head.SelectHead(*this, L"Recv");
    for (auto type = switchMsg.child("MsgType"); type; type = type.next_sibling("MsgType")) {
        const std::wstring expected = Attr(type, "value");
        std::wstring read;
        const int r = head.ReadField(bytes, length, ElementText(type), read);
        if (r != 0 && read != expected)
            return false;
    }
    return true;
}

bool CCoder::ReadHeader(const std::uint8_t *bytes, std::size_t n, ValuesMap &header) const
{
    const pugi::xml_node layout = FindPath(L"PROCESSORCOMMANDINFO/HEAD/Recv");
    const CParamBase *kind = FindParamKind(layout);
    if (!kind)
        return true;
    OUT_STATUS scratch;
    scratch.outputForm = 1;
    const std::uint8_t *cursor = bytes;
    long long remaining = static_cast<long long>(n);
    kind->Decode(layout, cursor, remaining, scratch);
    for (const auto &item : scratch.results)
        header[item.name] = item.value;
    return true;
}

int CCoder::DecodeBehindHeader(const pugi::xml_node &layout, const std::uint8_t *bytes, std::size_t length,
                               OUT_STATUS &out) const
{
    const CParamBase *kind = FindParamKind(layout);
    if (!kind)
        return -1;
    // A packet shorter than its header leaves a negative count: the body then
    // reports too few bytes. The cursor never starts past the bytes.
    const int n = std::max(HeaderLength(L"Recv"), 0);
    const std::uint8_t *cursor = bytes + std::min<std::size_t>(static_cast<std::size_t>(n), length);
    long long remaining = static_cast<long long>(length) - n;
    return kind->Decode(layout, cursor, remaining, out);
}

int CCoder::DecodeResponse(const std::wstring &name, const std::uint8_t *bytes, std::size_t length,
                           OUT_STATUS &out) const
{
    const int n = std::max(HeaderLength(L"Recv"), 0);
    ReadHeader(bytes, std::min<std::size_t>(static_cast<std::size_t>(n), length), out.headerValues);
    auto status = out.headerValues.find(L"status");
    if (status != out.headerValues.end())
        out.statusId = ParseNumberText(status->second);
    return DecodeBehindHeader(FindPath(L"PROCESSORCOMMANDINFO/COMMAND/" + name + L"/Recv"), bytes, length, out);
}

pugi::xml_node CCoder::FindMessage(const ValuesMap &header) const
{
    const pugi::xml_node messages = FindPath(L"PROCESSORCOMMANDINFO/MESSAGE");
    for (auto entry : messages.children()) {
        const pugi::xml_node recv = entry.child("Recv");
        if (!recv || !recv.first_attribute())
            continue;
        bool all = true;
        for (auto attr : recv.attributes()) {
            auto it = header.find(UTF8ToUTF16(attr.name()));
            if (it == header.end() || ParseNumberText(it->second) != ParseNumberText(UTF8ToUTF16(attr.value()))) {
                all = false;
                break;
            }
        }
        if (all)
            return recv;
    }
    return {};
}

int CCoder::DecodeMessage(const std::uint8_t *bytes, std::size_t length, OUT_STATUS &out) const
{
    const int n = std::max(HeaderLength(L"Recv"), 0);
    ReadHeader(bytes, std::min<std::size_t>(static_cast<std::size_t>(n), length), out.headerValues);
    const pugi::xml_node layout = FindMessage(out.headerValues);
    if (!layout)
        return 0;
    return DecodeBehindHeader(layout, bytes, length, out);
}

int CCoder::BuildMessage(const std::wstring &name, OUT_STATUS &out) const
{
    const pugi::xml_node layout = FindPath(L"/PROCESSORCOMMANDINFO/MESSAGE/Custom/" + name + L"/Recv");
    const CParamBase *kind = FindParamKind(layout);
    if (!kind)
        return -1;
    static const std::uint8_t none = 0;
    const std::uint8_t *cursor = &none;
    long long remaining = 0;
    return kind->Decode(layout, cursor, remaining, out);
}

void CCoder::MessagesOfCommand(const std::wstring &name, std::vector<std::wstring> &messages) const
{
    const pugi::xml_node recv = FindPath(L"PROCESSORCOMMANDINFO/COMMAND/" + name + L"/Recv");
    for (auto attr : recv.attributes())
        if (EqualsNoCase(UTF8ToUTF16(attr.name()), L"MsgNotify"))
            messages.push_back(UTF8ToUTF16(attr.value()));
}

pugi::xml_node CCoder::FindCommand(const std::wstring &name) const
{
    return FindPath(L"PROCESSORCOMMANDINFO/COMMAND/" + name);
}

bool CCoder::ExpandCommand(const std::wstring &name, std::vector<std::wstring> &names, std::wstring &type) const
{
    const pugi::xml_node command = FindCommand(name);
    if (!command)
        return false;
    type = Attr(command, "type");
    if (!type.empty() && type != L"Nosend" && !EqualsNoCase(type, L"NoRecv") && !EqualsNoCase(type, L"ForceNoRecv")) {
        for (auto child : command.children())
            if (child.type() == pugi::node_element)
                names.push_back(name + L"/" + UTF8ToUTF16(child.name()));
    } else {
        names.push_back(name);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Encoding
// ---------------------------------------------------------------------------

bool CCoder::EncodeHeader(const std::wstring &name, Packet &header, ValuesMap &copy) const
{
    const pugi::xml_node send = FindPath(L"PROCESSORCOMMANDINFO/COMMAND/" + name + L"/Send");
    for (auto attr : send.attributes())
        copy.emplace(UTF8ToUTF16(attr.name()), UTF8ToUTF16(attr.value()));
    const pugi::xml_node layout = FindPath(L"PROCESSORCOMMANDINFO/HEAD/Send");
    const CParamBase *kind = FindParamKind(layout);
    if (!kind)
        return false;
    if (kind->Encode(layout, copy, header) < 0)
        return false;
    return header.size() == static_cast<std::size_t>(std::max(layout.attribute("len").as_int(), 0)) &&
           layout.attribute("len").as_int() >= 0;
}

int CCoder::EncodeSend(const std::wstring &name, const ValuesMap &values, Packet &packet) const
{
    ValuesMap copy = values;
    Packet header;
    if (!EncodeHeader(name, header, copy))
        return -1;
    const pugi::xml_node body = FindPath(L"PROCESSORCOMMANDINFO/COMMAND/" + name + L"/Send");
    const CParamBase *kind = FindParamKind(body);
    if (!kind)
        return -1;
    Packet bytes;
    const int r = kind->Encode(body, values, bytes);
    if (r >= 0) {
        packet.insert(packet.end(), header.begin(), header.end());
        packet.insert(packet.end(), bytes.begin(), bytes.end());
    }
    return r;
}

StatusNode &CCoder::AddChild(StatusNode &node, const std::wstring &name)
{
    StatusNode child;
    child.name = name;
    child.text3 = node.text3;
    child.defaultCode = static_cast<std::int32_t>(kStatusFreshNode);
    node.children.push_back(std::move(child));
    return node.children.back();
}

std::uint32_t CCoder::ApplyCommand(const std::wstring &name, StatusNode &node, const CommandOperation &op,
                                   CommandArgs &args) const
{
    std::vector<std::wstring> names;
    std::wstring type;
    if (!ExpandCommand(name, names, type)) {
        node.SetCode(kStatusMissing, 0);
        return kStatusMissing;
    }
    return ApplyCommandList(type, names, node, op, args);
}

std::uint32_t CCoder::ApplyCommandList(const std::wstring &type, const std::vector<std::wstring> &names,
                                       StatusNode &node, const CommandOperation &op, CommandArgs &args) const
{
    if (names.empty()) {
        node.SetCode(kStatusNotApplicable, 0);
        return kStatusNotApplicable;
    }
    if (type == L"Union")
        return RunUnion(names, node, op, args);
    if (type == L"Combination")
        return RunCombination(names, node, op, args);
    if (type == L"EncodeSuccess")
        return RunEncodeSuccess(names, node, op, args);
    if (type == L"WhileSuccess") {
        int passes = 0;
        std::uint32_t r = 0;
        for (;;) {
            const std::size_t before = args.values ? args.values->size() : 0;
            r = RunCombination(names, node, op, args);
            ++passes;
            const std::size_t after = args.values ? args.values->size() : 0;
            if (!IsSuccess(r) || after == before)
                break;
            if (passes >= kMaxWhileSuccessPasses) {
                node.SetCode(kStatusNotApplicable, kModuleSdk);
                return kStatusNotApplicable;
            }
        }
        return passes == 1 ? r : 0;
    }
    return op(*this, type, names.front(), node, args);
}

std::uint32_t CCoder::RunUnion(const std::vector<std::wstring> &names, StatusNode &node, const CommandOperation &op,
                               CommandArgs &args) const
{
    node.SetCode(kStatusNotApplicable, 0);
    for (const auto &name : names) {
        StatusNode &child = AddChild(node, name);
        const std::uint32_t r = ApplyCommand(name, child, op, args);
        if (IsSuccess(r)) {
            node.children.remove_if([](const StatusNode &c) { return !IsSuccess(CodeStatus(c.code)); });
            node.SetCode(r, 0);
            return r;
        }
    }
    return kStatusNotApplicable;
}

std::uint32_t CCoder::RunCombination(const std::vector<std::wstring> &names, StatusNode &node,
                                     const CommandOperation &op, CommandArgs &args) const
{
    int successes = 0, failures = 0;
    for (const auto &name : names) {
        StatusNode &child = AddChild(node, name);
        const std::uint32_t r = ApplyCommand(name, child, op, args);
        if (r == kStatusNotApplicable || r == kStatusMissing) {
            for (auto it = node.children.begin(); it != node.children.end(); ++it)
                if (&*it == &child) {
                    node.children.erase(it);
                    break;
                }
        } else if (IsSuccess(r)) {
            ++successes;
        } else {
            ++failures;
        }
    }
    if (failures > 0)
        return successes > 0 ? kStatusPartly : kStatusNotApplicable;
    return successes > 0 ? kStatusOk : kStatusNotApplicable;
}

std::uint32_t CCoder::RunEncodeSuccess(const std::vector<std::wstring> &names, StatusNode &node,
                                       const CommandOperation &op, CommandArgs &args) const
{
    for (const auto &name : names) {
        StatusNode &child = AddChild(node, name);
        const std::uint32_t r = ApplyCommand(name, child, op, args);
        if (!IsSuccess(r))
            for (auto it = node.children.begin(); it != node.children.end(); ++it)
                if (&*it == &child) {
                    node.children.erase(it);
                    break;
                }
    }
    return 0;
}

std::uint32_t CCoder::EncodePacket(const CCoder &coder, const std::wstring &type, const std::wstring &name,
                                   StatusNode &node, CommandArgs &args)
{
    const bool noWait = EqualsNoCase(type, L"NoRecv") || EqualsNoCase(type, L"ForceNoRecv");
    const bool forced = EqualsNoCase(type, L"ForceNoRecv");
    node.defaultCode = static_cast<std::int32_t>(kStatusFreshNode);
    static const ValuesMap kNoValues;
    const ValuesMap &values = args.values ? *args.values : kNoValues;

    if (type == L"Nosend") {
        const pugi::xml_node body = coder.FindPath(L"PROCESSORCOMMANDINFO/COMMAND/" + name + L"/Send");
        const CParamBase *kind = FindParamKind(body);
        Packet scratch;
        const int r = kind ? kind->Encode(body, values, scratch) : -1;
        if (r < 0) {
            const std::uint32_t code = r == -1 ? kStatusMissing : kStatusNotApplicable;
            node.SetCode(code, 0);
            return code;
        }
        if (args.packets)
            args.packets->push_back(EncodedPacket{name, {}, &node, false, false});
        node.SetCode(kStatusOk, kModuleSdk);
        return 0;
    }
    if (!type.empty() && !noWait) {
        node.name = name;
        node.SetCode(kStatusNotAccepted, kModuleSdk);
        return kStatusNotAccepted;
    }
    Packet bytes;
    const int r = coder.EncodeSend(name, values, bytes);
    if (r < 0) {
        const std::uint32_t code = r == -10000 ? kStatusOk : r == -1 ? kStatusMissing : kStatusNotApplicable;
        node.SetCode(code, kModuleSdk);
        node.name = name;
        return code;
    }
    if (args.packets)
        args.packets->push_back(EncodedPacket{name, std::move(bytes), &node, noWait, forced});
    if (noWait)
        node.SetCode(kStatusOk, kModuleSdk);
    return 0;
}

// ---------------------------------------------------------------------------
// Option queries
// ---------------------------------------------------------------------------

std::uint32_t CCoder::CollectOptionNames(const CCoder &coder, const std::wstring &, const std::wstring &name,
                                         StatusNode &, CommandArgs &args)
{
    const pugi::xml_node layout = coder.FindPath(L"PROCESSORCOMMANDINFO/COMMAND/" + name + L"/Recv");
    const CParamBase *kind = FindParamKind(layout);
    if (!kind || !args.filter || !args.names)
        return kStatusNotApplicable;
    static const ValuesMap kNoValues;
    return kind->CollectNames(layout, args.values ? *args.values : kNoValues, *args.filter, *args.names) > 0
               ? 0
               : kStatusNotApplicable;
}

std::uint32_t CCoder::CheckSupport(const std::wstring &family, NameList &names, const ValuesMap *values) const
{
    const pugi::xml_node get = FindPath(L"PROCESSORCOMMANDINFO/COMMAND/SUPPORT/" + family + L"/Get");
    if (!get)
        return kStatusNotApplicable;
    ValuesMap local = values ? *values : ValuesMap();
    Filter filter{{L"oid_lv", L"1"}};
    for (auto child : get.children()) {
        if (child.type() != pugi::node_element)
            continue;
        StatusNode node;
        CommandArgs args{&local, nullptr, &filter, &names};
        const std::uint32_t r = ApplyCommand(L"SUPPORT/" + family + L"/Get/" + UTF8ToUTF16(child.name()), node,
                                             &CCoder::CollectOptionNames, args);
        if (!IsSuccess(r))
            return kStatusNotApplicable;
        if (filter.empty())
            filter.emplace_back(L"oid_lv", L"1");
    }
    return 0;
}

int CCoder::CollectSupport(const std::wstring &family, std::map<std::wstring, NameList> &result) const
{
    const pugi::xml_node get = FindPath(L"PROCESSORCOMMANDINFO/COMMAND/SUPPORT/" + family + L"/Get");
    for (auto child : get.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::wstring childName = UTF8ToUTF16(child.name());
        ValuesMap values;
        Filter filter{{L"oid_lv", L"1"}};
        NameList names;
        StatusNode node;
        CommandArgs args{&values, nullptr, &filter, &names};
        const std::uint32_t r =
            ApplyCommand(L"SUPPORT/" + family + L"/Get/" + childName, node, &CCoder::CollectOptionNames, args);
        if (IsSuccess(r))
            result[family + L"/Get/" + childName] = names;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Configuration keys
// ---------------------------------------------------------------------------

bool CCoder::IsSuccessStatus(std::int32_t status) const
{
    const pugi::xml_node rs = FindPath(L"PROCESSORCOMMANDINFO/CONFIG/ReturnStatus");
    if (const pugi::xml_node success = rs.child("Success"))
        return status == ParseNumberText(ElementText(success));
    if (const pugi::xml_node fail = rs.child("Fail"))
        return status != ParseNumberText(ElementText(fail));
    return true;
}

bool CCoder::ReadConfigExternalWinId() const { return EqualsNoCase(ConfigText(L"External_WinID"), L"true"); }

std::int32_t CCoder::ReadConfigSessionIdOffset() const { return ParseNumberText(ConfigText(L"SessionIDOffset")); }

std::uint16_t CCoder::ReadConfigProcessorFlag() const
{
    return static_cast<std::uint16_t>(ParseNumberText(ConfigText(L"ProcessorFlag")) & 0xFFFF);
}

std::int32_t CCoder::ReadConfigProcessorType() const
{
    const std::int32_t v = ParseNumberText(ConfigText(L"ProcessorType"));
    return v < 0 ? 0 : v;
}

std::int32_t CCoder::ReadConfigDeviceErrCode() const { return ParseNumberText(ConfigText(L"DeviceErrCode")); }

std::int32_t CCoder::ReadConfigRecvTimeouts() const { return ParseNumberText(ConfigText(L"RecvTimeouts")); }

void CCoder::ReadConfigProcessLink(std::vector<ProcessLinkRecord> &links, std::wstring &heart) const
{
    const pugi::xml_node el = FindPath(L"PROCESSORCOMMANDINFO/CONFIG/ProcessLink");
    heart = Attr(el, "heart");
    for (auto link = el.child("NewLink"); link; link = link.next_sibling("NewLink"))
        links.push_back(ProcessLinkRecord{ElementText(link), Attr(link, "port")});
}

} // namespace psdk
