// The Q Series tests' fixture: a simulated processor on 127.0.0.1 with two
// screens (screen 1 with its first output at (100, 50), screen 2 without
// outputs), user "u" with password "p".
#pragma once

#include "QSeriesSimulator.h"

#include <gtest/gtest.h>

namespace q5test {

inline void Populate(qsim::Simulator &sim)
{
    sim.SetUser("u", "p");
    qsim::Screen one;
    one.screenId = 1;
    one.name = "left";
    one.row = 1;
    one.column = 2;
    one.width = 3840;
    one.height = 1080;
    one.interfaces = {{100, 50, 1920, 1080}, {2020, 50, 1920, 1080}};
    sim.AddScreen(one);
    qsim::Screen two;
    two.screenId = 2;
    two.name = "right";
    sim.AddScreen(two);
}

// The last request of a path, or null JSON.
inline web::json::value Last(qsim::Simulator &sim, const std::string &path)
{
    auto requests = sim.Requests(path);
    return requests.empty() ? web::json::value::null() : requests.back().body;
}

inline int32_t At(const web::json::value &o, std::initializer_list<const char *> path)
{
    web::json::value v = o;
    for (const char *key : path) {
        if (!v.is_object() || !v.has_field(key))
            return -99999;
        v = v.at(key);
    }
    return v.is_number() ? v.as_integer() : -99999;
}

} // namespace q5test
