// A processor's channel information: see PS_ChannelDescription.h.
#include "PS_ChannelDescription.h"

#include "PS_OnlineSystems.h"
#include "PS_ProcessorSDKInstance.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <algorithm>
#include <map>
#include <set>

namespace psdk {

namespace {

// The signal output of cross-link channels.
constexpr std::uint32_t kCrossLink = 21;
// Board slots a device may name for its cross-link cards.
constexpr std::int64_t kHighestSlot = 40;

// The high byte of a card's slot is its board slot, the low byte the channel: 770 is 3 * 256 + 2,
// so this gives 3.
std::uint32_t SlotByte(const CARD_INFO &card) { return (card.slot / 256u) % 256u; }

std::uint32_t Code(const std::wstring &name) { return static_cast<std::uint32_t>(Str2SignalOutput(name.c_str())); }

} // namespace

void StorePortRecord(ProcessorRecord &record, const std::wstring &text)
{
    const std::vector<std::wstring> parts = SplitKeepingEmpty(text, L'%');
    // Exactly five parts are required, a key and four ports, which keeps parts[i + 1] in range
    // below; other text is ignored.
    if (parts.size() != 5)
        return;
    static const wchar_t *keys[] = {L"KopaPort", L"DovaSharePort", L"SignalPreviewPort", L"WallEchoPort"};
    SpinRWLockGuard guard(record.lock, true);
    auto &ports = record.ports[parts[0]];
    for (std::size_t i = 0; i < 4; ++i)
        ports.emplace(keys[i], parts[i + 1]);
}

// Reads the fields in order as a small state machine: a slot line sets the base for the channel
// lines after it, and type and description lines apply to the card added last, so the order of
// fields matters. Cards are appended to what ability already holds. With a null processor nothing
// is recorded and the rules per processor type are skipped.
void ParseChannelDescription(const std::vector<ResultItem> &fields, DeviceAbility &ability, const std::wstring &host,
                             const ChannelTarget *processor)
{
    ProcessorRecord *record = processor ? processor->record : nullptr;
    std::int64_t crossIn = -1, crossOut = -1;
    for (const auto &f : fields) {
        if (EqualsNoCase(f.name, L"DYRK_LinkCross_InChannelCount"))
            crossIn = ReadNumberText(f.value);
        else if (EqualsNoCase(f.name, L"DYRK_LinkCross_OutChannelCount"))
            crossOut = ReadNumberText(f.value);
    }
    // A device that gives only the input count gets the same count for outputs; with neither, both
    // stay -1 and no cross-link card is made.
    if (crossOut == -1)
        crossOut = crossIn;
    const std::vector<std::wstring> hostParts = SplitKeepingEmpty(host, L'.');
    const std::int64_t keep = hostParts.size() == 4 ? ReadNumberText(hostParts[2]) : 0;

    struct SlotEntry {
        std::vector<CARD_INFO *> cards;
        std::int64_t count = 0;
    };
    // Holds pointers into ability.inputs, which stay valid while cards are only appended to that
    // list.
    std::map<std::uint32_t, SlotEntry> slots;
    std::set<std::uint32_t> outputSlots;
    std::uint32_t currentIn = 0, currentOut = 0;
    bool shown = true;
    CARD_INFO *lastIn = nullptr, *lastOut = nullptr;
    auto addIn = [&](std::int64_t slot) {
        CARD_INFO &card = ability.inputs.emplace_back();
        card.slot = static_cast<std::uint16_t>(slot);
        lastIn = &card;
        return &card;
    };
    auto addOut = [&](std::int64_t slot) {
        CARD_INFO &card = ability.outputs.emplace_back();
        card.slot = static_cast<std::uint16_t>(slot);
        lastOut = &card;
        return &card;
    };

    for (const auto &f : fields) {
        const std::wstring &k = f.name;
        const std::int64_t v = ReadNumberText(f.value);
        if (k == L"InputSlotID") {
            if (v >= 1 && v <= 36 && host.find(L'.') != std::wstring::npos)
                ability.names.push_back(ReplaceLastDottedPart(host, v));
            currentIn = static_cast<std::uint32_t>(v) * 256u;
        } else if (k == L"InputChannelID") {
            // Slot 2 and channel 3 make 2 * 256 | 3 = 515.
            slots[currentIn].cards.push_back(addIn(v | currentIn));
        } else if (k == L"CrossInputChannel") {
            addIn(v);
        } else if (k == L"CrossOutputChannel") {
            addOut(v);
        } else if (k == L"Noxa5000.InputChannelID") {
            // Here the value already carries its slot in the high byte, and one card stands for
            // the whole slot: 0x0301 adds a card, 0x0302 after it does not, so its type lines go
            // to the first card.
            const auto s = static_cast<std::uint32_t>(v) & 0xFF00u;
            if (slots[s].cards.empty())
                slots[s].cards.push_back(addIn(v));
        } else if (k == L"InputSignalType") {
            if (lastIn)
                lastIn->signalOutputs.insert(Code(f.value));
        } else if (k == L"InputChannelDesc") {
            if (lastIn)
                lastIn->name = f.value;
        } else if (k == L"ChannelCounts") {
            if (record) {
                SpinRWLockGuard guard(record->lock, true);
                record->slotChannels[static_cast<std::int32_t>(currentIn / 256u)] = static_cast<std::int32_t>(v);
            }
            // Dropping the entry only forgets the count and pointers; the cards stay in
            // ability.inputs with their value untouched.
            if (v < 2)
                slots.erase(currentIn);
            else
                slots[currentIn].count = v;
        } else if (k == L"SysDevId") {
            // Hides just the output slot, channel and signal type keys tested under shown, until a
            // matching SysDevId comes. Input keys are read regardless.
            shown = v == keep;
        } else if (k == L"OutputChannelDesc") {
            if (lastOut)
                lastOut->name = f.value;
        } else if (k == L"DYRK_EncoderID") {
            // Uses the signal type the card has by now, or 0 if none, so the type line has to come
            // before the encoder line. The key is the full slot in decimal, such as "515".
            if (record && lastOut) {
                ProcessorSignalEntry entry;
                entry.encoderId = f.value;
                entry.signalOutput =
                    lastOut->signalOutputs.empty() ? 0 : static_cast<std::int32_t>(*lastOut->signalOutputs.begin());
                SpinRWLockGuard guard(record->lock, true);
                record->signals[std::to_wstring(lastOut->slot)] = entry;
            }
        } else if (k == L"DOVA.ProcessInfo") {
            if (record)
                StorePortRecord(*record, f.value);
        } else if (shown) {
            if (k == L"OutputSlotID") {
                currentOut = static_cast<std::uint32_t>(v) * 256u;
                // A ChannelCounts after an output slot is thereby no longer booked on the last
                // input slot.
                currentIn = 0;
            } else if (k == L"OutputChannelID") {
                addOut(v | currentOut);
            } else if (k == L"Noxa5000.OutputChannelID") {
                const auto s = static_cast<std::uint32_t>(v) & 0xFF00u;
                currentIn = s;
                if (outputSlots.insert(s).second)
                    addOut(v);
            } else if (k == L"OutputSignalType") {
                if (lastOut)
                    lastOut->signalOutputs.insert(Code(f.value));
            }
        }
    }
    // Must run before the removals below, which destroy cards these pointers refer to.
    for (auto &[slot, entry] : slots)
        if (entry.count > 1)
            for (CARD_INFO *card : entry.cards)
                card->value = static_cast<std::uint32_t>(entry.count);

    // Cross-link cards take the place of the highest board slots; a count
    // the device gives reaches no further than the slots there are.
    if (crossIn > 0) {
        std::uint16_t next = 1;
        // Every four channels take one slot, counted down from 9: 8 channels replace slots 8 and 9
        // with cards 1 and 2, while fewer than 4 replace none. The new cards have a zero high
        // byte, so later rounds, where i is at least 1, don't remove them.
        for (std::int64_t i = std::max<std::int64_t>(10 - crossIn / 4, 0); i <= 9; ++i) {
            ability.inputs.remove_if([i](const CARD_INFO &c) { return SlotByte(c) == i; });
            CARD_INFO &card = ability.inputs.emplace_back();
            card.slot = next++;
            card.signalOutputs = {kCrossLink};
        }
    }
    if (crossOut > 0) {
        // Outputs are replaced from slot 11 upwards: 8 channels give last = 12 and cards 1 and 2.
        // A count of 1000 stops at slot 40, after 30 cards.
        const std::int64_t last = std::min<std::int64_t>(crossOut / 4 + 10, kHighestSlot);
        for (std::int64_t j = 11; j <= last; ++j) {
            ability.outputs.remove_if([j](const CARD_INFO &c) { return SlotByte(c) == j; });
            CARD_INFO &card = ability.outputs.emplace_back();
            card.slot = static_cast<std::uint16_t>(j - 10);
            card.signalOutputs = {kCrossLink};
        }
    }
    if (!processor)
        return;
    if (processor->processorType == 3000 && processor->protocolVersion <= 40000000) {
        // Compares the whole slot value, so this hits the third cross-link card made above and not
        // a channel on board slot 3, whose value is 768 or more.
        auto crossOnSlot3 = [](const CARD_INFO &c) { return c.slot == 3 && c.signalOutputs.count(kCrossLink); };
        ability.inputs.remove_if(crossOnSlot3);
        ability.outputs.remove_if(crossOnSlot3);
    } else if (processor->processorType == 700 || processor->processorType == 3500 ||
               processor->processorType == 5000) {
        // Slots are collected first because an Encoder card may come after its neighbours in the
        // list. If 0x0501 is named Encoder, 0x0502 under another name is dropped, and cards of
        // slots without an Encoder stay.
        std::set<std::uint32_t> encoderSlots;
        for (const auto &c : ability.outputs)
            if (EqualsNoCase(c.name, L"Encoder"))
                encoderSlots.insert(c.slot & 0xFF00u);
        ability.outputs.remove_if([&](const CARD_INFO &c) {
            return !EqualsNoCase(c.name, L"Encoder") && encoderSlots.count(c.slot & 0xFF00u);
        });
    }
}

} // namespace psdk
