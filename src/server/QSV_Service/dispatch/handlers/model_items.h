// The item writers of the supported-model and xml_ui answers. Both answers
// are record text built by hand (one "item" block per resource type), so
// the writers append to a wide text stream. Names that come from the
// database or from devices are escaped; stored xml_ui texts go in as they
// stand when they are well-formed XML.
#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace qsv::handlers {

// One display-device model as answered for RT_LEDCELL.
struct DEVICE_MODEL_INFO {
    std::int32_t output = 0;
    std::wstring model;
    std::wstring dispModel;
    std::wstring modeltype;
    std::wstring controlmode;
    std::wstring controlflag;
    std::wstring lcdTypeflag;
    std::uint32_t poweron = 0;
    std::uint32_t poweroff = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t horRecvNum = 1;
    std::uint16_t verRecvNum = 1;
    std::list<std::pair<std::uint16_t, std::uint16_t>> resolutions; // (width, height)
};

// Model names already written in one answer, compared without regard to case.
using WrittenModels = std::set<std::wstring>;

void WriteTypeBlockOpen(std::wostringstream &out, int type);
void WriteTypeBlockClose(std::wostringstream &out);
void WriteModelPairItem(std::wostringstream &out, const std::wstring &model, const std::wstring &dispModel);
void WriteModelNameItem(std::wostringstream &out, const std::wstring &model);
void WriteDeviceModelInfoItems(std::wostringstream &out, const std::list<DEVICE_MODEL_INFO> &models);
// The models of one type: "common" and names written before are skipped;
// a matrix model "output@model" is answered as the model with its output.
void WriteTypedModelItems(std::wostringstream &out, int type, const std::list<std::wstring> &models,
                          const std::wstring &typeName, WrittenModels &written);
void WriteXmlUIItems(std::wostringstream &out, int type, const std::list<std::pair<std::wstring, std::wstring>> &list);

} // namespace qsv::handlers
