// Which display units of a wall are in thermal protection, as the master's
// device events report it: the canvas's own record, read when it draws a
// unit's text and when a drop or a press lands on a unit.
//
// GUI thread (a member of its canvas).
#pragma once

#include <map>
#include <string>

namespace wallview {

class CHotProtectionHelper {
public:
    virtual ~CHotProtectionHelper() = default;
    // False, and nothing changes, for an empty id; otherwise the state is
    // set (a second call overwrites it).
    bool SetState(const std::wstring &deviceId, int state)
    {
        if (deviceId.empty())
            return false;
        m_states[deviceId] = state;
        return true;
    }
    // A missing id is no protection.
    bool IsProtected(const std::wstring &deviceId) const
    {
        const auto it = m_states.find(deviceId);
        return it != m_states.end() && it->second != 0;
    }
    const std::map<std::wstring, int> &States() const { return m_states; }

private:
    std::map<std::wstring, int> m_states;
};

} // namespace wallview
