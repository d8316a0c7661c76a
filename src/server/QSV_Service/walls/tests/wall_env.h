// Support of the wall tests: a runtime folder with the fake main database,
// a resource manager over it and a wall registry over that manager; record
// builders for walls, cubes, processors and windows; a capture of the
// messages the walls broadcast.
#pragma once

#include "multi_wall.h"
#include "test_env.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace walltest {

std::shared_ptr<WALL_RESOURCE> Wall(const std::wstring &id, uint32_t rows, uint32_t cols, uint32_t unitW = 1920,
                                    uint32_t unitH = 1080);
std::shared_ptr<CUBE_RESOURCE> Cube(const std::wstring &id, uint32_t rows = 1, uint32_t cols = 1, uint32_t unitW = 1920,
                                    uint32_t unitH = 1080, TVK_POINT index = {}, int type = RT_CUBE);
std::shared_ptr<PROCESSOR_RESOURCE> Processor(const std::wstring &id, const std::wstring &model, uint32_t rows,
                                              uint32_t cols, uint32_t unitW = 1920, uint32_t unitH = 1080);
WALL_PROCESSOR ProEntry(const std::wstring &id, TVK_POINT begin, TVK_POINT end, bool master = true);
DISPLAY_OUTPUT Output(uint32_t slot, uint32_t channel, TVK_POINT cube, const std::wstring &ip = L"10.0.0.5");
qsv::WndPtr Window(uint32_t handle, int32_t type, TVK_RECT rect);

// The messages broadcast while alive (BroadcastMessages / BroadcastMessage).
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    std::vector<std::shared_ptr<TVKMSG>> Take();

private:
    std::shared_ptr<std::pair<std::mutex, std::vector<std::shared_ptr<TVKMSG>>>> m_shared;
};

// A resource manager over the fake main database and a registry over it.
class WallFixture {
public:
    WallFixture();
    ~WallFixture();
    // Stores records through the manager (the registry hears of walls).
    void Add(const TVK_RESOURCE_LIST &records);
    void Modify(int type, const TVK_RESOURCE_LIST &records);
    void Delete(const TVK_RESOURCE_LIST &records);
    // A wall built directly from a record, outside the registry.
    std::shared_ptr<qsv::CWall> Build(std::shared_ptr<WALL_RESOURCE> record);

    resmgrtest::RuntimeDir dir;
    std::unique_ptr<qsv::CTVKResourceMgr> res;
    std::unique_ptr<qsv::CMultiWall> walls;
};

} // namespace walltest
