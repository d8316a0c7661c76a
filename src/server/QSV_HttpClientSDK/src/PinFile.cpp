// The pin file "HulvanPinParam.xml": the platform's screens (matrix output
// channel, screen id, name) as the last group or signal answer listed them.
// It is replaced whole, through a temporary file, and only by a list that
// XML can carry: a bad list or a failed write leaves the last file as it was.
#include "HttpClientSDK_p.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_os/AtomicFile.h>

#include <log4cplus/loggingmacros.h>
#include <pugixml.hpp>

#include <sstream>

namespace httpsdk {

bool XmlCanHold(const std::wstring &text)
{
    for (const wchar_t c : text) {
        const auto u = static_cast<std::uint32_t>(c);
        const bool allowed = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
                             (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
        if (!allowed)
            return false;
    }
    return true;
}

bool WiteToXml(const PinList &pins, const std::filesystem::path &file, std::string *error)
{
    std::string why;
    const auto refuse = [&](std::string reason) {
        why = std::move(reason);
        LOG4CPLUS_WARN(Log(), "the pin file " << file.string() << " was not written: " << why);
        if (error)
            *error = why;
        return false;
    };
    if (file.empty())
        return refuse("no pin file is configured");
    if (pins.empty())
        return refuse("no screens to write");
    for (std::size_t i = 0; i < pins.size(); ++i) {
        const PinParam &pin = pins[i];
        if (!XmlCanHold(pin.channelId) || !XmlCanHold(pin.pinId) || !XmlCanHold(pin.pinName))
            return refuse("screen " + std::to_string(i) + " (channel \"" + UTF16ToUTF8(pin.channelId) +
                          "\") holds a character XML cannot carry");
    }

    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("VResource");
    root.append_attribute("version") = "1";
    pugi::xml_node data = root.child("VData");
    if (!data)
        data = root.append_child("VData");
    for (const PinParam &pin : pins) {
        pugi::xml_node item = data.append_child("item");
        item.append_child("strChannlID").text().set(UTF16ToUTF8(pin.channelId).c_str());
        item.append_child("strPinID").text().set(UTF16ToUTF8(pin.pinId).c_str());
        item.append_child("strPinName").text().set(UTF16ToUTF8(pin.pinName).c_str());
    }
    std::ostringstream text;
    doc.save(text); // tab indentation, a declaration, UTF-8
    std::string writeError;
    if (!plexa::os::WriteFileAtomic(file, text.str(), &writeError))
        return refuse(writeError);
    LOG4CPLUS_INFO(Log(), "wrote the names and ids of every platform screen to the screen file");
    return true;
}

} // namespace httpsdk
