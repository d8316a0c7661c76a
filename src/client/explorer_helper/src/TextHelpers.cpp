// Language, text and format helpers.
#include <QCL_PlexaExplorerHelper/TextHelpers.h>

#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include "Guid_p.h"
#include "Text_p.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <QFontMetrics>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cwctype>

namespace {

const std::wstring &ProgramText(const std::wstring &key) { return getLangDesc(ProgramModuleName(), key); }

// A null key is looked up as an empty one. When the program has no text, type 0 reads "Unknown"
// and other types show the key itself.
std::wstring LocalName(const wchar_t *key, int type)
{
    const std::wstring name = key ? key : L"";
    const std::wstring &text = ProgramText(name);
    if (!text.empty())
        return text;
    return type == 0 ? L"Unknown" : name;
}

// The text of key after " - " (the master board) or alone (a slot), else
// the fallback.
std::wstring BoardText(const wchar_t *key, const wchar_t *fallback)
{
    const std::wstring &text = ProgramText(key);
    if (text.empty())
        return fallback;
    return std::wstring(key) == L"IDS_MASTER_BOARD" ? L" - " + text : text;
}

} // namespace

void GetLangFilePath(std::wstring &out) { out = getLangPath(); }

void GetLanglocaleW(std::wstring &out)
{
    std::wstring language;
    // "auto" hands the choice to the UI language, and a null answer from there becomes an empty
    // text. Whatever is then neither chs nor cht, the empty text included, ends as en_US.
    GetOidValueFromXML(L"language", language, L"Lang");
    if (core_text::SameNoCase(language, L"auto"))
        language = getUIlang() ? getUIlang() : L"";
    if (core_text::SameNoCase(language, L"chs"))
        out = L"zh_CN";
    else if (core_text::SameNoCase(language, L"cht"))
        out = L"zh_TW";
    else
        out = L"en_US";
}

void GetLanglocaleA(std::string &out)
{
    std::wstring wide;
    GetLanglocaleW(wide);
    out = shared::UTF16ToUTF8(wide);
}

std::wstring WndType2LocalStr(const int &type) { return LocalName(WindowType2Str(type), type); }

void ConvertUuidToTString(const GUID &g, std::wstring &out)
{
    out = core_guid::Text(g);
    for (wchar_t &c : out)
        c = wchar_t(std::towupper(wint_t(c)));
}

// measure gives a width in pixels, negative when it can't tell. out is cleared before text is
// copied, so text must not point into out; a null text or a negative length leaves out empty.
void FitTextToWidth(const std::function<int(const std::wstring &)> &measure, const wchar_t *text, int length, int limit,
                    std::wstring &out)
{
    out.clear();
    if (!text || length < 0)
        return;
    const std::wstring whole(text, std::size_t(length));
    const int dots = measure(L"...");
    const int space = measure(L" ");
    const int width = measure(whole);
    // A text of 30 characters becomes its first 29 plus the dots, 32 in all; one of 29 gets a
    // single space.
    if (dots < 0 || space <= 0 || width < 0) {
        // Not measurable: cut long texts, pad short ones to a fixed length.
        if (length >= 30)
            out = whole.substr(0, 29) + L"...";
        else
            out = whole + std::wstring(std::size_t(30 - length), L' ');
        return;
    }
    // The room for the dots is held back even from a text that would fit without them: with limit
    // 100 and dots 9, a width of 95 is cut because it exceeds 91.
    if (width > limit - dots) {
        int sum = 0;
        for (wchar_t c : whole) {
            out += c;
            const int w = measure(std::wstring(1, c));
            // A character measured as zero or negative counts as 1, so each one moves the sum
            // towards the limit.
            sum += w > 0 ? w : 1;
            if (sum >= limit - dots)
                break;
        }
        out += L"...";
        return;
    }
    // Here width is at most limit - dots, so the room left to fill is never negative.
    out = whole;
    const int q = (limit - width) / space, r = (limit - width) % space;
    if (q - r > 0)
        out += std::wstring(std::size_t(q - r), L' ');
}

void AdjuestText(QPainter *painter, const wchar_t *text, int length, std::wstring &out)
{
    const int limit = GetMaxNamePixel(true);
    if (!painter) {
        // Without a painter there are no font metrics; the -1 sends FitTextToWidth down its
        // fixed-length branch, where limit plays no part.
        FitTextToWidth([](const std::wstring &) { return -1; }, text, length, limit, out);
        return;
    }
    const QFontMetrics metrics = painter->fontMetrics();
    FitTextToWidth([&](const std::wstring &t) { return metrics.horizontalAdvance(QString::fromStdWString(t)); }, text,
                   length, limit, out);
}

void FormatProcSlotIp(const std::wstring &model, const std::wstring &host, const std::wstring &address,
                      std::wstring &out)
{
    // The plain address is the answer of each early return below. It is written before host and
    // model are read, so out must not be the same string as either.
    out = address;
    auto contains = [&](const std::wstring &family) { return core_text::ContainsNoCase(model, family); };
    // Tested before the slot families, so a model that matches both lists keeps its plain address.
    // MORAVIK_MODEL must match as a whole, the other two anywhere in the name.
    if (contains(MORAVIK_BARVO_MODEL) || contains(MORAVIK_DOVA_MODEL) || core_text::SameNoCase(model, MORAVIK_MODEL))
        return;
    if (!contains(MORAVIK_NOXA700_MODEL) && !contains(MORAVIK_NOXA3_MODEL) && !contains(MORAVIK_NOXA1_MODEL))
        return;
    // Built once, from the program's language texts.
    static const std::wstring master = BoardText(L"IDS_MASTER_BOARD", L" - Master Board");
    static const std::wstring slot = BoardText(L"IDS_SLOT", L" - Slot");
    if (core_text::SameNoCase(address, host)) {
        out = host + master;
        return;
    }
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::swscanf(address.c_str(), L"%u.%u.%u.%u", &a, &b, &c, &d) != 4)
        return;
    // An unsigned number has at most ten digits, so it fits with its terminator. A last part of 7
    // becomes 007, and with the slot text "Slot" the result is host, then " - 007 Slot".
    wchar_t number[16];
    std::swprintf(number, 16, L"%.3u", d);
    out = host + L" - " + number + L" " + slot;
}

// Channels count from 1 and go in pairs: 1 is 1-1, 2 is 1-2, 3 is 2-1. Zero must not be passed, as
// the unsigned subtraction would wrap.
void FormatBILX1000FChannel(unsigned channel, std::wstring &out)
{
    out = std::to_wstring((channel - 1) / 2 + 1) + L"-" + ((channel & 1) ? L"1" : L"2");
}

bool FormatBILX1000FChannelEx(const wchar_t *model, unsigned channel, std::wstring &out)
{
    if (!model || !core_text::SameNoCase(model, MORAVIK_BILX1000F_MODEL))
        return false;
    FormatBILX1000FChannel(channel, out);
    return true;
}

bool ISTVKDefault(const std::wstring &id) { return IsTVKDefault(id); }

// Computed unsigned so that large values wrap instead of overflowing a signed int. 2 and 5 give
// 517; a second value of 256 or more runs into the first one's part.
int QSV_GetDeviceID(const int *a, const int *b) { return int(std::uint32_t(*a) * 256u + std::uint32_t(*b)); }

bool IsInterResource(const std::wstring &id)
{
    return id.size() >= 9 && core_text::SameNoCase(id.substr(0, 9), L"INTERTVK.");
}

// The table is static: the pointer stays valid for the whole run and the caller must not free it.
const QRgb *GetAreaColor(int &count)
{
    static const QRgb colours[5] = {qRgb(31, 192, 55), qRgb(206, 17, 46), qRgb(150, 36, 187), qRgb(35, 126, 188),
                                    qRgb(247, 188, 13)};
    count = 5;
    return colours;
}

// Splits at the first character of separators only and drops empty pieces: "a,,b" with "," adds a
// and b. Pieces are appended, so what out already holds stays.
void mySeperateString(const std::wstring &text, const wchar_t *separators, std::list<std::wstring> &out)
{
    if (!separators || !*separators) {
        if (!text.empty())
            out.push_back(text);
        return;
    }
    const wchar_t sep = separators[0];
    std::size_t begin = 0;
    // begin may equal the size after a trailing separator; that last pass finds an empty piece,
    // adds nothing and ends the loop.
    while (begin <= text.size()) {
        std::size_t at = text.find(sep, begin);
        if (at == std::wstring::npos)
            at = text.size();
        if (at > begin)
            out.push_back(text.substr(begin, at - begin));
        begin = at + 1;
    }
}
