// Model predicates and identifier helpers (see ModelPredicates.h).
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/Constants.h>

#include "NumParse_p.h"
#include "TextUtil_p.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

using qsv_detail::equalsNoCase;
using qsv_detail::findNoCase;

namespace {

// equalsAny takes addresses of std::wstring objects, so this name has to be an object and not a
// bare literal.
const std::wstring kGrob01 = L"Moravik RASK-41";

// Compares whole names, ignoring case. A null model matches nothing, which lets the predicates
// built on it alone be called with null. The list holds pointers, so the model constants are not
// copied for each question.
bool equalsAny(const wchar_t *model, std::initializer_list<const std::wstring *> values)
{
    if (model == nullptr)
        return false;
    const std::wstring m = model;
    for (const std::wstring *v : values)
        if (equalsNoCase(m, *v))
            return true;
    return false;
}

bool contains(const wchar_t *text, const wchar_t *part) { return findNoCase(text, part) != nullptr; }

// The two models behind this test also satisfy the IsOrv predicates and IsQ5. Those predicates are
// therefore not exclusive: for such a model several are true at once, and a chain of ifs over them
// depends on its order.
bool isStelk(const wchar_t *m) { return equalsAny(m, {&MORAVIK_NOXA3000PLUS_MODEL, &MORAVIK_STELK5000_MODEL}); }

} // namespace

bool IsNoxa3000(const wchar_t *m) { return equalsAny(m, {&MORAVIK_NOXA3000_MODEL, &MORAVIK_NOXA3400_MODEL}); }
bool IsDYRK3000(const wchar_t *m) { return equalsAny(m, {&MORAVIK_NOXA700_MODEL, &MORAVIK_NOXA_VASK3000_MODEL}); }
bool IsGROB01(const wchar_t *m) { return equalsAny(m, {&kGrob01}); }
// This list includes both models of isStelk, so they count here as well as in IsStelkProcessor.
bool IsNoxa5000(const wchar_t *m)
{
    return equalsAny(m, {&MORAVIK_NOXA3000PLUS_MODEL, &MORAVIK_STELK5000_MODEL, &MORAVIK_NOXA5000_MODEL,
                         &MORAVIK_DYRK5000_MODEL, &MORAVIK_VASK5000_MODEL, &MORAVIK_NOXA5400_MODEL});
}
bool IsOrv600(const wchar_t *m) { return isStelk(m) || equalsAny(m, {&MORAVIK_ORV600_MODEL}); }
bool IsOrv300(const wchar_t *m) { return isStelk(m) || equalsAny(m, {&MORAVIK_ORV300_MODEL}); }
bool IsOrv300N(const wchar_t *m) { return isStelk(m) || equalsAny(m, {&MORAVIK_ORV300N_MODEL}); }
bool IsOrv620T(const wchar_t *m) { return isStelk(m) || equalsAny(m, {&MORAVIK_ORV620T_MODEL}); }
bool IsQ5(const wchar_t *m) { return isStelk(m) || equalsAny(m, {&MORAVIK_Q5_MODEL}); }
bool IsStelkProcessor(const wchar_t *m) { return isStelk(m); }
bool IsNoxa3000MP(const wchar_t *m) { return equalsAny(m, {&MORAVIK_NOXA3000MP_MODEL}); }
bool IsVETHI3000(const wchar_t *m) { return equalsAny(m, {&MORAVIK_VETHI3000_MODEL}); }
bool IsTirVo(const wchar_t *m) { return equalsAny(m, {&MORAVIK_TIRVO_MODEL}); }
bool IsZyloVirtual(const wchar_t *m) { return equalsAny(m, {&MORAVIK_ZYLOVIRTUAL_MODEL}); }
bool IsBILX1000(const wchar_t *m) { return equalsAny(m, {&MORAVIK_BILX1000_MODEL, &MORAVIK_BILX1000F_MODEL}); }
bool IsBreloMontage(const wchar_t *m) { return equalsAny(m, {&MORAVIK_BRELO_MONTAGE_MODEL}); }
// Searches for a part of the text, so longer model names that contain either constant match too.
bool IsDOVAOrZylo(const wchar_t *m)
{
    return contains(m, MORAVIK_DOVA_MODEL.c_str()) || contains(m, MORAVIK_ZYLO_MODEL.c_str());
}

// Matches the general part shared by the more specific LED tests: "LED-Y4" is true here and in
// IsLedUsbType, so a caller that tells the types apart must ask the specific ones first.
bool IsLedCtrlType(const wchar_t *t) { return contains(t, L"LED"); }
bool IsLedUsbType(const wchar_t *t) { return contains(t, L"LED-Y4"); }
// Needs the whole text: "LED-Y4-2" passes IsLedUsbType but not this test.
bool IsLedUsbstrModel(const wchar_t *t) { return t != nullptr && equalsNoCase(t, L"LED-Y4"); }
bool IsLedY6Type(const wchar_t *t) { return contains(t, L"LED-Y6"); }
bool IsLedZadW5strModel(const wchar_t *t) { return contains(t, L"LED-W5"); }
bool IsLedNova4In1Type(const wchar_t *t) { return contains(t, L"LED-NOVA4IN1"); }
bool IsLedNova660Type(const wchar_t *t) { return contains(t, L"LED-NOVA660"); }
bool IsLedNova1600Type(const wchar_t *t) { return contains(t, L"LED-NOVA1600"); }
bool IsLedNova1260Type(const wchar_t *t) { return contains(t, L"LED-NOVA1260"); }

// Whole names are tried first, then the family found by a part of the name, then the list with 4
// channels. The first step that matches returns, so moving a step can change the count of a model
// that fits two of them. Unknown models give 0.
int GetBILXChannels(const std::wstring &model)
{
    const wchar_t *m = model.c_str();
    if (equalsAny(m,
                  {&MORAVIK_NOXA3300BILX_MODEL, &MORAVIK_BILX1000_MODEL, &MORAVIK_NOXA_WIRT3000_MODEL,
                   &MORAVIK_NOXA_DWEZ310X_MODEL, &MORAVIK_NOXA3000PLUS_MODEL, &MORAVIK_STELK5000_MODEL,
                   &MORAVIK_NOXA5000_MODEL, &MORAVIK_DYRK5000_MODEL, &MORAVIK_VASK5000_MODEL, &MORAVIK_NOXA5400_MODEL}))
        return 8;
    // This step always returns for the family: its one listed exception gets 0 and never reaches
    // the list below.
    if (contains(m, MORAVIK_NOXA3_MODEL.c_str()))
        return equalsAny(m, {&MORAVIK_NOXA300I_MODEL}) ? 0 : 8;
    if (equalsAny(m, {&MORAVIK_NOXA700_MODEL, &MORAVIK_NOXA_VASK3000_MODEL, &MORAVIK_BILX1000F_MODEL}))
        return 4;
    return 0;
}

bool IsFiberBILX(const wchar_t *t) { return contains(t, L"Fiber"); }
bool IsFiberBILX_STL(const std::wstring &t) { return contains(t.c_str(), L"Fiber"); }
bool IsSingleBILX(const wchar_t *t) { return contains(t, L"single"); }
bool IsSingleBILXStl(const std::wstring &t) { return contains(t.c_str(), L"single"); }

// Reads two numbers from comma-separated text: the first positive one, then the first after it
// that is not negative. "3,5" gives 3 and 5; "x,2,-1,4" skips "x" and "-1" and gives 2 and 4. "3"
// alone gives 3 and -1 and returns false.
bool DecodeFiberBILX(const std::wstring &text, int *first, int *second)
{
    int f = 0;
    int s = -1;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(L',', start);
        const std::wstring piece = text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        bool stop = false;
        try {
            const int n = std::stoi(piece);
            if (f < 1) {
                f = n;
            } else if (s < 0) {
                s = n;
                // Only a positive second number ends the scan early. After a 0 the loop runs on,
                // but s is no longer negative, so later pieces change nothing: "3,0,7" gives 3 and
                // 0.
                stop = n > 0;
            }
        } catch (const std::exception &) {
            // a piece without a number (or out of range) changes nothing
        }
        if (stop || comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
    // Both outputs are written on failure too, so the return value must be looked at before they
    // are used.
    if (first != nullptr)
        *first = f;
    if (second != nullptr)
        *second = s;
    return f >= 1 && s >= 0;
}

// "a|b|7" gives "7", and an id without a bar is returned whole. The pointer leads into the
// caller's string and is valid only as long as that string lives unchanged.
const wchar_t *GetTavekDevID(const std::wstring &id)
{
    const std::size_t bar = id.rfind(L'|');
    return bar == std::wstring::npos ? id.c_str() : id.c_str() + bar + 1;
}

// The counterpart of parseKvmDevId, which splits at the first "@"; the first part must therefore
// hold none.
void makeKvmDevId(const std::wstring &first, const std::wstring &second, std::wstring &out)
{
    out = first + L"@" + second;
}

// Keeps the low 16 bits of the number after the first "@", or of the whole text when there is
// none: "12@70000" gives 70000 - 65536 = 4464. Text without digits gives 0.
int parseKvmDevId(const std::wstring &kvmDevId)
{
    const std::size_t at = kvmDevId.find(L'@');
    const wchar_t *number = at == std::wstring::npos ? kvmDevId.c_str() : kvmDevId.c_str() + at + 1;
    return static_cast<int>(static_cast<unsigned>(qsv_detail::wtoi(number)) & 0xFFFFu);
}

bool IsSoip(const wchar_t *text) { return text != nullptr && qsv_detail::startsWithNoCase(text, SOIP_PREFIX); }
bool IsTVKDefault(const std::wstring &text) { return qsv_detail::startsWithNoCase(text, TVKDEFAULT); }

// Skips leading "$" signs only: "$$X" gives "X", and a text of nothing but "$" gives an empty
// string. The result points into the argument, and null stays null.
const wchar_t *GetIpVidelModel(const wchar_t *model)
{
    if (model == nullptr)
        return nullptr;
    while (*model == L'$')
        ++model;
    return model;
}

const wchar_t *GetIpVidelModelEx(const std::wstring &model) { return GetIpVidelModel(model.c_str()); }

// Works in place, one character for one, so the length is unchanged: "C:\My File" becomes
// "c..my.file". Different texts can end up as the same key, so the original cannot be recovered
// from it.
void StrToProKey(std::wstring &text)
{
    for (auto &c : text) {
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
        switch (c) {
        case L'/':
        case L'\\':
        case L'*':
        case L':':
        case L'?':
        case L'<':
        case L'>':
        case L'|':
        case L' ': c = L'.'; break;
        default: break;
        }
    }
}

int GetSquareNum(int count)
{
    if (count < 1)
        return 0;
    int i = 1;
    // The product is taken in 64 bits, because for a count near INT_MAX the last square tried no
    // longer fits an int. For 10 the loop passes 3 (9 is too small) and stops at 4.
    while (static_cast<long long>(i) * i < count)
        ++i;
    return i;
}

// Finds an exact grid, with no cell left over and at least as many columns as rows. For 12 the
// search starts at 4, which divides it: 3 rows of 4. For 7 it starts at 3 and gets to 7: 1 row of
// 7. A count below 1 gives 1 by 1.
void GetSquareRowCol(int count, int *rows, int *columns)
{
    int r = 1;
    int c = 1;
    if (count >= 1) {
        // The loop always finds a divisor, at the latest the count itself.
        for (int d = GetSquareNum(count); d <= count; ++d) {
            if (count % d == 0) {
                c = d;
                r = count / d;
                break;
            }
        }
    }
    if (rows != nullptr)
        *rows = r;
    if (columns != nullptr)
        *columns = c;
}
