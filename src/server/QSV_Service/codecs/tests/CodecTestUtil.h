// Helpers of the codec tests: request bodies written by hand are turned into
// their UTF-16LE wire form and loaded the way a handler loads them, and
// response documents are saved to the wire form and parsed back before they
// are inspected, so every test crosses the real byte boundary.
#pragma once

#include <QSV_ServiceCodecs/CodecCore.h>

#include <pugixml.hpp>

#include <memory>
#include <string>

namespace svctest {

// The request root loaded from `xml` through its UTF-16LE bytes.
svc::Node LoadRequest(const std::wstring &xml);

// A response root ("response", version 1) for writers.
svc::Node NewResponse();
// The request's "record" element.
inline svc::Node Record(svc::Node &root) { return root.child(L"record"); }

// The response saved as UTF-16LE and parsed again into `doc`; returns the
// "record" element of the parsed copy.
pugi::xml_node Reparse(const svc::Node &response, pugi::xml_document &doc);

// Wide text of an attribute / child element text (UTF-8 in pugixml).
std::wstring Attr(pugi::xml_node n, const char *name);
std::wstring Text(pugi::xml_node n, const char *name);
// Names of the element's attributes / child elements, in order, joined by ",".
std::string AttrNames(pugi::xml_node n);
std::string ChildNames(pugi::xml_node n);
size_t CountChildren(pugi::xml_node n, const char *name);

} // namespace svctest
