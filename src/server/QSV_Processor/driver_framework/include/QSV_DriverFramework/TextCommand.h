// Text-protocol pieces of the framework: one device command with its reply
// bytes, the reply-field tokenizer, and the transport link base every
// driver's link derives from.
#pragma once

#include <QSV_DriverInterface/ProcessorSDK.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace drvfw {

struct TextCommand {
    std::wstring word;
    std::vector<uint8_t> command;
    uint32_t commandLength = 0;
    std::vector<uint8_t> reply;
    uint32_t replyLength = 0;
    uint32_t status = 0x80000000u;
    uint32_t module = kDriverModule;
};
using TextCommandList = std::list<TextCommand>;

// Appends a command whose bytes are `text` in the ANSI code page (no NUL).
void AppendTextCmd(const std::wstring &word, const std::wstring &text, TextCommandList &list);

// The fields of a reply such as "<reid,2,1>": text between "<" or "," and the
// next "," or ">", converted from the ANSI code page; empty fields yield nothing.
void SplitReplyFields(const TextCommand &command, std::list<std::wstring> &fields);

// Every entry of `source` replaces the same name in `destination`.
void MergeParams(PROC_PARAM_MAP &destination, const PROC_PARAM_MAP &source);

// The link a processor model holds to its processor.
class CCommBase {
public:
    virtual ~CCommBase() = default;
    // True when the link accepted the request.
    virtual bool Open(const std::wstring &host, uint16_t port) = 0;
    virtual bool Send(const uint8_t *data, size_t length) = 0;
    virtual std::wstring GetHost() = 0;
};

} // namespace drvfw
