// Writers that let the shared response records (CmdResultDetail, TUSERLOG)
// write the master's own result records: each forwards the "record" element
// to the codec writer of its type. Found by argument-dependent lookup when a
// response of that type is written.
#pragma once

#include <QSV_ServiceCodecs/OptionRecords.h>
#include <QSV_ServiceCodecs/ServerRecords.h>

#include <pugixml.hpp>

namespace svc {

inline void xml_write_record_value(pugi::xml_node e, const PLEXA_RELATED_INFO &v)
{
    Node n(e, 1);
    xml_write_related_info(n, v);
}

inline void xml_write_record_value(pugi::xml_node e, const GET_USER_RIGHT_RSP &v)
{
    Node n(e, 1);
    xml_write_user_right_rsp(n, v);
}

} // namespace svc

// The option value is a type of the shared records, in the global namespace,
// so its writer must live there to be found.
inline void xml_write_record_value(pugi::xml_node e, const svc::PARAM_CONTENT &v)
{
    svc::Node n(e, 1);
    svc::xml_write_param_content(n, v);
}
