// Counting helpers of the rules: road counts in maps whose entries go when
// they fall to zero.
#pragma once

namespace qsv {

// Adds delta to map[key], erasing the entry at 0 or below; a missing entry
// is created only when adding, so a release without a capture changes
// nothing.
template <class Map, class Key> void Bump(Map &map, const Key &key, int delta)
{
    if (delta > 0) {
        map[key] += delta;
        return;
    }
    auto it = map.find(key);
    if (it != map.end() && (it->second += delta) <= 0)
        map.erase(it);
}

// The same one level down: the outer entry goes when its map empties.
template <class Map, class Key, class Inner> void Bump2(Map &map, const Key &key, const Inner &inner, int delta)
{
    if (delta > 0) {
        map[key][inner] += delta;
        return;
    }
    auto it = map.find(key);
    if (it == map.end())
        return;
    Bump(it->second, inner, delta);
    if (it->second.empty())
        map.erase(it);
}

} // namespace qsv
