// The system options that steer the signal-path rules: the odd/even output
// grouping and the SP-as-BILX switch of the path finder, and the protocol
// the DOVA boxes share. One object of each is registered (by the wall
// registry's start); the boolean ones hand their stored value to the path
// finder once when created (Create) and on every change.
#pragma once

#include "sys_options.h"

#include <atomic>
#include <memory>

namespace qsv {

class CEnableOddEven final : public CBoolOption {
public:
    static std::shared_ptr<CEnableOddEven> Create();
    void OnEnable(bool flag) override;

private:
    CEnableOddEven();
};

class CNoxaSPAsBilx final : public CBoolOption {
public:
    static std::shared_ptr<CNoxaSPAsBilx> Create();
    void OnEnable(bool flag) override;

private:
    CNoxaSPAsBilx();
};

class CDOVAShareProtocol final : public CComboxOption {
public:
    CDOVAShareProtocol();
    // Every value is stored; only "KOPA" (any case) sets the flag.
    TVKRESULT ApplyValue(const std::wstring &text) override;
    bool IsKopa() const { return m_kopa.load(); }

private:
    std::atomic<bool> m_kopa{false};
};

} // namespace qsv
