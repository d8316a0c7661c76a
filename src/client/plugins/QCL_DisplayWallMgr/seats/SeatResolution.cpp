// The seat settings' resolution file (see SeatResolution.h).
#include "seats/SeatResolution.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <QCoreApplication>
#include <QString>

#include <pugixml.hpp>

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace wallmgr::seats {

namespace {

// A whole signed 32-bit integer, else the field stays as it is.
void ReadInt(const char *text, int32_t &field)
{
    // A missing XML attribute arrives here as an empty string, so it leaves the field at its
    // default.
    if (!text || !*text)
        return;
    // strtoll sets errno on overflow but does not clear it, so a value left by an earlier call
    // would look like a failure.
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // The whole text has to be a number, so "60Hz" is refused. The limits are tested because long
    // long is wider than the field: 3000000000 parses but does not fit.
    if (errno || end == text || *end || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return;
    field = static_cast<int32_t>(v);
}

// The rate is an attribute of the item, the other values are child elements. Fields not named here
// keep their defaults.
void ReadTiming(pugi::xml_node item, TConnection::TS_SCREEN_DISPLAY_INFO &t)
{
    ReadInt(item.attribute("dis_freq").value(), t.rate);
    const std::pair<const char *, int32_t *> fields[] = {
        {"dis_tpix", &t.tpix},         {"dis_tline", &t.tline},       {"dis_hwidth", &t.hwidth},
        {"dis_vwidth", &t.vwidth},     {"dis_act_hpos", &t.act_hpos}, {"dis_act_vpos", &t.act_vpos},
        {"dis_f0_bsize", &t.f0_bsize}, {"dis_f1_tsize", &t.f1_tsize},
    };
    // A missing element or an unreadable number leaves that one field alone and does not stop the
    // others.
    for (const auto &[name, field] : fields)
        if (pugi::xml_node n = item.child(name))
            ReadInt(n.text().get(), *field);
    // Unlike the numbers, a polarity is set in every case: a missing element gives 0.
    auto polarity = [&](const char *name) {
        pugi::xml_node n = item.child(name);
        return n && Str2Bool(QString::fromUtf8(n.text().get()).toStdWString().c_str()) ? 1 : 0;
    };
    t.hpol = polarity("dis_hpol");
    t.vpol = polarity("dis_vpol");
}

// Appends the mode's resolutions in file order. A missing mode is an empty node with no children,
// so it adds nothing; a resolution without timings is still listed.
void ReadMode(pugi::xml_node mode, std::vector<SingleResolutionData> &out)
{
    for (pugi::xml_node item : mode.children("item")) {
        SingleResolutionData r;
        r.name = QString::fromUtf8(item.attribute("name").value()).toStdWString();
        ReadInt(item.attribute("hPix").value(), r.hPix);
        ReadInt(item.attribute("vPix").value(), r.vPix);
        for (pugi::xml_node timing : item.child("Pixel").children("item")) {
            TConnection::TS_SCREEN_DISPLAY_INFO t;
            ReadTiming(timing, t);
            r.timings.push_back(t);
        }
        out.push_back(std::move(r));
    }
}

} // namespace

SeatResolutionInfo ReadSeatResolution(const std::string &path)
{
    SeatResolutionInfo info;
    pugi::xml_document doc;
    // A file that is missing or not well formed gives the empty result instead of an error.
    if (!doc.load_file(path.c_str()))
        return info;
    pugi::xml_node settings = doc.document_element().child("PixelSettings");
    // The order of the names fixes the index of each mode in info.modes, so it must not change on
    // its own.
    const char *names[] = {"NormalPixMode", "HighPixMode", "InterlacedPixMode"};
    for (int m = 0; m < 3; ++m)
        ReadMode(settings.child(names[m]), info.modes[static_cast<std::size_t>(m)]);
    return info;
}

// The file is read on the first call and the result shared from then on, an empty one included, so
// later changes to the file show only after a restart. The application object must exist by then,
// as the path comes from it.
std::shared_ptr<const SeatResolutionInfo> SharedSeatResolution()
{
    static const std::shared_ptr<const SeatResolutionInfo> info = std::make_shared<const SeatResolutionInfo>(
        ReadSeatResolution((QCoreApplication::applicationDirPath() + QStringLiteral("/SeatResolution.xml"))
                               .toStdString()));
    return info;
}

} // namespace wallmgr::seats
