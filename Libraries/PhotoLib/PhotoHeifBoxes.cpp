// ISO base media boxes walked with every size and offset checked against the bytes there are.
#include "PhotoHeifBoxes.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// A window of the file's bytes read from the front; a read past its end fails the reader.
class TReader {
public:
    TReader(const uint8_t* aData, size_t aSize) : FData(aData), FSize(aSize) {}
    bool Ok() const { return FOk; }
    // Once a read or skip fails, Left reports 0, so every later Read and Skip fails as well; a run
    // of reads needs only one Ok check at its end.
    size_t Left() const { return FOk ? FSize - FAt : 0; }
    const uint8_t* Here() const { return FData + FAt; }
    // Big-endian: the bytes 01 02 read with aBytes 2 give 258. A width of 0 reads nothing and
    // gives 0, which passes over iloc fields whose size nibble is 0.
    uint64_t Read(int aBytes)
    {
        if (aBytes < 0 || aBytes > 8 || Left() < static_cast<size_t>(aBytes)) {
            FOk = false;
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < aBytes; ++i)
            value = value << 8 | FData[FAt++];
        return value;
    }
    void Skip(size_t aBytes)
    {
        // Compared with Left rather than added to FAt, so a huge length from damaged data cannot
        // wrap the position.
        if (Left() < aBytes)
            FOk = false;
        else
            FAt += aBytes;
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FAt = 0;
    bool FOk = true;
};

// Body points into the caller's bytes, not copied; Size excludes the 8- or 16-byte header.
struct TBox {
    char Type[4] = {};
    const uint8_t* Body = nullptr;
    size_t Size = 0;
    bool Is(const char* aType) const { return std::memcmp(Type, aType, 4) == 0; }
};

// The next box of aReader's window; nothing at its end or when the box does not fit.
std::optional<TBox> NextBox(TReader& aReader)
{
    if (aReader.Left() < 8)
        return std::nullopt;
    uint64_t size = aReader.Read(4);
    TBox box;
    std::memcpy(box.Type, aReader.Here(), 4);
    aReader.Skip(4);
    size_t head = 8;
    // A size of 1 means a 64-bit size follows the type; 0 means the box fills the rest of the
    // window, so 100 bytes left after the type make a size of 108.
    if (size == 1) {
        size = aReader.Read(8);
        head = 16;
    } else if (size == 0) {
        size = aReader.Left() + head;
    }
    // Comparing size - head with Left keeps a 64-bit size near its maximum from overflowing; a
    // size below the header, such as 5, is refused.
    if (!aReader.Ok() || size < head || size - head > aReader.Left())
        return std::nullopt;
    box.Body = aReader.Here();
    box.Size = static_cast<size_t>(size - head);
    aReader.Skip(box.Size);
    return box;
}

// Only direct children are searched, and the walk stops at the first box that does not fit, so
// nothing after a damaged box is found.
std::optional<TBox> Child(const uint8_t* aData, size_t aSize, const char* aType)
{
    TReader reader(aData, aSize);
    while (const std::optional<TBox> box = NextBox(reader))
        if (box->Is(aType))
            return box;
    return std::nullopt;
}

struct TItem {
    uint32_t Id = 0;
    int Method = 0;       // 0: at a file offset, 1: in the idat box
    uint64_t Offset = 0;  // of its first extent
    uint64_t Length = 0;  // 0: to the end
};

// The nibbles give field widths in bytes: a sizes byte of 0x44 makes offsets and lengths 4 bytes
// each. Every entry and extent is read through to stay in step with the next entry; only the
// wanted item's first extent is kept, and an entry without extents is passed over.
std::optional<TItem> Located(const TBox& aIloc, uint32_t aId)
{
    TReader r(aIloc.Body, aIloc.Size);
    const int version = static_cast<int>(r.Read(1));
    r.Skip(3);
    const int sizes = static_cast<int>(r.Read(1)), more = static_cast<int>(r.Read(1));
    const int offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
    const int indexSize = version == 1 || version == 2 ? more & 15 : 0;
    const uint64_t count = r.Read(version < 2 ? 2 : 4);
    for (uint64_t i = 0; i < count && r.Ok(); ++i) {
        TItem item;
        item.Id = static_cast<uint32_t>(r.Read(version < 2 ? 2 : 4));
        if (version == 1 || version == 2)
            item.Method = static_cast<int>(r.Read(2) & 15);
        r.Skip(2); // data reference index
        const uint64_t base = r.Read(baseSize);
        const uint64_t extents = r.Read(2);
        for (uint64_t e = 0; e < extents && r.Ok(); ++e) {
            r.Read(indexSize);
            const uint64_t offset = r.Read(offsetSize), length = r.Read(lengthSize);
            if (e == 0) {
                item.Offset = base + offset;
                item.Length = length;
            }
        }
        if (r.Ok() && item.Id == aId && extents > 0)
            return item;
    }
    return std::nullopt;
}

// Version 0 and 1 entries carry no item type and are passed over; the first version 2 or 3 entry
// with the id decides.
bool IsGrid(const TBox& aIinf, uint32_t aId)
{
    TReader r(aIinf.Body, aIinf.Size);
    const int version = static_cast<int>(r.Read(1));
    r.Skip(3);
    r.Read(version == 0 ? 2 : 4); // the entry count: the boxes that follow say as much
    if (!r.Ok())
        return false;
    while (const std::optional<TBox> infe = NextBox(r)) {
        if (!infe->Is("infe"))
            continue;
        TReader e(infe->Body, infe->Size);
        const int v = static_cast<int>(e.Read(1));
        e.Skip(3);
        if (v < 2)
            continue;
        const uint32_t id = static_cast<uint32_t>(e.Read(v == 2 ? 2 : 4));
        e.Skip(2); // protection index
        if (e.Ok() && id == aId && e.Left() >= 4)
            return std::memcmp(e.Here(), "grid", 4) == 0;
    }
    return false;
}

} // namespace

namespace PhotoHeifBoxes {

// pitm gives the primary item's id, iinf confirms it is a grid, and iloc locates its data, the
// grid descriptor read below.
bool GridSize(const uint8_t* aData, size_t aSize, uint32_t& aWidth, uint32_t& aHeight)
{
    const std::optional<TBox> meta = Child(aData, aSize, "meta");
    if (!meta || meta->Size < 4)
        return false;
    const uint8_t* children = meta->Body + 4; // a full box: version and flags first
    const size_t childBytes = meta->Size - 4;
    const std::optional<TBox> pitm = Child(children, childBytes, "pitm");
    const std::optional<TBox> iinf = Child(children, childBytes, "iinf");
    const std::optional<TBox> iloc = Child(children, childBytes, "iloc");
    if (!pitm || !iinf || !iloc)
        return false;
    TReader p(pitm->Body, pitm->Size);
    const int version = static_cast<int>(p.Read(1));
    p.Skip(3);
    const uint32_t primary = static_cast<uint32_t>(p.Read(version == 0 ? 2 : 4));
    if (!p.Ok() || !IsGrid(*iinf, primary))
        return false;
    const std::optional<TItem> item = Located(*iloc, primary);
    if (!item)
        return false;
    // Method 0 offsets count from the start of aData, method 1 offsets from the start of the idat
    // body.
    const uint8_t* from = aData;
    size_t bytes = aSize;
    if (item->Method == 1) {
        const std::optional<TBox> idat = Child(children, childBytes, "idat");
        if (!idat)
            return false;
        from = idat->Body;
        bytes = idat->Size;
    } else if (item->Method != 0) {
        return false;
    }
    if (item->Offset >= bytes)
        return false;
    // Clamped to the bytes present, so a stated length past the end keeps the reader inside the
    // buffer.
    TReader d(from + item->Offset, static_cast<size_t>(
                                       item->Length > 0 ? std::min<uint64_t>(item->Length, bytes - item->Offset)
                                                        : bytes - item->Offset));
    d.Skip(1); // version
    // Bit 0 of the flags picks 32-bit fields over 16-bit ones: flags 0 makes width and height 2
    // bytes each.
    const int field = d.Read(1) & 1 ? 4 : 2;
    d.Skip(2); // rows and columns, less one each
    aWidth = static_cast<uint32_t>(d.Read(field));
    aHeight = static_cast<uint32_t>(d.Read(field));
    // False for a descriptor too short for its fields, though aWidth and aHeight have already been
    // written.
    return d.Ok();
}

} // namespace PhotoHeifBoxes
