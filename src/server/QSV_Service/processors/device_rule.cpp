// The device rule base (see device_rule.h).
#include "device_rule.h"

#include <QCL_CommonHelper/NumberConvert.h>

namespace qsv {

namespace {

// Channels with equal bits 8-15 and the same group name share a decoder: 0x0201 and 0x0203 in
// group "A" both give "2_A", while 0x0301 gives "3_A".
std::wstring GroupKey(const std::wstring &group, unsigned channel)
{
    return shared::DecimalText16((channel >> 8) & 0xFF) + L"_" + group;
}

} // namespace

int CDeviceRule::GetMaxScreen(unsigned inport, const std::set<SIGNAL_OUTPUT> &outputs) const
{
    if (outputs.empty())
        return -1;
    // Only the smallest output of the set is looked up; -1 stands for an empty set as well as for
    // no stored entry.
    auto it = m_maxScreens.find({inport, *outputs.begin()});
    return it == m_maxScreens.end() ? -1 : it->second;
}

void CDeviceRule::AddMaxScreen(unsigned inport, SIGNAL_OUTPUT output, int screens)
{
    m_maxScreens.emplace(PortKey{inport, output}, screens);
}

void CDeviceRule::MoveMaxScreen(unsigned to, unsigned from, SIGNAL_OUTPUT output)
{
    auto it = m_maxScreens.find({from, output});
    if (it == m_maxScreens.end())
        return;
    const int screens = it->second;
    // Erased before the add, so a move onto the same inport keeps its entry; adding first would
    // store nothing and then erase it. An entry already at the target stays, and the moved count
    // is dropped.
    m_maxScreens.erase(it);
    AddMaxScreen(to, output, screens);
}

void CDeviceRule::InitGroupDecoder(const std::wstring &group, unsigned channel, unsigned mask)
{
    const std::wstring key = GroupKey(group, channel);
    m_channelGroup[channel] = key;
    auto [it, inserted] = m_groups.try_emplace(key);
    if (inserted)
        it->second = {0, mask, mask};
    else
        it->second.defaultMask = mask;
}

const CDeviceRule::DecoderGroup *CDeviceRule::GroupOf(unsigned channel) const
{
    auto key = m_channelGroup.find(channel);
    if (key == m_channelGroup.end())
        return nullptr;
    auto group = m_groups.find(key->second);
    return group == m_groups.end() ? nullptr : &group->second;
}

void CDeviceRule::CaptureChannelDecoder(unsigned channel, unsigned decoder)
{
    if (auto *group = const_cast<DecoderGroup *>(GroupOf(channel))) {
        ++group->roads;
        // The latest capture sets the mask for every channel of the group, not just this one. Two
        // captures need two releases before the default returns.
        group->currentMask = decoder;
    }
}

unsigned CDeviceRule::GetChannelDecoder(unsigned channel, bool defaultWanted) const
{
    const DecoderGroup *group = GroupOf(channel);
    // 0 means the channel was never put into a group.
    if (!group)
        return 0;
    return defaultWanted ? group->defaultMask : group->currentMask;
}

void CDeviceRule::ReleaseChannelDecoder(unsigned channel)
{
    auto *group = const_cast<DecoderGroup *>(GroupOf(channel));
    // A release without a capture changes nothing, so the count never goes
    // below zero and the next capture is not lost.
    if (!group || group->roads <= 0)
        return;
    // The last road leaving the group gives it back its default decoder.
    if (--group->roads == 0)
        group->currentMask = group->defaultMask;
}

bool CDeviceRule::CheckNDecollatorDecoder(const std::set<std::wstring> &modes, unsigned channel) const
{
    // Checks the captured mask, not the default. An empty mode set passes, and a channel without a
    // group is checked against 0.
    const unsigned decoder = GetChannelDecoder(channel, false);
    for (const auto &mode : modes)
        if (!CheckMode(mode, decoder))
            return false;
    return true;
}

bool CDeviceRule::InportSwitchedOff(unsigned inport, SIGNAL_OUTPUT output) const
{
    auto it = m_inportSwitch.find({inport, output});
    // A pair that was never stored counts as switched on.
    return it != m_inportSwitch.end() && !it->second;
}

bool CDeviceRule::IsEnableInport(unsigned inport, SIGNAL_OUTPUT output) const
{
    return !InportSwitchedOff(inport, output);
}

void CDeviceRule::SetEnableInport(unsigned inport, SIGNAL_OUTPUT output, bool enable)
{
    m_inportSwitch.emplace(PortKey{inport, output}, enable);
}

void CDeviceRule::SetSpecialIPChannel(unsigned channel, const std::wstring &listName)
{
    m_specialChannels.emplace(channel, listName);
}

const std::wstring *CDeviceRule::SpecialChannel(unsigned channel) const
{
    auto it = m_specialChannels.find(channel);
    // Points into the map; entries are never erased, so the pointer holds as long as the rule
    // does.
    return it == m_specialChannels.end() ? nullptr : &it->second;
}

} // namespace qsv
