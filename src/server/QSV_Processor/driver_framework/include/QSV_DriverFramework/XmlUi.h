// The xml_ui writer of option descriptions: root "xml_ui" version 1, the
// items under "param", then the groups under "group", printed without
// formatting or declaration; an empty element is printed "<name />".
#pragma once

#include <QSV_DriverInterface/PropertyRecords.h>

#include <map>
#include <string>

namespace drvfw {

std::wstring WriteXmlUi(const PROPERTY_DESCRIPTION &description);

// The test-pattern options of the processors that show them: the output
// type (always "TEST_PIC_0"), grid count, red, blue and green, and one group
// of them. `stored` holds the values shown; grid count and red are set to
// "1" and "255" first, blue and green are never set.
void DescribeTestPatterns(std::map<std::wstring, std::wstring> &stored, PROPERTY_DESCRIPTION &description);

} // namespace drvfw
