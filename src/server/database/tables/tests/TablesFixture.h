// A fresh resource database from the schema script in a per-test temporary
// folder, with helpers to call table slots and look at rows.
#pragma once

#include "TableCommon_p.h"
#include "Engine_p.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

namespace resdb::test {

// Names the (record name, full record) cases of a table's round trip:
// "ascii_full", "non_ascii_brief" and so on.
inline std::string NameAndFormCase(const ::testing::TestParamInfo<std::tuple<std::wstring, bool>> &info)
{
    const std::wstring &name = std::get<0>(info.param);
    bool ascii = true;
    for (wchar_t c : name)
        ascii = ascii && static_cast<unsigned long>(c) < 128;
    return std::string(ascii ? "ascii_" : "non_ascii_") + (std::get<1>(info.param) ? "full" : "brief");
}

class TablesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Slot calls with the result returned.
    TVKRESULT Add(CTVKResourceTable &t, TVK_RESOURCE_PTR r, const std::wstring &group,
                  const std::wstring &user = L"RT_USER.admin");
    TVKRESULT Update(CTVKResourceTable &t, TVK_RESOURCE_PTR r, const std::wstring &group,
                     const std::wstring &user = L"RT_USER.admin");
    TVKRESULT Modify(CTVKResourceTable &t, TVK_RESOURCE_PTR r, std::wstring *group = nullptr);
    TVKRESULT Delete(CTVKResourceTable &t, TVK_RESOURCE_PTR r, const std::wstring &user = L"RT_USER.admin",
                     std::wstring group = {}, TVK_RESOURCE_LIST *deleted = nullptr);
    TVKRESULT Move(CTVKResourceTable &t, TVK_RESOURCE_PTR r, const std::wstring &to, std::wstring *from = nullptr);
    // The record of one id read back, detailed or brief; null when absent.
    TVK_RESOURCE_PTR Read(CTVKResourceTable &t, const std::wstring &oid, bool detail);
    // Every row of a group read back in natural name order.
    TVK_RESOURCE_LIST ReadGroup(CTVKResourceTable &t, const std::wstring &group, bool detail);

    long Count(const std::string &sql);
    long Count(const std::string &sql, const std::wstring &value);
    void Exec(const std::string &sql);

    std::filesystem::path m_dir;
    Connection db;
};

constexpr TVKRESULT Res(uint32_t status) { return MakeResult(status); }

} // namespace resdb::test
