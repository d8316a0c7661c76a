// The readers of the query records a log page sends (as the "record" child
// of its XML text): a user-log query, a user-log deletion's condition and a
// warning or event query. A field the page leaves out, or leaves empty,
// keeps the caller's value; numbers read as unsigned 32-bit values ("-1"
// reads 0, a value beyond 32 bits the largest one).
#pragma once

#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <platform/export.h>

#include <string>

namespace logbrowser {

// Loads the page's text and reads its "record" child. False (nothing read)
// when the text does not parse as XML.
PLEXA_API bool ReadUserlogQuery(const std::wstring &pageXml, QUERY_USERLOG_PARAM &query);
// Only "user", "starttime" and "endtime".
PLEXA_API bool ReadUserlogCondition(const std::wstring &pageXml, QUERY_USERLOG_PARAM &condition);
PLEXA_API bool ReadWarnEventQuery(const std::wstring &pageXml, QUERY_EVENT_PARAM &query);

// The starting values of the page queries.
PLEXA_API QUERY_USERLOG_PARAM DefaultUserlogQuery();  // "maxcount" 100
PLEXA_API QUERY_EVENT_PARAM DefaultWarnEventQuery();  // "maxcount" 20

} // namespace logbrowser
