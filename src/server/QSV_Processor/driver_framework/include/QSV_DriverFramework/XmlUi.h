// The xml_ui writer of option descriptions: root "xml_ui" version 1, the
// items under "param", then the groups under "group", printed without
// formatting or declaration; an empty element is printed "<name />".
#pragma once

#include <QSV_DriverInterface/PropertyRecords.h>

#include <string>

namespace drvfw {

std::wstring WriteXmlUi(const PROPERTY_DESCRIPTION &description);

} // namespace drvfw
