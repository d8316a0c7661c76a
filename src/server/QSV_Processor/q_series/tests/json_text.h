// Test documents written as JSON text, shared by the reader tests.
#pragma once

#include <cpprest/json.h>

#include <string>

namespace qseriestest {

inline web::json::value J(const std::string &text) { return web::json::value::parse(text); }

} // namespace qseriestest
