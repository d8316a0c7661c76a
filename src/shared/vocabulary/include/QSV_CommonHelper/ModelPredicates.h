// Model families, LED controller types and small identifier conventions,
// defined in one place so no deliverable compares model names itself.
// "equals" and "contains" ignore ASCII case; model texts are the values of the
// constants in Constants.h. All functions are pure and thread-safe; text
// arguments must not be null unless stated.
#pragma once

#include <platform/export.h>

#include <string>

// --- Processor and device models ---------------------------------------------
PLEXA_API bool IsNoxa3000(const wchar_t *model);
PLEXA_API bool IsDYRK3000(const wchar_t *model);
PLEXA_API bool IsGROB01(const wchar_t *model);
// The two "Stelk" models answer true for every processor family below.
PLEXA_API bool IsNoxa5000(const wchar_t *model);
PLEXA_API bool IsOrv600(const wchar_t *model);
PLEXA_API bool IsOrv300(const wchar_t *model);
PLEXA_API bool IsOrv300N(const wchar_t *model);
PLEXA_API bool IsOrv620T(const wchar_t *model);
PLEXA_API bool IsQ5(const wchar_t *model);
PLEXA_API bool IsStelkProcessor(const wchar_t *model);
PLEXA_API bool IsNoxa3000MP(const wchar_t *model);
PLEXA_API bool IsVETHI3000(const wchar_t *model);
PLEXA_API bool IsTirVo(const wchar_t *model);
PLEXA_API bool IsZyloVirtual(const wchar_t *model);
PLEXA_API bool IsBILX1000(const wchar_t *model);
PLEXA_API bool IsBreloMontage(const wchar_t *model);
PLEXA_API bool IsDOVAOrZylo(const wchar_t *model);

// --- LED controller types (a combined "A@B@C" text answers for each member) ---
PLEXA_API bool IsLedCtrlType(const wchar_t *type);
PLEXA_API bool IsLedUsbType(const wchar_t *type);
PLEXA_API bool IsLedUsbstrModel(const wchar_t *type);
PLEXA_API bool IsLedY6Type(const wchar_t *type);
PLEXA_API bool IsLedZadW5strModel(const wchar_t *type);
PLEXA_API bool IsLedNova4In1Type(const wchar_t *type);
PLEXA_API bool IsLedNova660Type(const wchar_t *type);
PLEXA_API bool IsLedNova1600Type(const wchar_t *type);
PLEXA_API bool IsLedNova1260Type(const wchar_t *type);

// --- Channel counts, fiber and single texts -----------------------------------
PLEXA_API int GetBILXChannels(const std::wstring &model);
PLEXA_API bool IsFiberBILX(const wchar_t *text);
PLEXA_API bool IsFiberBILX_STL(const std::wstring &text);
PLEXA_API bool IsSingleBILX(const wchar_t *text);
PLEXA_API bool IsSingleBILXStl(const std::wstring &text);
// "word,first,second": first (>= 1) and second (>= 0) numbers of a fiber port.
PLEXA_API bool DecodeFiberBILX(const std::wstring &text, int *first, int *second);

// --- Identifiers ----------------------------------------------------------------
// Points into id behind its last "|" (or at its start); valid while id is unchanged.
PLEXA_API const wchar_t *GetTavekDevID(const std::wstring &id);
PLEXA_API void makeKvmDevId(const std::wstring &first, const std::wstring &second, std::wstring &out);
// The number behind the first "@" (or of the whole id), cut to 16 bits.
PLEXA_API int parseKvmDevId(const std::wstring &kvmDevId);
PLEXA_API bool IsSoip(const wchar_t *text);
PLEXA_API bool IsTVKDefault(const std::wstring &text);
// Skips leading "$"; null stays null.
PLEXA_API const wchar_t *GetIpVidelModel(const wchar_t *model);
PLEXA_API const wchar_t *GetIpVidelModelEx(const std::wstring &model);
// Lower case, and "/\*:?<>|" and blanks become ".".
PLEXA_API void StrToProKey(std::wstring &text);
// Side of the smallest square grid holding count cells; 0 below 1.
PLEXA_API int GetSquareNum(int count);
// A grid of count cells with at least as many columns as rows (1x1 below 1).
PLEXA_API void GetSquareRowCol(int count, int *rows, int *columns);
