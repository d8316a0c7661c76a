// The base of the master's channel rules: the enabled flag the sub-centres
// and the wall engine switch through the path finder.
#pragma once

#include <QSV_SeekPath/SeekPath.h>

#include <atomic>

namespace qsv {

class CDeviceRule : public CInportRule {
public:
    bool IsEnable() const override { return m_enabled.load(); }
    void SetEnable(bool on) { m_enabled.store(on); }

private:
    // Written by the finder's enable operations while searches read it.
    std::atomic<bool> m_enabled{true};
};

} // namespace qsv
