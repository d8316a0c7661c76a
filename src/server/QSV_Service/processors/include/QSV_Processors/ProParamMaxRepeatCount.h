// "PPARAM.MAX": an option of the wall registry holding one count, at least 1.
// The wall registry creates it with the initial text 1.
#pragma once

#include "sys_options.h"

#include <atomic>

namespace qsv {

class CProParamMaxRepeatCount : public CLocalSysOpt {
public:
    explicit CProParamMaxRepeatCount(std::wstring oid = L"PPARAM.MAX");
    void WriteXmlUI(std::wostream &os) override;
    // The leading decimal number of the text; 0 and below hold 1.
    TVKRESULT ApplyValue(const std::wstring &text) override;
    int GetNumber() const { return m_number.load(); }

private:
    std::atomic<int> m_number{1};
};

} // namespace qsv
