// Helpers of the engine's tests: small descriptions, hex texts, waiting.
#pragma once

#include "PS_Coder.h"
#include "PS_ProcessLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace psdk::test {

// An answered command reports its device's module: tests compare the status part.
constexpr std::uint32_t kOk = 0;

inline std::string Hex(const std::vector<std::uint8_t> &bytes)
{
    static const char d[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ' ';
        out += d[bytes[i] >> 4];
        out += d[bytes[i] & 15];
    }
    return out;
}

inline std::vector<std::uint8_t> Bytes(const std::string &hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// A document holding one element parsed from text (kept alive with it).
struct Element {
    explicit Element(const std::string &xml) { EXPECT_TRUE(doc.load_string(xml.c_str())) << xml; }
    pugi::xml_node Node() const { return doc.first_child(); }
    pugi::xml_document doc;
};

inline bool LoadTestProc(CCoder &coder) { return coder.LoadFile(PSDK_TEST_PROTOCOL); }

// Result fields in the given order.
inline std::vector<ResultItem> Fields(std::initializer_list<std::pair<const wchar_t *, std::wstring>> pairs)
{
    std::vector<ResultItem> out;
    for (const auto &[k, v] : pairs)
        out.push_back(ResultItem{k, v, {}, {}, {}, {}});
    return out;
}

inline bool WaitFor(const std::function<bool()> &cond, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A connection the test can close and wait for: its last notification
// still reads the description, so the description must outlive it.
class TestLink : public CProcessLink {
public:
    using CProcessLink::CProcessLink;
    // Closes, waits until the disconnect has run, drops the caller's reference.
    void CloseAndRelease()
    {
        AddRef();
        if (IsOpen()) {
            Close();
            WaitFor([this] { return down_.load(); }, std::chrono::seconds(5));
        }
        Release();
        Release();
    }

protected:
    void OnDisconnect() override
    {
        CProcessLink::OnDisconnect();
        down_ = true;
    }

private:
    std::atomic<bool> down_{false};
};

} // namespace psdk::test
