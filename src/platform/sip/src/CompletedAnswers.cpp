// The kept final answers: entries in arrival order, found through an
// open-addressing index with linear probing.
#include "SipInternal_p.h"

#include <functional>

namespace psip::detail {

std::uint32_t CompletedAnswers::Fingerprint(const std::string &key)
{
    const std::uint64_t h = std::hash<std::string>{}(key);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::size_t CompletedAnswers::Probe(const std::string &key, std::uint32_t fingerprint) const
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = fingerprint & mask;; i = (i + 1) & mask) {
        const Slot &slot = slots_[i];
        if (!slot.used)
            return i;
        if (slot.fingerprint == fingerprint && entries_[static_cast<std::uint32_t>(slot.number - first_)].key == key)
            return i;
    }
}

const std::string *CompletedAnswers::Find(const std::string &key) const
{
    if (entries_.empty())
        return nullptr;
    const Slot &slot = slots_[Probe(key, Fingerprint(key))];
    return slot.used ? &entries_[static_cast<std::uint32_t>(slot.number - first_)].answer : nullptr;
}

void CompletedAnswers::Add(std::string key, std::string answer, TimePoint at)
{
    if (bound_ == 0)
        return;
    const std::uint32_t fingerprint = Fingerprint(key);
    if (!entries_.empty() && slots_[Probe(key, fingerprint)].used)
        return;
    if (entries_.size() >= bound_)
        PopOldest();
    if (2 * (entries_.size() + 1) > slots_.size())
        Grow();
    const std::uint32_t number = first_ + static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(Entry{at, fingerprint, std::move(key), std::move(answer)});
    Slot &slot = slots_[Probe(entries_.back().key, fingerprint)];
    slot = Slot{fingerprint, number, true};
}

void CompletedAnswers::DropOlderThan(TimePoint limit)
{
    while (!entries_.empty() && entries_.front().at < limit)
        PopOldest();
}

void CompletedAnswers::PopOldest()
{
    EraseSlotOf(entries_.front().fingerprint, first_);
    entries_.pop_front();
    ++first_;
}

void CompletedAnswers::EraseSlotOf(std::uint32_t fingerprint, std::uint32_t number)
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = fingerprint & mask;
    while (!(slots_[i].used && slots_[i].number == number))
        i = (i + 1) & mask;
    // Backward shift: every later slot of the run whose home is not between
    // the hole and itself moves into the hole, so no run has a gap.
    for (std::size_t j = (i + 1) & mask; slots_[j].used; j = (j + 1) & mask) {
        const std::size_t home = slots_[j].fingerprint & mask;
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (!stays) {
            slots_[i] = slots_[j];
            i = j;
        }
    }
    slots_[i] = Slot{};
}

void CompletedAnswers::Grow()
{
    std::size_t size = slots_.empty() ? 64 : 2 * slots_.size();
    slots_.assign(size, Slot{});
    const std::size_t mask = size - 1;
    std::uint32_t number = first_;
    for (const Entry &e : entries_) {
        std::size_t i = e.fingerprint & mask;
        while (slots_[i].used)
            i = (i + 1) & mask;
        slots_[i] = Slot{e.fingerprint, number++, true};
    }
}

} // namespace psip::detail
