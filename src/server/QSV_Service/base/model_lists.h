// Cube and LCD model names and the two model families the wall engine asks
// about: the KXL family and the LCD models driven through a Parvo protocol.
// Matching is a case-sensitive substring test of each entry in the model text.
#pragma once

#include <string>
#include <vector>

namespace qsv {

const std::vector<std::wstring> &KXL_MODEL_LIST();
const std::vector<std::wstring> &PARVO_MODEL_LIST();

bool MatchesModelList(const std::wstring &model, const std::vector<std::wstring> &list);
bool IsKXLModel(const std::wstring &model);
bool IsParvoModel(const std::wstring &model);

} // namespace qsv
