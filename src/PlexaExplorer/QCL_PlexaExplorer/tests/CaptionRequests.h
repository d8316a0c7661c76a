// What the caption settings send to the client library's fake master, read
// back as XML: the record a save request (0x9003) carries for a key.
#pragma once

#include "FakeMaster.h"

#include "options/CaptionSettings.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>

namespace explorertest {

// The items of the record stored under `key` by a save request, by name.
inline explorer::OptionValues SavedCaptionRecord(const fake::Received &r, const std::wstring &key = L"#OSD")
{
    pugi::xml_document doc;
    const std::string body = pugi::as_utf8(r.body);
    EXPECT_TRUE(doc.load_buffer(body.data(), body.size()));
    pugi::xml_node table = doc.document_element().child("table");
    EXPECT_EQ(pugi::as_wide(table.attribute("name").value()), explorer::kCaptionTable);
    pugi::xml_node item = table.child("record").child("item");
    EXPECT_EQ(pugi::as_wide(item.attribute("oid").value()), key);
    explorer::OptionValues values;
    for (pugi::xml_node i : item.child("data").child("VResource").child("param").children("item"))
        values.emplace(pugi::as_wide(i.attribute("name").value()), pugi::as_wide(i.attribute("value").value()));
    return values;
}

} // namespace explorertest
