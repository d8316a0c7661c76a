// The base of the master's channel rules and the plain rule of a device
// without a model rule.
//
// CDeviceRule keeps what every device rule shares: which inports are switched
// off for which signal outputs, how many screens an inport may feed, the
// decoder group of each channel with its default and captured decoder mask,
// the special IP channels (channel -> name of an IP-video list) and the
// enabled flag the sub-centres and walls switch through the path finder.
//
// Locking: the tables are read and written only by the path finder library
// while the finder's lock is held, and by the builders before the rule is
// handed over; the enabled flag is atomic because the enable operations and
// searches run on different threads.
#pragma once

#include <QSV_SeekPath/SeekPath.h>

#include <atomic>
#include <map>
#include <string>
#include <utility>

namespace qsv {

class CDeviceRule : public CInportRule {
public:
    int GetMaxScreen(unsigned inport, const std::set<SIGNAL_OUTPUT> &outputs) const override;
    // The group key is bits 8-15 of the channel, "_" and the group name; the
    // mask is the group's default decoder mask.
    void InitGroupDecoder(const std::wstring &group, unsigned channel, unsigned mask) override;
    void CaptureChannelDecoder(unsigned channel, unsigned decoder) override;
    unsigned GetChannelDecoder(unsigned channel, bool defaultWanted) const override;
    void ReleaseChannelDecoder(unsigned channel) override;
    // Every mode passes CheckMode against the channel's current decoder; the
    // second argument is the channel.
    bool CheckNDecollatorDecoder(const std::set<std::wstring> &modes, unsigned channel) const override;
    bool IsEnable() const override { return m_enabled.load(); }
    bool IsEnableInport(unsigned inport, SIGNAL_OUTPUT output) const override;
    // The first value stored for a pair stays.
    void SetEnableInport(unsigned inport, SIGNAL_OUTPUT output, bool enable) override;
    // The first list name stored for a channel stays.
    void SetSpecialIPChannel(unsigned channel, const std::wstring &listName) override;
    bool IsSupportSpecialIPChannelModel(unsigned, const std::wstring &, bool &) const override { return false; }

    // The screens an inport may feed for one output; the first value stays.
    void AddMaxScreen(unsigned inport, SIGNAL_OUTPUT output, int screens);
    // Moves the entry of (from, output) to (to, output) when there is one.
    void MoveMaxScreen(unsigned to, unsigned from, SIGNAL_OUTPUT output);

    void SetEnable(bool on) { m_enabled.store(on); }

protected:
    using PortKey = std::pair<unsigned, SIGNAL_OUTPUT>;
    struct DecoderGroup {
        int roads = 0;
        unsigned defaultMask = 0;
        unsigned currentMask = 0;
    };
    const DecoderGroup *GroupOf(unsigned channel) const;
    const std::wstring *SpecialChannel(unsigned channel) const;
    // Whether (inport, output) is stored as switched off.
    bool InportSwitchedOff(unsigned inport, SIGNAL_OUTPUT output) const;

private:
    std::map<unsigned, std::wstring> m_channelGroup;
    std::map<PortKey, bool> m_inportSwitch;
    std::map<PortKey, int> m_maxScreens;
    std::map<std::wstring, DecoderGroup> m_groups;
    std::map<unsigned, std::wstring> m_specialChannels;
    // Written by the finder's enable operations while searches read it.
    std::atomic<bool> m_enabled{true};
};

// The rule of a device without a model rule: keeps the tables and lets every
// link pass (a switched-off inport is asked separately through
// IsEnableInport).
class CEnableRule : public CDeviceRule {
public:
    int GetInportMaxRefCount(unsigned, const std::set<SIGNAL_OUTPUT> &) const override { return 0; }
    SPATHRESULT CheckLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) const override
    {
        return 0;
    }
    using CInportRule::CheckLink;
    int CaptureLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) override { return 0; }
    int ReleaseLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) override { return 0; }
};

} // namespace qsv
