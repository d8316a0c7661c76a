// Which resource can serve a port (see PortKinds.h).
#include "core/PortKinds.h"

#include <QCL_PluginKit/ResourceFactory.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>

namespace wallmgr {

// Matching rests on one test of an output kind against a set of kinds. CanFeed applies it once to
// the single output of a signal or multi-port device, but to pairs of wanted kind and output port
// for a matrix or processor. FeedingSignalKinds runs it over the signal dialog's list.
bool KindFits(int k, const std::set<int32_t> &S, bool audio)
{
    // These two kinds fit even an empty set.
    if (k == kOutMix || k == kOutHdmiLoop)
        return true;
    if (audio && S.count(kOutAudio))
        return true;
    if (S.count(kOutMix))
        return true;
    if ((k == kOutDrgb && S.count(kOutLoop)) || (k == kOutLoop && S.count(kOutDrgb)))
        return true;
    // One way only: 3 fits {129}, but 129 does not fit {3}.
    if (k == kOutIpVideo && S.count(kOutIpVideo4K))
        return true;
    return S.count(k) != 0;
}

const std::vector<SPATH_OUTPUT_STATIC> *OutputPorts(const TVK_RESOURCE &device)
{
    // The result points into the device, so it must not outlive it.
    if (auto *p = dynamic_cast<const PROCESSOR_RESOURCE *>(&device))
        return &p->outport;
    if (auto *c = dynamic_cast<const CUBE_RESOURCE *>(&device))
        return &c->outport;
    if (auto *m = dynamic_cast<const MATRIX_RESOURCE *>(&device))
        return &m->outport;
    return nullptr;
}

bool CanFeed(const TVK_RESOURCE &device, const std::set<int32_t> &formats, const std::wstring &desc)
{
    if (auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(&device))
        return KindFits(s->output, formats, s->AttachAudo);
    const bool portDevice = device.type == RT_MATRIX || device.type == RT_PROCESSOR;
    if (!portDevice) {
        if (auto *m = dynamic_cast<const TVK_DEVICE_RESOURCE *>(&device); m && device.type == RT_MDEVICE)
            return KindFits(m->output, formats, false);
        return false;
    }
    const auto *outs = OutputPorts(device);
    if (!outs)
        return false;
    for (int a : formats)
        for (const auto &p : *outs) {
            if (!KindFits(a, p.support, false))
                continue;
            // For the EP kind, both descriptions must be fiber or neither; a mismatch skips this
            // port, and later ones may still fit.
            if (a == kOutEp && IsFiberBILX_STL(p.desc) != IsFiberBILX(desc.c_str()))
                continue;
            return true;
        }
    return false;
}

std::vector<int> FeedingSignalKinds(const std::set<int32_t> &formats)
{
    std::vector<int> out;
    // With audio false, AUDIO in the set admits no additional kinds here.
    for (int k : pluginkit::kSignalDialogOutputs)
        if (KindFits(k, formats, false))
            out.push_back(k);
    return out;
}

} // namespace wallmgr
