// Text-protocol command records and reply fields (see TextCommand.h).
#include <QSV_DriverFramework/TextCommand.h>

#include <QCL_CommonHelper/CodePage.h>

namespace drvfw {

void AppendTextCmd(const std::wstring &word, const std::wstring &text, TextCommandList &list)
{
    TextCommand c;
    c.word = word;
    const std::string bytes = shared::UTF16ToAnsi(text);
    c.command.assign(bytes.begin(), bytes.end());
    c.commandLength = static_cast<uint32_t>(c.command.size());
    list.push_back(std::move(c));
}

void SplitReplyFields(const TextCommand &command, std::list<std::wstring> &fields)
{
    const size_t length = std::min<size_t>(command.replyLength, command.reply.size());
    bool inside = false;
    size_t start = 0;
    bool started = false;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = command.reply[i];
        if (b == '<') {
            inside = true;
        } else if (b == ',' || b == '>') {
            if (started)
                fields.push_back(
                    shared::AnsiToUTF16(reinterpret_cast<const char *>(command.reply.data()) + start, i - start));
            started = false;
            inside = b == ',';
        } else if (inside && !started) {
            start = i;
            started = true;
        }
    }
}

void MergeParams(PROC_PARAM_MAP &destination, const PROC_PARAM_MAP &source)
{
    for (const auto &[k, v] : source)
        destination[k] = v;
}

} // namespace drvfw
