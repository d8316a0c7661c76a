// XML form of the signal-path port records that device records carry:
// input ports with their upstream sources, output ports with the inputs they
// can take.
#include "Codec_p.h"

using namespace rr;

namespace {

// Writes the attributes that input and output ports have in common. An empty desc is left out,
// while logicno and code are written whatever they hold.
void WriteBaseChannel(Out item, const SPATH_BASE_CHANNEL &port)
{
    AUInt(item, "logicno", port.logicno);
    if (!port.desc.empty())
        AText(item, "desc", port.desc);
    AText(item, "code", port.code);
}

void WriteSupport(Out item, const SPATH_BASE_CHANNEL &port)
{
    Out support = Child(item, "support");
    // Output codes travel as names here, and ReadBaseChannel maps each name back with OutputCode.
    for (int32_t output : port.support)
        ATextU8(support.append_child("item"), "output", OutputName(output));
}

// Also reads the support list, which the writing side emits separately through WriteSupport, so
// both port readers need just this one call. Codes are added to whatever port.support already
// holds.
void ReadBaseChannel(Node item, SPATH_BASE_CHANNEL &port)
{
    RAttrNum(item, "logicno", port.logicno);
    RAttrText(item, "desc", port.desc);
    RAttrText(item, "code", port.code);
    for (Node s : Items(item.child("support")))
        port.support.insert(OutputCode(s.attribute("output").value()));
}

void WriteHeadwater(Out item, const SPATH_HEADWATER &h)
{
    ATextU8(item, "type", TypeName(h.type));
    AText(item, "oid", h.oid);
    // The channel travels as unsigned: -1 is written 4294967295.
    WUInt(item, "channel", static_cast<uint32_t>(h.channel));
}

void ReadHeadwater(Node item, SPATH_HEADWATER &h)
{
    h.type = TypeCode(item.attribute("type").value());
    RAttrText(item, "oid", h.oid);
    // Starting from the current channel means the field keeps its value if RNum sets nothing; the
    // cast back turns 4294967295 into -1 again.
    uint32_t channel = static_cast<uint32_t>(h.channel);
    RNum(item, "channel", channel);
    h.channel = static_cast<int32_t>(channel);
}

} // namespace

// Inputs nest one level deeper than outputs: each item holds its support list and a headwater list
// with one item per upstream source.
void xml_write_inport_list(Out node, const char *name, const std::vector<SPATH_INPUT_DYNAMIC> &ports)
{
    Out list = Child(node, name);
    for (const auto &port : ports) {
        Out item = list.append_child("item");
        WriteBaseChannel(item, port);
        AInt(item, "output-count", port.outputCount);
        WriteSupport(item, port);
        Out hw = Child(item, "headwater");
        for (const auto &h : port.headwater)
            WriteHeadwater(hw.append_child("item"), h);
    }
}

void xml_read_inport_list(pugi::xml_node node, const char *name, std::vector<SPATH_INPUT_DYNAMIC> &ports)
{
    // The names used here have to match those in xml_write_inport_list, or the value is lost
    // between writing and reading.
    RList(node.child(name), ports, [](Node item, SPATH_INPUT_DYNAMIC &port) {
        ReadBaseChannel(item, port);
        RAttrNum(item, "output-count", port.outputCount);
        RList(item.child("headwater"), port.headwater, ReadHeadwater);
    });
}

// An output has no output-count or headwater; it carries the set of inputs it can take instead.
void xml_write_outport_list(Out node, const char *name, const std::vector<SPATH_OUTPUT_STATIC> &ports)
{
    Out list = Child(node, name);
    for (const auto &port : ports) {
        Out item = list.append_child("item");
        WriteBaseChannel(item, port);
        WriteSupport(item, port);
        WUIntSet(item, "availableinput", port.availableinput);
    }
}

void xml_read_outport_list(pugi::xml_node node, const char *name, std::vector<SPATH_OUTPUT_STATIC> &ports)
{
    RList(node.child(name), ports, [](Node item, SPATH_OUTPUT_STATIC &port) {
        ReadBaseChannel(item, port);
        RUIntSet(item, "availableinput", port.availableinput);
    });
}
