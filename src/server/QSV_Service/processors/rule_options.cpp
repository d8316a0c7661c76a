// Rule options (see rule_options.h).
#include "rule_options.h"

#include "result_codes.h"
#include "text_p.h"

#include <QSV_SeekPath/SeekPath.h>

namespace qsv {

CEnableOddEven::CEnableOddEven() : CBoolOption(L"EnableOddEven", L"false") {}

std::shared_ptr<CEnableOddEven> CEnableOddEven::Create()
{
    std::shared_ptr<CEnableOddEven> option(new CEnableOddEven());
    // The base constructor loaded the stored value before this class existed.
    option->OnEnable(option->IsEnabled());
    return option;
}

void CEnableOddEven::OnEnable(bool flag) { EnableOddEven(flag); }

CNoxaSPAsBilx::CNoxaSPAsBilx() : CBoolOption(L"SP-As-BILX", L"false") {}

std::shared_ptr<CNoxaSPAsBilx> CNoxaSPAsBilx::Create()
{
    std::shared_ptr<CNoxaSPAsBilx> option(new CNoxaSPAsBilx());
    option->OnEnable(option->IsEnabled());
    return option;
}

void CNoxaSPAsBilx::OnEnable(bool flag) { SetNoxaSPAsBilx(flag); }

CDOVAShareProtocol::CDOVAShareProtocol() : CComboxOption(L"DOVA-Share-Protocol", L"DOVA")
{
    AddChoice(L"DOVA");
    AddChoice(L"KOPA");
    LoadValue(L"DOVA");
}

TVKRESULT CDOVAShareProtocol::ApplyValue(const std::wstring &text)
{
    m_kopa = EqualsNoCase(text, L"KOPA");
    return MakeMasterResult(kStatusOk);
}

} // namespace qsv
