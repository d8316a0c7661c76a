// The LED data XML of the sending-box library: the two document frames
// (answers under "VResource" with version 1, inputs read from the "data"
// child of whatever root) and each record's reader and writer.
//
// Everything goes through the wire's xmlprotocol_node: a reader of a missing
// field appends an empty element and leaves a number as it was (a string
// becomes empty); lists count every child node of their element (see
// xmlprotocol_node::read_node_list). Writers always append. Each reader and
// writer works on the record's own element.
#pragma once

#include <QSV_LedInterface/LedRecords.h>

#include <QSV_Wire/XmlProtocolNode.h>

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

namespace ledsdk {

using Node = wire::xmlprotocol_node;

// ---- frames ---------------------------------------------------------------------------
// "VResource" version="1" with one child `child` ("data" or "list") filled by
// `write`; printed raw without declaration.
std::wstring WriteDocument(const wchar_t *child, const std::function<void(Node &)> &write);
// Parses `text` (a broken document reads as far as it parsed) and hands the
// "data" child of its root to `read`.
void ReadDocument(const std::wstring &text, const std::function<void(Node &)> &read);
// Loads wide text into a node (the root element; null when nothing parsed).
void LoadText(Node &node, const std::wstring &text);
// The file's document element printed raw; empty when the file is missing
// or does not parse.
std::wstring LoadXmlFileText(const std::wstring &path);

// ---- numbers --------------------------------------------------------------------------
void WriteU32(Node &n, const wchar_t *name, std::uint32_t v);
void WriteI32(Node &n, const wchar_t *name, std::int32_t v);
void WriteU16(Node &n, const wchar_t *name, std::uint16_t v);

// ---- field tables ---------------------------------------------------------------------
// One description of a flat record's fields, in document order, drives both
// its reader and its writer: each field is named once.
template <class R>
using LedField = std::variant<std::uint16_t R::*, std::uint32_t R::*, std::int32_t R::*, std::uint64_t R::*,
                              std::wstring R::*>;
template <class R> struct LedFieldEntry {
    const wchar_t *name;
    LedField<R> field;
};

template <class R, std::size_t N> void WriteFields(Node &n, const R &v, const LedFieldEntry<R> (&table)[N])
{
    for (const auto &e : table)
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(v.*member)>;
                if constexpr (std::is_same_v<T, std::wstring>)
                    n.write_string(e.name, v.*member);
                else if constexpr (std::is_same_v<T, std::int32_t>)
                    n.write_int64(e.name, v.*member);
                else
                    n.write_uint64(e.name, v.*member);
            },
            e.field);
}
template <class R, std::size_t N> void ReadFields(Node &n, R &v, const LedFieldEntry<R> (&table)[N])
{
    for (const auto &e : table)
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(v.*member)>;
                if constexpr (std::is_same_v<T, std::wstring>)
                    n.read_string(e.name, v.*member);
                else if constexpr (std::is_same_v<T, std::int32_t>)
                    n.read_int(e.name, v.*member);
                else if constexpr (std::is_same_v<T, std::uint16_t>)
                    n.read_ushort(e.name, v.*member);
                else if constexpr (std::is_same_v<T, std::uint32_t>)
                    n.read_uint(e.name, v.*member);
                else
                    n.read_uint64(e.name, v.*member);
            },
            e.field);
}

// ---- common records -------------------------------------------------------------------
void Write(Node &n, const LED_ROW_COL &v);
void Read(Node &n, LED_ROW_COL &v);
void Write(Node &n, const LED_RESOLUTION &v);
void Read(Node &n, LED_RESOLUTION &v);
void Write(Node &n, const LED_AREA &v);
void Read(Node &n, LED_AREA &v);
void Write(Node &n, const LED_SYSTEM_TIME &v);
void Read(Node &n, LED_SYSTEM_TIME &v);

// ---- sender records -------------------------------------------------------------------
void Write(Node &n, const LED_DEVICE_VERSION &v);
// "lstSenderInfo" with one "item" per sender, under the given element.
void WriteSenderUnion(Node &n, const std::list<LED_SENDER_INFO> &list);
void Write(Node &n, const LED_NETWORK &v);
void Read(Node &n, LED_NETWORK &v);
void Write(Node &n, const LED_SIGNAL_PROP &v);
void Read(Node &n, LED_SIGNAL_PROP &v);
void Write(Node &n, const LED_OUTPUT_SIGNAL &v);
void Read(Node &n, LED_OUTPUT_SIGNAL &v);
void Write(Node &n, const LED_IMAGE_FF &v);
void Read(Node &n, LED_IMAGE_FF &v);
void Write(Node &n, const LED_TEST_PIC &v);
void Read(Node &n, LED_TEST_PIC &v);
// One "item" per value, under the given element.
void WriteValueList(Node &n, const std::list<std::int32_t> &values);

// ---- wall layout ----------------------------------------------------------------------
void Write(Node &n, const LED_OUTPUT_LOC &v);
void Read(Node &n, LED_OUTPUT_LOC &v);
void Write(Node &n, const LED_RECVCARD_ZONE &v);
void Write(Node &n, const LED_CELL_CONF &v);
void Read(Node &n, LED_CELL_CONF &v);
void Write(Node &n, const LED_SENDER_LINK &v);
void Read(Node &n, LED_SENDER_LINK &v);
void Write(Node &n, const LED_RECVCARD &v);
void Read(Node &n, LED_RECVCARD &v);
void Write(Node &n, const LED_WALL_DESC &v);
void Read(Node &n, LED_WALL_DESC &v);
void Read(Node &n, LED_VALUE_PAIR &v);

// ---- receiving cards ------------------------------------------------------------------
void Write(Node &n, const LED_COLOR_TEMP &v);
void Read(Node &n, LED_COLOR_TEMP &v);
void Write(Node &n, const LED_SCAN_PARAM &v);
void Read(Node &n, LED_SCAN_PARAM &v);
void Write(Node &n, const LED_GAMMA &v);
void Write(Node &n, const LED_RECVCARD_INFO &v);
// One "item" ("channel", "status") per entry, under the given element.
void WriteChannelList(Node &n, const std::list<LED_CHANNEL_STATUS> &list);

// ---- multifunction cards --------------------------------------------------------------
// "mfcardid" holding "id", then "ip".
void Write(Node &n, const LED_MFCARD_INFO &v);
void Read(Node &n, LED_MFCARD_INFO &v);
// "id" (the wall number) and "list" (one "item" per card).
void Write(Node &n, const LED_WALL_MFCARDS &v);
void Read(Node &n, LED_WALL_MFCARDS &v);
void Write(Node &n, const LED_TIMER &v);
void Read(Node &n, LED_TIMER &v);
// The texts of the "item" children as unsigned numbers (a switch list).
void ReadNumberList(Node &n, std::list<std::uint32_t> &values);

// A record under a named child (found or appended).
template <class T> void WriteChild(Node &n, const wchar_t *name, const T &v)
{
    Node sub = n.child(name);
    Write(sub, v);
}
template <class T> void ReadChild(Node &n, const wchar_t *name, T &v)
{
    Node sub = n.child(name);
    Read(sub, v);
}

} // namespace ledsdk
