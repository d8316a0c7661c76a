// The graph node: a device (or device part, or one of the finder's own
// nodes) with its input ports and their upstream joins, its output ports
// with their use state, its rule, the host's callbacks and the flags derived
// from its kind and model. Also the node's side of capturing and releasing a
// hop, the checks a search asks at each step and the trace of the roads that
// reach a port.
#include "finder_p.h"

#include <QSV_CommonHelper/WndRoad.h>

using namespace seekpath;

namespace {

// Defaults for the host's callbacks, so the node can call them without a null test.
void NoSwitch(const std::wstring &, unsigned, unsigned, int, const SPathOwner &) {}
bool AlwaysUsable(const std::wstring &, int) { return true; }
void NoBind(const std::wstring &, unsigned, int, const SPathOwner &) {}
void NoUnbind(const std::wstring &, unsigned, int, const SPathOwner &, const std::wstring &) {}
int OneSignal(const std::wstring &, unsigned) { return 1; }
int TwoPorts(const std::wstring &) { return 2; }

bool KeyedType(int type) { return type == RT_PROCESSOR || (type >= RT_CUBELOOP && type <= RT_PROCDISPLAY); }

bool CarriesIpVideo(const std::set<int> &o) { return HasAny(o, {SO_IPVIDEO, SO_IPVIDEO_4K}); }
// Outputs are tested with this wider set when feeds of a switch node are added or dropped; inputs
// are tested without the preview stream.
bool CarriesAnyIpVideo(const std::set<int> &o) { return HasAny(o, {SO_IPVIDEO, SO_IPVIDEO_4K, SO_IPVIDEO_PREVIEW}); }

const wchar_t *const kDyrkModels[] = {L"Moravik DYRK3000", L"Moravik Vask3000", L"Moravik Noxa5000",
                                      L"Moravik DYRK5000", L"Moravik Noxa3500", L"Moravik Vask5000",
                                      L"Moravik Noxa5400", L"Moravik ULM5000M"};

} // namespace

CSPathDevice::CSPathDevice(std::wstring i, int t, std::wstring m, CSPathVistor *f, bool hostDevice)
    : host_device(hostDevice), id(std::move(i)), type(t), model(std::move(m)), finder(f), on_switch(NoSwitch),
      on_unswitch(NoSwitch), is_device_usable(AlwaysUsable), on_decoder_bind(NoBind), on_decoder_unbind(NoUnbind),
      port_signal_count(OneSignal), port_count(TwoPorts)
{
    if (KeyedType(type))
        key = DeviceKeyOf(id);
}

CSPathDevice::~CSPathDevice() = default;

// ---- update from a host record ---------------------------------------------------

void CSPathDevice::SetModelFlags(const SPathDevice &record)
{
    // Cleared first, since an update may bring another model.
    dyrk_family = dwez310x = wirt3000 = noxa_audio_processor = audio_card = dova_or_zylo = bx20_matrix =
        bx20_decollator = vethi_ipvideo_out = false;
    if (type == RT_PROCESSOR) {
        for (const wchar_t *m : kDyrkModels)
            if (EqualNoCase(model, m)) {
                dyrk_family = true;
                // A processor of this family gets no other flag from its model.
                return;
            }
    }
    if (EqualNoCase(model, L"NOXA-DWEZ310x")) {
        dwez310x = true;
    } else if (EqualNoCase(model, L"NOXA-WIRT3000")) {
        wirt3000 = true;
    } else if (EqualNoCase(model, L"Moravik Noxa3000") || EqualNoCase(model, L"Moravik Noxa3400")) {
        noxa_audio_processor = finder->IsNoxaAudioProcessor(record.id);
        // The processor and its audio card can share the model; the card is told by its id.
        audio_card = Contains(id, L"Audio|");
    } else if (StartsWithNoCase(model, L"Moravik DOVA") || StartsWithNoCase(model, L"Moravik ZYlo")) {
        dova_or_zylo = true;
    } else if (type == RT_MATRIX && EqualNoCase(model, L"BX20Matrix")) {
        bx20_matrix = true;
    } else if (type == RT_PROCNDECOLLATOR && EqualNoCase(model, L"BX20NDecollator")) {
        bx20_decollator = true;
    } else if (type == RT_MATRIX && EqualNoCase(model, L"VETHI3000(ipvideo-out)")) {
        vethi_ipvideo_out = true;
    }
}

// The order matters: type and model feed SetModelFlags, and the flags and the rule must be in
// place before SetInports and SetOutports read them.
void CSPathDevice::Update(const SPathDevice &record)
{
    type = record.type;
    // A record without a usability test resets it to the default, while missing switch and bind
    // callbacks below leave the earlier ones in place.
    is_device_usable = record.is_device_usable ? record.is_device_usable : AlwaysUsable;
    model = record.model;
    SetModelFlags(record);

    if (type == RT_SIGNAL) {
        if (auto *signal = dynamic_cast<const SPathSignal *>(&record)) {
            // A signal's one output is filed under port -1, where the joins of a signal look for
            // it.
            GetOutport(-1)->outputs = {signal->signal_output};
            if (dynamic_cast<const SPathSwitchDevice *>(&record))
                SetInports(record);
            return;
        }
    }
    auto *sw = dynamic_cast<const SPathSwitchDevice *>(&record);
    // A record without switch data changes nothing further: ports, rule and switch callbacks stay
    // as they were.
    if (!sw)
        return;
    odd_even_display = false;
    if (auto *display = dynamic_cast<const SPathProcDisplay *>(&record))
        odd_even_display = display->odd_even_display != 0;
    wall_info = record.wall_info;
    switch_flag = sw->switch_flag != 0;
    if (sw->on_switch)
        on_switch = sw->on_switch;
    if (sw->on_unswitch)
        on_unswitch = sw->on_unswitch;
    if (sw->on_decoder_bind)
        on_decoder_bind = sw->on_decoder_bind;
    if (sw->on_decoder_unbind)
        on_decoder_unbind = sw->on_decoder_unbind;
    if (IsDistributorType(type)) {
        if (auto *dist = dynamic_cast<const SPathDistributor *>(&record)) {
            if (dist->port_signal_count)
                port_signal_count = dist->port_signal_count;
            if (dist->port_count)
                port_count = dist->port_count;
        }
    }
    if (sw->rule)
        rule = sw->rule;

    SetInports(record);
    SetOutports(*sw);

    // Unlike the other callbacks, these are cleared on each full update, so a record that is no
    // matrix or gives none leaves them off.
    matrix_param = 0;
    on_matrix_switch = nullptr;
    on_matrix_unswitch = nullptr;
    if (auto *matrix = dynamic_cast<const SPathMatrix *>(&record)) {
        matrix_param = matrix->matrix_param;
        on_matrix_switch = matrix->on_matrix_switch;
        on_matrix_unswitch = matrix->on_matrix_unswitch;
    }
}

bool CSPathDevice::IsSpecialNode() const
{
    return this == finder->ipvideo_node.get() || this == finder->preview_node.get();
}

void CSPathDevice::SetInports(const SPathDevice &record)
{
    has_bilx_inport = has_ipvideo_inport = multi_screen = false;
    joined_from_bx20 = false;
    const bool special = IsSpecialNode();
    preview_switch = !special && type == RT_PREVIEW;

    auto *sw = dynamic_cast<const SPathSwitchDevice *>(&record);
    // Without an input list the input ports stay as the last record left them.
    if (!sw || !sw->inputs)
        return;
    // A node without a rule counts as enabled.
    const bool ipvideoMatrixOn = !rule || rule->EnableIpVideoMatrix();

    // Starts with all known ports; those the record does not name again are erased after the loop.
    std::set<unsigned> unseen;
    for (const auto &[port, ch] : inports)
        unseen.insert(port);

    special_ip_test = nullptr;
    if (type == RT_CUBEINTERFACE) {
        if (auto *ci = dynamic_cast<const SPathCubeInterface *>(&record)) {
            special_ip_test = ci->is_special_ip;
            if (ci->port_signal_count)
                port_signal_count = ci->port_signal_count;
        } else {
            port_signal_count = OneSignal;
        }
    }

    for (const SPATH_INPUT_DYNAMIC &in : *sw->inputs) {
        // Skipped before its port is taken out of `unseen`, so a known port that has become a loop
        // input is removed below.
        if (in.support.count(SO_HDMI_LOOP))
            continue;
        const unsigned port = in.logicno;
        unseen.erase(port);
        std::set<int> outputs(in.support.begin(), in.support.end());
        if ((type == RT_MATRIX || IsDecoderType(type)) && outputs.count(SO_BILX))
            has_bilx_inport = true;

        // A known port keeps its entry, but its joins are rebuilt from nothing.
        inport_link_channel &ch = inports[port];
        ch.special_ip = special_ip_test ? special_ip_test(id, port, true) : false;
        ch.outputs = outputs;
        ch.desc = in.desc;
        ch.headwaters.clear();
        ch.max_ref_count = 0;
        if (rule) {
            ch.max_ref_count = rule->GetInportMaxRefCount(port, outputs);
            // The rule is asked until one input shows more than one screen; a RASK-01 matrix does
            // not count as multi-screen.
            if (!multi_screen && rule->GetMaxScreen(port, outputs) > 1 &&
                !(type == RT_MATRIX && EqualNoCase(model, L"Moravik RASK-01")))
                multi_screen = true;
        }
        for (const SPATH_HEADWATER &h : in.headwater)
            AddHeadwater(port, ch, h);
        // A placeholder lets any signal of its kind enter here, beside the joins of the record.
        if (outputs.count(SO_BRELO))
            ch.headwaters.insert(link_device(link_device::AnyBrelo, SO_BRELO, nullptr, -1));
        if (outputs.count(SO_APP))
            ch.headwaters.insert(link_device(link_device::AnyApp, SO_APP, nullptr, -1));
        if (outputs.count(SO_APPWEB))
            ch.headwaters.insert(link_device(link_device::AnyAppWeb, SO_APPWEB, nullptr, -1));

        if (CarriesIpVideo(outputs)) {
            // The IP video fallback is for inputs nothing else feeds: one join or placeholder made
            // above is enough to leave it out.
            if (ch.headwaters.empty() && ipvideoMatrixOn) {
                if (!special) {
                    // Preview devices join the switch node at port 2, others at port 1.
                    if (!vethi_ipvideo_out && finder->ipvideo_node)
                        ch.headwaters.insert(
                            link_device(type == RT_PREVIEW ? 2 : 1, link_device::DevicePort, finder->ipvideo_node));
                    ch.headwaters.insert(link_device(link_device::AnyIpVideo, SO_IPVIDEO, nullptr, -1));
                }
                if (preview_switch)
                    ch.headwaters.insert(link_device(link_device::AnyBrelo, SO_BRELO, nullptr, -1));
            }
            has_ipvideo_inport = true;
        }
    }
    for (unsigned port : unseen)
        inports.erase(port);

    // Done after the loop, because the join that sets joined_from_bx20 may belong to a later input
    // than the IP video one.
    if (joined_from_bx20 && rule) {
        for (const auto &[port, ch] : inports)
            if (ch.outputs.count(SO_IPVIDEO))
                rule->SetEnableInport(port, SO_IPVIDEO, false);
    }
    // shared_from_this needs a node already owned by a shared_ptr, so an update cannot run inside
    // the constructor.
    if (multi_screen)
        finder->RegisterDecoder(shared_from_this());
}

void CSPathDevice::AddHeadwater(unsigned inport, inport_link_channel &ch, const SPATH_HEADWATER &join)
{
    (void)inport;
    if (join.type == RT_MATRIX && Contains(join.oid, L"BX20|") && dyrk_family)
        joined_from_bx20 = true;
    if (join.type == 0)
        return;
    // A signal is joined by id alone, without a lookup, so it needs no node.
    if (join.type == RT_SIGNAL) {
        ch.headwaters.insert(link_device(join.oid, -1, RT_SIGNAL));
        return;
    }
    std::shared_ptr<CSPathDevice> up = finder->Find(join.oid);
    int port = join.channel;
    if (join.type == RT_DVS && port == -1)
        port = 1;

    // Redirects audio taken from a processor to its audio card. For ports of 255 and above the low
    // byte decides: 0x0209 has 9 and qualifies, 0x0205 has 5 and does not.
    if (HasAny(ch.outputs, {SO_AUDIO, SO_BILX}) && join.type == RT_PROCESSOR &&
        (port < 255 || ((port & 0xFF) >= 9 && (port & 0xFF) <= 16))) {
        // The processor may not be in the graph yet; then the finder is asked by id.
        bool noxaAudio = up ? up->noxa_audio_processor : finder->IsNoxaAudioProcessor(join.oid);
        if (noxaAudio) {
            std::wstring card = L"Audio|" + join.oid;
            // The card itself must keep its join to the processor, or it would be joined to
            // itself.
            if (card != id) {
                // Port 10 becomes card port 0xF10A; ports 9 to 16 give 0xF109 to 0xF110, the same
                // range CaptureThrough tests on a card's inputs.
                int cardPort = 0xF100 + (port & 0xFF);
                if (auto cardNode = finder->Find(card))
                    ch.headwaters.insert(link_device(cardPort, link_device::DevicePort, cardNode));
                else
                    ch.headwaters.insert(link_device(card, cardPort, RT_MATRIX));
                return;
            }
        }
    }

    // Without a node the join is made by id and finds it later.
    link_device made = up ? link_device(port, link_device::DevicePort, up) : link_device(join.oid, port, join.type);
    ch.headwaters.insert(made);

    // The switch node notes which devices take each feed, so ForgetDevice can drop a device from
    // it. The channel is tested as recorded, before the DVS default of 1.
    auto &sw = finder->ipvideo_node;
    if (join.channel != -1 && join.type != RT_PROCNDECOLLATOR && join.type != RT_PROCDISTRIBUTOR &&
        CarriesIpVideo(ch.outputs) && sw && sw.get() != this)
        sw->ipvideo_feeds[made].insert(id);
}

void CSPathDevice::SetOutports(const SPathSwitchDevice &record)
{
    std::shared_ptr<CSPathDevice> self = shared_from_this();
    // Preview devices report to the preview node, others to the IP video node; a switch node does
    // not report to itself.
    const std::shared_ptr<CSPathDevice> &sw = type == RT_PREVIEW ? finder->preview_node : finder->ipvideo_node;
    const bool feedsSwitch = sw && sw.get() != this;

    std::vector<SPATH_OUTPUT_STATIC> synthetic;
    const std::vector<SPATH_OUTPUT_STATIC> *list = record.outputs;
    // For a preview device the record's outputs are replaced by a single IP video output at port
    // 1.
    if (type == RT_PREVIEW && feedsSwitch) {
        synthetic.resize(1);
        synthetic[0].logicno = 1;
        synthetic[0].support = {SO_IPVIDEO};
        list = &synthetic;
    }
    if (!list)
        return;
    has_ipvideo_outport = false;

    // The old outputs are kept with each port, because removing its feed below depends on what it
    // carried before.
    std::map<unsigned, std::set<int>> remembered;
    for (const auto &[port, link] : outports)
        remembered[port] = link->outputs;
    SPathSpecialIpFn test = nullptr;
    if (type == RT_CUBELOOP)
        if (auto *loop = dynamic_cast<const SPathCubeLoop *>(&record))
            test = loop->is_special_ip;
    auto *proc = type == RT_PROCESSOR ? dynamic_cast<const SPathProcessor *>(&record) : nullptr;

    for (const SPATH_OUTPUT_STATIC &o : *list) {
        if (o.support.count(SO_HDMI_LOOP) || o.support.count(SO_IPVIDEO_ECHO))
            continue;
        std::set<int> outputs(o.support.begin(), o.support.end());
        if (outputs.count(SO_IPVIDEO_PREVIEW))
            has_preview_outport = true;
        const bool ipvideo = CarriesAnyIpVideo(outputs);
        if (ipvideo)
            has_ipvideo_outport = true;
        const int port = static_cast<int>(o.logicno);
        // A known port keeps its link object, so use counts and the joins that hold the link
        // survive the update.
        std::shared_ptr<dynamic_outport_link> link = GetOutport(port);
        if (proc) {
            auto t = proc->port_texts.find(o.logicno);
            if (t != proc->port_texts.end())
                link->text = t->second;
        }
        remembered.erase(o.logicno);
        link->outputs = outputs;
        link->desc = o.desc;
        link->available_inputs = o.availableinput;
        link->special_ip = test ? test(id, o.logicno, false) : false;
        // Distributors, decollators and a BX20 matrix stay out of the switch node's feeds.
        if (type != RT_PROCDISTRIBUTOR && type != RT_PROCNDECOLLATOR && !bx20_matrix && feedsSwitch && ipvideo)
            sw->AddIpVideoFeed(link_device(self, port, link), outputs);
    }
    for (const auto &[port, outputs] : remembered) {
        auto it = outports.find(port);
        if (it == outports.end())
            continue;
        if (feedsSwitch && CarriesAnyIpVideo(outputs))
            sw->RemoveIpVideoFeed(link_device(self, static_cast<int>(port), it->second));
        // Joins may still hold this link; the mark makes GetOutLink drop it and look the port up
        // again.
        it->second->stale = true;
        outports.erase(it);
    }
}

// ---- ports ------------------------------------------------------------------------

std::shared_ptr<dynamic_outport_link> CSPathDevice::GetOutport(int port)
{
    // Creates the port when it is missing, unlike FindOutport. Port -1 becomes the key 0xFFFFFFFF,
    // so it sorts last.
    auto &link = outports[static_cast<unsigned>(port)];
    if (!link)
        link = std::make_shared<dynamic_outport_link>();
    return link;
}

std::shared_ptr<dynamic_outport_link> CSPathDevice::FindOutport(int port) const
{
    auto it = outports.find(static_cast<unsigned>(port));
    return it == outports.end() ? nullptr : it->second;
}

void CSPathDevice::ExchangeHeadwaters(int port, std::set<link_device> &joins, int *firstOutput)
{
    auto it = inports.find(static_cast<unsigned>(port));
    // The caller's joins and first output stay untouched when the port is missing.
    if (it == inports.end())
        return;
    if (firstOutput)
        *firstOutput = FirstOutput(it->second.outputs);
    // Swapping lets a second call with the same set restore the first state.
    it->second.headwaters.swap(joins);
}

void CSPathDevice::AddIpVideoFeed(const link_device &join, const std::set<int> &outputs)
{
    // Feeds added here gather on input 1, whose outputs come from the first feed that has any.
    inport_link_channel &ch = inports[1];
    ch.headwaters.insert(join);
    if (ch.outputs.empty())
        ch.outputs = outputs;
}

void CSPathDevice::RemoveIpVideoFeed(const link_device &join)
{
    auto one = inports.find(1);
    if (one != inports.end()) {
        // With input 1 present the search ends there, found or not; the loop below serves a node
        // without it.
        one->second.headwaters.erase(join);
        return;
    }
    for (auto &[port, ch] : inports)
        if (ch.headwaters.erase(join))
            return;
}

void CSPathDevice::ForgetDevice(const std::wstring &gone)
{
    for (auto it = ipvideo_feeds.begin(); it != ipvideo_feeds.end();) {
        it->second.erase(gone);
        // erase returns the next iterator, so the loop goes on while feeds that no device takes
        // any longer disappear.
        it = it->second.empty() ? ipvideo_feeds.erase(it) : std::next(it);
    }
}

// ---- capture and release of a hop ------------------------------------------------------

namespace {

// Outputs that count their uses per input. Capture and release use the same
// test, so every input counted on capture is uncounted on release.
bool PerInputCounting(const CSPathDevice &n, const dynamic_outport_link &link)
{
    if (IsDecoderType(n.type) || n.audio_card || link.outputs.count(SO_M_AUDIO))
        return true;
    // A BX20 matrix counts per input on outputs that carry SO_IPVIDEO and per output on the rest.
    return n.bx20_matrix && link.outputs.count(SO_IPVIDEO);
}

std::wstring UnbindExtra(const SPathHopInfo &prev)
{
    return prev.type == RT_SIGNAL && prev.text ? *prev.text : std::wstring();
}

void Lower(const std::shared_ptr<dynamic_outport_link> &link)
{
    if (!link)
        return;
    link->use_count = std::max(0, link->use_count - 1);
    if (link->use_count == 0)
        link->selected_input = -1;
}

} // namespace

void CSPathDevice::CaptureThrough(int inport, int outport, const SPathOwner &owner, const SPathHopInfo &prev)
{
    if (type == RT_DVS || type == RT_PREVIEW)
        return;
    if (dova_or_zylo) {
        // These devices are only bound: no output is looked up and no use counted, and
        // ReleaseThrough likewise only unbinds.
        if (!finder->quiet)
            on_decoder_bind(id, inport, 1, owner);
        return;
    }
    std::shared_ptr<dynamic_outport_link> link = FindOutport(outport);
    if (!link)
        return;
    // Counting goes on in quiet mode, which silences the host's callbacks alone.
    ++link->use_count;
    link->selected_input = inport;
    // An input of -1 marks the output as used but switches nothing.
    if (inport == -1)
        return;

    if (PerInputCounting(*this, *link)) {
        auto [it, isNew] = link->input_uses.try_emplace(static_cast<unsigned>(inport), 0);
        ++it->second;
        // The input also occupies two partner outputs. For 0xF109 the card's output 0xF101 is used
        // too, and on a Noxa audio processor output 0xFF09 with 0xF101 as its input.
        // ReleaseThrough lowers the same two.
        if (audio_card && inport >= 0xF109 && inport <= 0xF110) {
            auto companion = GetOutport(inport - 8);
            ++companion->use_count;
            companion->selected_input = inport;
            if (auto proc = finder->Find(DeviceKeyOf(id)); proc && proc->noxa_audio_processor) {
                auto procOut = proc->GetOutport(inport | 0xFF00);
                ++procOut->use_count;
                procOut->selected_input = inport - 8;
            }
        }
        if (finder->quiet) {
        } else if (!bx20_decollator) {
            // A second road through the same input finds the crosspoint already made.
            if (isNew)
                on_switch(id, inport, outport, link->use_count, owner);
        } else {
            // The decollator gets the upstream input's signal kind in place of the input number,
            // the count of this input in place of the output's, and a call on each capture.
            on_switch(id, prev.input_output, outport, it->second, owner);
        }
    } else if (!finder->quiet && (link->use_count < 2 || (HasAny({prev.output_output}, {SO_IPVIDEO, SO_IPVIDEO_4K}) &&
                                                          CarriesIpVideo(link->outputs)))) {
        // The first use switches; later uses switch again when the upstream output is IP video and
        // this output carries it too.
        on_switch(id, inport, outport, link->use_count, owner);
    }

    if (matrix_param != 0 && on_matrix_switch && !finder->quiet)
        on_matrix_switch(id, inport, matrix_param, link->use_count, owner);

    // The rule comes last, after the crosspoint, and its answer is the decoder to bind; a negative
    // one means none.
    auto in = inports.find(static_cast<unsigned>(inport));
    if (in != inports.end()) {
        int decoder =
            CaptureRuleLink(inport, FirstOutput(in->second.outputs), outport, FirstOutput(link->outputs), prev);
        if (decoder >= 0 && !finder->quiet)
            on_decoder_bind(id, inport, decoder, owner);
    }
}

void CSPathDevice::ReleaseThrough(int inport, int outport, const SPathOwner &owner, const SPathHopInfo &prev)
{
    if (type == RT_DVS || type == RT_PREVIEW)
        return;
    const std::wstring extra = UnbindExtra(prev);
    if (dova_or_zylo) {
        if (!finder->quiet)
            on_decoder_unbind(id, inport, 0, owner, extra);
        return;
    }
    std::shared_ptr<dynamic_outport_link> link = FindOutport(outport);
    // An output no road holds has nothing to give back: releasing a road
    // that was never captured frees no crosspoint and counts nothing.
    if (!link || link->use_count <= 0)
        return;
    // Lowered before the callbacks, so they are told the uses that remain.
    --link->use_count;

    // The decoder is let go before the crosspoint, the reverse of the order on capture.
    auto in = inports.find(static_cast<unsigned>(inport));
    if (in != inports.end()) {
        int decoder =
            ReleaseRuleLink(inport, FirstOutput(in->second.outputs), outport, FirstOutput(link->outputs), prev);
        if (decoder >= 0 && !finder->quiet)
            on_decoder_unbind(id, inport, decoder, owner, extra);
    }

    const bool perInput = PerInputCounting(*this, *link);
    if (inport != -1 && perInput) {
        auto it = link->input_uses.find(static_cast<unsigned>(inport));
        // With input 5 held by two roads, the first release leaves its count at 1 and calls no
        // switch; the second brings it to 0, erases it and tells the host.
        if (it != link->input_uses.end() && --it->second <= 0) {
            link->input_uses.erase(it);
            if (finder->quiet) {
            } else if (bx20_decollator) {
                on_switch(id, prev.input_output, outport, link->use_count, owner);
            } else {
                on_unswitch(id, inport, outport, link->use_count, owner);
            }
        }
        if (audio_card && inport >= 0xF109 && inport <= 0xF110) {
            Lower(FindOutport(inport - 8));
            if (auto proc = finder->Find(DeviceKeyOf(id)); proc && proc->noxa_audio_processor)
                Lower(proc->FindOutport(inport | 0xFF00));
        }
    }

    if (link->use_count == 0) {
        link->selected_input = -1;
        link->input_uses.clear();
        // The cached signal count is dropped, so GetPortSignalCount asks the host again for the
        // next road.
        if (IsDistributorType(type))
            port_signal_counts.erase(static_cast<unsigned>(inport));
        // A per-input output has already freed its last input above; a
        // second call here would free the crosspoint twice.
        if (inport != -1 && !perInput && !finder->quiet)
            on_unswitch(id, inport, outport, 0, owner);
    }
    if (matrix_param != 0 && on_matrix_unswitch && !finder->quiet)
        on_matrix_unswitch(id, inport, matrix_param, link->use_count, owner);
}

namespace {

enum class RuleStep { Capture, Release };

int RuleLink(CSPathDevice &n, RuleStep step, int inport, int inOutput, int outport, int outOutput,
             const SPathHopInfo &prev)
{
    // Without an upstream element there is nothing to tell a rule, and -1 stands for no decoder.
    if (!prev.id || prev.id->empty() || prev.type == 0)
        return -1;
    CInportHeadwater hw(prev.id, prev.type, prev.outport, prev.inport, prev.output_output, prev.input_output,
                        prev.generator);
    // hw must be declared first and live as long: `up` reads it again when a rule steps upstream.
    CIpVideoMatrixInportHeadwater up(&hw);
    int result = -1;
    if (n.rule) {
        result = step == RuleStep::Capture ? n.rule->CaptureLink(inport, inOutput, outport, outOutput, &up)
                                           : n.rule->ReleaseLink(inport, inOutput, outport, outOutput, &up);
    }
    // IP video inputs have a second rule, found by the upstream text or, without one, the model.
    // It is told of both ends, but the decoder comes from the node's own rule alone.
    if (inOutput == SO_IPVIDEO) {
        const std::wstring *ident = prev.text && !prev.text->empty() ? prev.text : up.GetModel();
        if (CSPathDeviceRule *r = n.finder->FindRule(ident)) {
            CInportHeadwater down(&n.id, n.type, outport, inport, outOutput, inOutput, prev.generator);
            if (step == RuleStep::Capture)
                r->capture(up, down);
            else
                r->release(up, down);
        }
    }
    return result;
}

} // namespace

int CSPathDevice::CaptureRuleLink(int inport, int inOutput, int outport, int outOutput, const SPathHopInfo &prev)
{
    return RuleLink(*this, RuleStep::Capture, inport, inOutput, outport, outOutput, prev);
}

int CSPathDevice::ReleaseRuleLink(int inport, int inOutput, int outport, int outOutput, const SPathHopInfo &prev)
{
    return RuleLink(*this, RuleStep::Release, inport, inOutput, outport, outOutput, prev);
}

SPATHRESULT CSPathDevice::CheckLinkAt(int inport, int output, int outport, int output2, const std::wstring &upId,
                                      int upType, const SPathHopInfo &prev, std::shared_ptr<CSPathDevice> *blocker)
{
    // Joins from these parts are passed without asking a rule.
    if (upType == RT_PROCDISTRIBUTOR || upType == RT_PROCNDECOLLATOR)
        return MakeSPathResult(kSPathOk);
    CInportHeadwater hw(&upId, upType, prev.outport, prev.inport, prev.output_output, prev.input_output,
                        prev.generator);
    CIpVideoMatrixInportHeadwater up(&hw);
    SPATHRESULT result = MakeSPathResult(kSPathOk);
    if (rule) {
        SPATHRESULT r = rule->CheckLink(inport, output, outport, output2, &up);
        if (SPathStatus(r) != 0)
            result = r;
    }
    // The rule found by the upstream model has a say on IP video inputs that the node's own rule
    // let through.
    if (SPathStatus(result) == 0 && output == SO_IPVIDEO) {
        if (CSPathDeviceRule *r = finder->FindRule(up.GetModel())) {
            CInportHeadwater down(&id, type, outport, inport, output2, output, prev.generator);
            SPATHRESULT c = r->check(up, down);
            if (SPathStatus(c) != 0)
                result = c;
        }
    }
    if (SPathStatus(result) != 0) {
        // The blocker is the effective end: behind an IP video matrix with a known feeder that is
        // the feeder, not the matrix.
        if (blocker && up.GetId())
            *blocker = finder->Find(*up.GetId());
        return result;
    }
    return MakeSPathResult(kSPathOk);
}

// ---- per-port questions ------------------------------------------------------------------

int CSPathDevice::GetPortSignalCount(int port)
{
    if (type == RT_CUBEINTERFACE)
        return 1;
    if (IsDistributorType(type)) {
        auto it = port_signal_counts.find(static_cast<unsigned>(port));
        // A cached count below 1 is not used; the host is asked again.
        if (it != port_signal_counts.end() && it->second >= 1)
            return it->second;
        int n = port_signal_count(id, port);
        port_signal_counts[static_cast<unsigned>(port)] = n;
        return n;
    }
    return port_signal_count(id, port);
}

void CSPathDevice::ListOutportsFor(int inport, std::list<std::pair<int, std::shared_ptr<dynamic_outport_link>>> &out,
                                   int exceptPort) const
{
    for (const auto &[port, link] : outports) {
        if (static_cast<int>(port) == exceptPort)
            continue;
        // An empty set accepts any input. With {2, 3} listed, input 5 does not get this output.
        if (link->available_inputs.empty() || link->available_inputs.count(static_cast<unsigned>(inport)))
            out.emplace_back(static_cast<int>(port), link);
    }
}

int CSPathDevice::GetOutportFirstOutput(int port) const
{
    auto link = FindOutport(type == RT_SIGNAL ? -1 : port);
    return link ? FirstOutput(link->outputs) : 0;
}

int CSPathDevice::GetMaxScreenFor(int port, int output) const { return rule ? rule->GetMaxScreen(port, {output}) : 1; }

// Answers the use count of the first fitting output in port order, not a sum. An output with a
// text counts for the owner of that name alone; one without a text counts for any owner. When none
// fits the rule answers, and without a rule the answer is -1.
int CSPathDevice::GetDeviceRefCount(const std::wstring &owner) const
{
    for (const auto &[port, link] : outports) {
        if (HasAny(link->outputs, {SO_BILX, SO_IPVIDEO, SO_IPVIDEO_4K, SO_IPVIDEO_PREVIEW}))
            continue;
        if (IsProcKvmEx(link->outputs, nullptr))
            continue;
        if (!link->text.empty() && !EqualNoCase(link->text, owner))
            continue;
        if (link->desc == L"Encoder" || link->use_count <= 0)
            continue;
        return link->use_count;
    }
    return rule ? rule->GetDeviceRefCount(owner) : -1;
}

// ---- the trace of captured roads (reads only) ------------------------------------------------

void CSPathDevice::TraceOutport(int port, std::list<WND_SPATH_NODE> &roads) const
{
    // A fresh set for each trace; it holds the ports on the path now being walked, not all ports
    // met so far.
    std::set<std::pair<const CSPathDevice *, int>> onPath;
    TraceOutportImpl(port, roads, onPath);
}

void CSPathDevice::TraceInport(int port, std::list<WND_SPATH_NODE> &roads) const
{
    std::set<std::pair<const CSPathDevice *, int>> onPath;
    TraceInportImpl(port, roads, onPath);
}

// A road is built source first: the recursion goes up through the selected input, then each host
// device adds its own hop behind those of the nodes before it.
void CSPathDevice::TraceOutportImpl(int port, std::list<WND_SPATH_NODE> &roads,
                                    std::set<std::pair<const CSPathDevice *, int>> &onPath) const
{
    std::shared_ptr<dynamic_outport_link> link = FindOutport(port);
    // A captured loop through switched crosspoints would recurse for ever:
    // a port met again on the same trace ends that road there.
    const bool again = !onPath.insert({this, port}).second;
    // Missing, unused and repeated ports all start a road here, with this node as its source.
    if (!link || link->use_count < 1 || again) {
        WND_SPATH_NODE road;
        road.src.oid = id;
        road.src.type = type;
        road.src.channel = static_cast<uint32_t>(port);
        road.src.channeloutput = link ? FirstOutput(link->outputs) : 0;
        roads.push_back(std::move(road));
        // A repeated port belongs to the outer call, which still needs its mark and erases it
        // itself.
        if (!again)
            onPath.erase({this, port});
        return;
    }
    // Only the roads this trace adds get this node's hop.
    size_t before = roads.size();
    TraceInportImpl(link->selected_input, roads, onPath);
    // Taken off again, so another branch that reaches this port is traced in full.
    onPath.erase({this, port});
    // The finder's own nodes are walked through but leave no hop.
    if (!host_device)
        return;
    auto it = roads.begin();
    std::advance(it, static_cast<long>(std::min(before, roads.size())));
    for (; it != roads.end(); ++it) {
        SPATH_ROUTING hop;
        hop.oid = id;
        hop.type = type;
        hop.inport = static_cast<uint32_t>(link->selected_input);
        hop.model = model;
        hop.outport = static_cast<uint32_t>(port);
        hop.outportoutput = FirstOutput(link->outputs);
        auto in = inports.find(static_cast<unsigned>(link->selected_input));
        if (in != inports.end())
            hop.inportoutput = FirstOutput(in->second.outputs);
        it->routing.push_back(std::move(hop));
    }
}

void CSPathDevice::TraceInportImpl(int port, std::list<WND_SPATH_NODE> &roads,
                                   std::set<std::pair<const CSPathDevice *, int>> &onPath) const
{
    auto in = inports.find(static_cast<unsigned>(port));
    if (in != inports.end() && !in->second.headwaters.empty()) {
        // Every feed is followed, so one input can give several roads; a placeholder with no node
        // and no id adds none.
        for (const link_device &h : in->second.headwaters) {
            if (auto up = h.LockDevice()) {
                up->TraceOutportImpl(h.port, roads, onPath);
            } else if (h.device_type == RT_SIGNAL && !h.id.empty()) {
                WND_SPATH_NODE road;
                road.src.oid = h.id;
                road.src.type = RT_SIGNAL;
                // The stored output is read as it is, since asking GetSignalOutput could fetch
                // from the host and change the join.
                road.src.channeloutput = h.signal_output;
                roads.push_back(std::move(road));
            }
        }
        return;
    }
    // An unknown input, or one without feeds, becomes the source itself.
    WND_SPATH_NODE road;
    road.src.oid = id;
    road.src.type = type;
    road.src.channel = static_cast<uint32_t>(port);
    road.src.model = model;
    road.src.channeloutput = in != inports.end() ? FirstOutput(in->second.outputs) : 0;
    roads.push_back(std::move(road));
}

// ---- entries of a signal, decollator windows -------------------------------------------------

void CSPathDevice::FindSignalEntries(const std::wstring &signalId, int defaultOutput,
                                     std::map<int, std::set<int>> &result)
{
    for (const auto &[inport, ch] : inports) {
        bool fed = false;
        for (const link_device &h : ch.headwaters)
            if (h.GetDeviceType() == RT_SIGNAL && EqualNoCase(h.GetId(), signalId)) {
                fed = true;
                break;
            }
        if (!fed)
            continue;
        // Audio inputs are filed under SO_AUDIO whatever the caller's default.
        int k = FirstOutput(ch.outputs) == SO_AUDIO ? SO_AUDIO : defaultOutput;
        if (type == RT_PROCDISTRIBUTOR) {
            int n = GetPortSignalCount(static_cast<int>(inport));
            for (const auto &[port, link] : outports) {
                // Outputs are taken in port order until the signal count is used up: with a count
                // of 2 and outputs 1, 2 and 3, the result gets 1 and 2.
                if (n-- <= 0)
                    break;
                result[k].insert(static_cast<int>(port));
            }
        } else {
            result[k].insert(static_cast<int>(inport));
        }
    }
}

// True means conflict, with the ports or nodes involved added to the two sets. `previous` may be
// null; some limits are then not applied.
bool CSPathDevice::CheckDecollatorWindows(unsigned n, int port, const std::pair<const CSPathDevice *, int> *previous,
                                          std::set<std::pair<const CSPathDevice *, int>> &conflictPairs,
                                          std::set<const CSPathDevice *> &conflictNodes) const
{
    auto conflict = [&](bool withThis) {
        if (previous)
            conflictPairs.insert(*previous);
        if (withThis)
            conflictPairs.insert({this, port});
        return true;
    };
    auto link = FindOutport(port);
    size_t inputs = link ? link->input_uses.size() : 0;
    // The expected count must equal the number of different inputs now in use on the port.
    if (n != inputs)
        return conflict(true);
    std::map<unsigned, size_t> busy;
    for (const auto &[p, l] : outports)
        if (!l->input_uses.empty())
            busy[p] = l->input_uses.size();
    const std::pair<const unsigned, size_t> *e = nullptr;
    // Looks for another busy output with the same second byte: 0x0201 and 0x0203 share 0x02,
    // 0x0301 does not.
    for (const auto &entry : busy)
        if (static_cast<int>(entry.first) != port &&
            ((entry.first >> 8) & 0xFF) == ((static_cast<unsigned>(port) >> 8) & 0xFF)) {
            e = &entry;
            break;
        }
    if (e) {
        // More than 9 conflicts on its own here, and the whole node is named instead of its port.
        if (n > 9) {
            if (previous)
                conflictPairs.insert(*previous);
            conflictNodes.insert(this);
            return true;
        }
        // Both outputs share a limit of 9: 4 and 5 fit, 5 and 5 make 10 and conflict.
        if (previous && e->second + n > 9)
            return conflict(true);
        return false;
    }
    // With busy outputs under other second bytes alone, the limits are looser: the lowest busy
    // port may have up to 15 inputs, and n may be up to 9.
    if (busy.size() > 1 && previous && (busy.begin()->second > 15 || n > 9))
        return conflict(true);
    return false;
}
