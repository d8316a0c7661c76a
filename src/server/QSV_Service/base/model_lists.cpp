// Cube and LCD model lists (see model_lists.h).
#include "model_lists.h"

#include <QSV_CommonHelper/Constants.h>

namespace qsv {

namespace models {
const wchar_t *const KXL_X2 = L"KXL-X2";
const wchar_t *const KXL_X2_PLUS = L"KXL-X2+";
const wchar_t *const KXL_H2DL_PLUS = L"KXL-H2DL+";
const wchar_t *const KXL_H2DL = L"KXL-H2DL";
const wchar_t *const KXL_X2DL_PLUS = L"KXL-X2DL+";
const wchar_t *const KXL_X2DL_PLUS2 = L"KXL-X2DL+2";
const wchar_t *const KXL_X2DL_PLUS_II = L"KXL-X2DL+II";
const wchar_t *const KXL_H2DL_21 = L"KXL-H2DL(21)";
const wchar_t *const KXL_X2DL_PLUS_II_21 = L"KXL-X2DL+II(21)";
const wchar_t *const KXL_X2_PLUS_11 = L"KXL-X2+(11)";
const wchar_t *const LCD_ZR4601 = L"L-ZR4601";
const wchar_t *const LCD_ZR4602 = L"L-ZR4602";
const wchar_t *const LCD_ZR4603_KXL2 = L"L-ZR4603(KXL2)";
const wchar_t *const LCD_ZR4603 = L"L-ZR4603";
const wchar_t *const PARVO_ENTRIES[] = {
    L"L-ZR4703",        L"L-ZR6003",        L"L-MT5503",        L"L-MT5513",    L"L-MT4713", L"L-MT4603",
    L"L-MT5523",        L"L-MT4623",        L"L-MT5533",        L"L-MT4608",    L"L-MT4618", L"L-MT4618(L)",
    L"L-MT4628",        L"L-MT4628(L)",     L"L-MT5518",        L"L-MT5518(L)", L"L-MT5528", L"L-MT5528(L)",
    L"PARVO1-Protocol", L"PARVO2-Protocol", L"PARVO3-Protocol",
};
const wchar_t *const KXL_U3J_A = L"KXL-U3J-A";
const wchar_t *const KXL_P3L5_L = L"KXL-P3L5-L";
const wchar_t *const HALVO_P3L5_L = L"HALVO-P3L5-L";
const wchar_t *const CUSTOM_T_DLP = L"Custom(T-DLP)";
} // namespace models

const std::vector<std::wstring> &KXL_MODEL_LIST()
{
    using namespace models;
    static const std::vector<std::wstring> list = {
        KXL_X2,      KXL_X2_PLUS,         KXL_H2DL_PLUS,  KXL_H2DL,   KXL_X2DL_PLUS, KXL_X2DL_PLUS2,  KXL_X2DL_PLUS_II,
        KXL_H2DL_21, KXL_X2DL_PLUS_II_21, KXL_X2_PLUS_11, LCD_ZR4601, LCD_ZR4602,    LCD_ZR4603_KXL2,
    };
    return list;
}

const std::vector<std::wstring> &PARVO_MODEL_LIST()
{
    // The last two entries are copies of the vocabulary's exported constants,
    // taken on first use (after the vocabulary library has loaded).
    static const std::vector<std::wstring> list = [] {
        std::vector<std::wstring> l(std::begin(models::PARVO_ENTRIES), std::end(models::PARVO_ENTRIES));
        l.push_back(PARVO_345);
        l.push_back(PARVO_740);
        return l;
    }();
    return list;
}

bool MatchesModelList(const std::wstring &model, const std::vector<std::wstring> &list)
{
    for (const auto &entry : list)
        if (entry.size() <= model.size() && model.find(entry) != std::wstring::npos)
            return true;
    return false;
}

bool IsKXLModel(const std::wstring &model) { return MatchesModelList(model, KXL_MODEL_LIST()); }
bool IsParvoModel(const std::wstring &model) { return MatchesModelList(model, PARVO_MODEL_LIST()); }

} // namespace qsv
