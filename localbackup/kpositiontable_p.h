#pragma once

#include <QtGlobal>

#include <vector>

// Open addressing over positions in an array the caller owns, by a hash the caller
// computes: no node per key, and growing moves eight bytes a slot. Positions are not
// removed; a caller that forgets some builds the table again.
class PositionTable
{
public:
    // The position whose key hash and same() match, or -1.
    template <typename Same>
    int find(uint hash, Same&& same) const
    {
        if (cells.empty())
            return -1;
        for (size_t slot = spread(hash) & mask;; slot = (slot + 1) & mask) {
            const Slot& s = cells[slot];
            if (s.position < 0)
                return -1;
            if (s.hash == hash && same(s.position))
                return s.position;
        }
    }

    void insert(uint hash, int position)
    {
        if ((count + 1) * 2 > cells.size())
            resize(cells.empty() ? 1024 : cells.size() * 2);
        place(hash, position);
        ++count;
    }

    // Room for that many positions without growing.
    void reserve(size_t positions)
    {
        size_t size = cells.empty() ? 1024 : cells.size();
        while (positions * 2 > size)
            size *= 2;
        if (size > cells.size())
            resize(size);
    }

private:
    struct Slot {
        uint hash = 0;
        int position = -1;
    };

    // Linear probing needs well-mixed low bits; string hashes do not always have them.
    static size_t spread(uint hash)
    {
        hash ^= hash >> 16;
        hash *= 0x85EBCA6Bu;
        hash ^= hash >> 13;
        return hash;
    }

    void place(uint hash, int position)
    {
        size_t slot = spread(hash) & mask;
        while (cells[slot].position >= 0)
            slot = (slot + 1) & mask;
        cells[slot] = {hash, position};
    }

    void resize(size_t size)
    {
        std::vector<Slot> old;
        old.swap(cells);
        cells.resize(size);
        mask = size - 1;
        for (const Slot& s : old) {
            if (s.position >= 0)
                place(s.hash, s.position);
        }
    }

    std::vector<Slot> cells;
    size_t mask = 0;
    size_t count = 0;
};
