// State of the in-memory resource-database plug-in built for the tests
// (fake_resdb.cpp). A test reaches it through FakeResDB_State() of the
// same loaded file.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct FakeEntry {
    TVK_RESOURCE_PTR record;
    std::wstring group;
};

struct FakeState {
    std::mutex lock;
    std::map<std::wstring, FakeEntry> rows;      // committed rows by id
    std::map<std::wstring, int> leaf;            // group id -> leaf type
    std::map<std::wstring, std::wstring> custom; // custom data
    // parameter-file rows: "file|device|channel|output|model" -> (key, value) list
    std::map<std::wstring, std::list<std::pair<std::wstring, std::wstring>>> params;
    std::vector<std::string> events;             // "begin", "end", "add:<id>" ...
    std::map<std::wstring, int> queriedById;     // lookups by id, per id asked
    int openBatches = 0;
    // Answered by the look-ups by name instead of success when not 0.
    std::uint64_t queryByNameAnswer = 0;
    // Answered by the enumerations (by type, by group, a page of a type)
    // instead of success when not 0, after the rows are appended: a read
    // cut short.
    std::uint64_t enumAnswer = 0;
    // Called as a batch begins, without the lock: a test holds writers there.
    std::function<void()> beforeBatch;
};

using FakeStateFn = FakeState *(*)();
