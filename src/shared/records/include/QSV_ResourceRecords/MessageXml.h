// XML bodies of the pushed messages: root "message" version="1" with one
// "record" child that holds the message. The master writes them (one body per
// broadcast record, appended after the frame header), the client library
// reads them back into the record classes of MessageRecords.h. Writer and
// reader sit side by side so the two ends cannot drift apart.
//
// Every record but MESSAGE_KVM's starts with the attributes "action" (the
// code's name), "detail" and "MsgSendLevel". Codes without a body of their
// own get those three attributes only.
#pragma once

#include <QSV_ResourceRecords/XmlOut.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <pugixml.hpp>

#include <cstddef>
#include <string>

namespace wire {
class CTVKStreamBuffer;
}

// Contents of "record" for the message (attributes and children).
PLEXA_API void xml_write_message(rr::Out record, const TVKMSG &msg);
// Fills msg (made by CreateMessageRecord for the packet's code) from
// "record". The code afterwards is the one "action" names (0 when unknown),
// except for MESSAGE_KVM, whose record carries no header. Never changes the
// document; missing parts leave the record's defaults.
PLEXA_API void xml_read_message(pugi::xml_node record, TVKMSG &msg);

// The whole body document.
PLEXA_API void WriteMessageDocument(pugi::xml_document &doc, const TVKMSG &msg);
// Appends the body to a frame buffer: UTF-16LE, raw, no declaration, no BOM.
// False when the buffer has failed (the append is then lost).
PLEXA_API bool WriteMessageBody(const TVKMSG &msg, wire::CTVKStreamBuffer &buffer);
// The body as UTF-16 text (tests, logs).
PLEXA_API std::u16string WriteMessageText(const TVKMSG &msg);
// Decodes a body of `units` UTF-16 code units into the record class of
// `code`. Malformed text gives the empty record of that class. Never null.
PLEXA_API TVKMSG_PTR ReadMessageBody(int32_t code, const char16_t *body, std::size_t units);

// One resource inside a message: "item" in the full form with detail, else
// the type's short form (header only when the record is not of that class).
PLEXA_API void WriteResourceItem(rr::Out record, bool detail, int type, const TVK_RESOURCE &resource);
// Common attributes "action", "detail", "MsgSendLevel".
PLEXA_API void WriteMessageCommon(rr::Out record, const TVKMSG &msg);
PLEXA_API void ReadMessageCommon(pugi::xml_node record, TVKMSG &msg);
