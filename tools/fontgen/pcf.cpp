/*
 * Turns a PCF image held in memory into one pixel array per character code. pcfParse reads the
 * table of contents, then takes the font height from the accelerators, glyph sizes from the
 * metrics, pixels from the bitmaps and the code-to-glyph map from the encodings. Metrics come
 * before bitmaps because they supply the glyph count. Reader failures are sticky and reads then
 * yield 0, so the code reads in batches and tests failed afterwards. When parsing fails, the font
 * may already be partly filled.
 */
#include "pcf.h"

#include <cstring>

namespace {

enum : uint32_t {
    PCF_ACCELERATORS = 1 << 1,
    PCF_METRICS = 1 << 2,
    PCF_BITMAPS = 1 << 3,
    PCF_BDF_ENCODINGS = 1 << 5,
    PCF_BDF_ACCELERATORS = 1 << 8,
};

enum : uint32_t {
    PCF_GLYPH_PAD_MASK = 3,
    PCF_BYTE_MASK = 1 << 2, // integers most significant byte first
    PCF_BIT_MASK = 1 << 3,  // bitmap bytes most significant bit leftmost
    PCF_SCAN_UNIT_MASK = 3 << 4,
    PCF_COMPRESSED_METRICS = 0x100,
};

// Every read is bounds-checked: a truncated file sets failed instead of
// reading past the end.
struct Reader {
    // Borrowed, so the vector must outlive the reader.
    const std::vector<uint8_t>* data;
    size_t pos;
    bool bigEndian;
    bool failed;

    bool have(size_t n)
    {
        // Comparing pos with the size first keeps the unsigned subtraction from wrapping, and
        // subtracting avoids an overflow in pos + n. Nothing is consumed here.
        if (pos > data->size() || data->size() - pos < n)
            failed = true;
        return !failed;
    }
    uint32_t u8()
    {
        if (!have(1))
            return 0;
        return (*data)[pos++];
    }
    uint32_t u16()
    {
        if (!have(2))
            return 0;
        const uint8_t* p = data->data() + pos;
        pos += 2;
        return bigEndian ? (uint32_t)p[0] << 8 | p[1] : (uint32_t)p[1] << 8 | p[0];
    }
    uint32_t u32()
    {
        if (!have(4))
            return 0;
        const uint8_t* p = data->data() + pos;
        pos += 4;
        if (bigEndian)
            return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    }
};

struct Table {
    uint32_t type, format, size, offset;
};

// Positions a reader at a table's body; the format word that opens every
// table is always little-endian and decides the byte order of the rest.
bool openTable(const std::vector<uint8_t>& data, const std::vector<Table>& tables, uint32_t type, Reader* r,
               uint32_t* format)
{
    // The first entry of the wanted type decides; a later duplicate is not tried, even if the
    // first cannot be read.
    for (const Table& t : tables) {
        if (t.type != type)
            continue;
        *r = Reader{&data, t.offset, false, false};
        *format = r->u32();
        r->bigEndian = (*format & PCF_BYTE_MASK) != 0;
        return !r->failed;
    }
    return false;
}

struct Metric {
    int lsb, rsb, width, ascent, descent;
};

// Fields are read in file order. Compressed ones are single bytes biased by 0x80, so 0x85 means 5
// and 0x7e means -2.
Metric readMetric(Reader* r, bool compressed)
{
    Metric m;
    if (compressed) {
        m.lsb = (int)r->u8() - 0x80;
        m.rsb = (int)r->u8() - 0x80;
        m.width = (int)r->u8() - 0x80;
        m.ascent = (int)r->u8() - 0x80;
        m.descent = (int)r->u8() - 0x80;
    } else {
        // The cast restores the sign that u16 drops: 0xffff becomes -1.
        m.lsb = (int16_t)r->u16();
        m.rsb = (int16_t)r->u16();
        m.width = (int16_t)r->u16();
        m.ascent = (int16_t)r->u16();
        m.descent = (int16_t)r->u16();
        r->u16(); // attributes
    }
    return m;
}

// The table of contents after the magic number.
bool readTables(Reader* r, std::vector<Table>* tables, const char** why)
{
    // An empty or very short file reads as 0 and is rejected here too.
    if (r->u32() != 0x70636601) {
        *why = "not a PCF file";
        return false;
    }
    uint32_t count = r->u32();
    // Testing failed in the loop ends it at the end of the data, however large the count claims to
    // be.
    for (uint32_t i = 0; i < count && !r->failed; i++) {
        Table t;
        t.type = r->u32();
        t.format = r->u32();
        t.size = r->u32();
        t.offset = r->u32();
        tables->push_back(t);
    }
    if (r->failed)
        *why = "truncated table of contents";
    return !r->failed;
}

// Every glyph's bitmap as the bitmap table lays them out.
struct Bitmaps {
    // Byte offsets counted from start, which is itself a position in the whole file.
    std::vector<uint32_t> offsets;
    size_t start, size, rowPad, scanUnit;
    bool msbBits, msbBytes;
    Reader reader;
};

bool readBitmaps(const std::vector<uint8_t>& data, const std::vector<Table>& tables, uint32_t glyphCount,
                 Bitmaps* b, const char** why)
{
    uint32_t format;
    if (!openTable(data, tables, PCF_BITMAPS, &b->reader, &format)) {
        *why = "no bitmap table";
        return false;
    }
    Reader& bitmaps = b->reader;
    if (bitmaps.u32() != glyphCount) {
        *why = "bitmap and metrics tables disagree";
        return false;
    }
    b->offsets.resize(glyphCount);
    for (uint32_t& o : b->offsets)
        o = bitmaps.u32();
    // The table stores a total size for each of the four row paddings. All four are read to reach
    // the bitmap data, but only the one the format selects is used: low bits of 2 pick sizes[2]
    // and rows padded to 4 bytes.
    uint32_t sizes[4];
    for (uint32_t& s : sizes)
        s = bitmaps.u32();
    b->start = bitmaps.pos;
    b->size = sizes[format & PCF_GLYPH_PAD_MASK];
    b->rowPad = (size_t)1 << (format & PCF_GLYPH_PAD_MASK);
    b->scanUnit = (size_t)1 << ((format & PCF_SCAN_UNIT_MASK) >> 4);
    b->msbBits = (format & PCF_BIT_MASK) != 0;
    b->msbBytes = (format & PCF_BYTE_MASK) != 0;
    if (!bitmaps.have(b->size)) {
        *why = "truncated bitmaps";
        return false;
    }
    return true;
}

// Glyph `index`'s metrics and pixels into g.
bool readGlyph(const std::vector<uint8_t>& data, const Bitmaps& b, const Metric& m, uint32_t index, PcfGlyph* g,
               const char** why)
{
    g->leftBearing = m.lsb;
    g->rightBearing = m.rsb;
    g->width = m.width;
    g->ascent = m.ascent;
    g->descent = m.descent;
    int cols = m.rsb - m.lsb;
    int rows = m.ascent + m.descent;
    // Must come before the casts to size_t below, which would turn a negative size into a huge
    // one.
    if (cols < 0 || rows < 0) {
        *why = "negative glyph size";
        return false;
    }
    // Whole bytes per row, rounded up to the padding: 9 columns need 2 bytes, which become 4 when
    // rowPad is 4.
    size_t stride = ((size_t)cols + 7) / 8;
    stride = (stride + b.rowPad - 1) / b.rowPad * b.rowPad;
    size_t start = b.start + b.offsets[index];
    // The offset is compared first so that the subtraction cannot wrap.
    if (b.offsets[index] > b.size || b.size - b.offsets[index] < stride * rows) {
        *why = "glyph bitmap out of range";
        return false;
    }
    g->pixels.assign((size_t)cols * rows, 0);
    for (int y = 0; y < rows; y++) {
        for (int x = 0; x < cols; x++) {
            // When a swap is needed, the byte is mirrored inside its scan unit: with units of 4,
            // byte 0 becomes 3 and byte 5 becomes 4 + (3 - 1) = 6.
            size_t byte = (size_t)x / 8;
            // Bytes are swapped within a scan unit when byte and bit
            // order disagree.
            if (b.msbBits != b.msbBytes && b.scanUnit > 1)
                byte = byte / b.scanUnit * b.scanUnit + (b.scanUnit - 1 - byte % b.scanUnit);
            uint8_t bits = data[start + y * stride + byte];
            // For x = 10 this is bit 5 with the most significant bit leftmost, otherwise bit 2.
            int bit = b.msbBits ? 7 - x % 8 : x % 8;
            g->pixels[(size_t)y * cols + x] = (bits >> bit) & 1;
        }
    }
    return true;
}

} // namespace

bool pcfParse(const std::vector<uint8_t>& data, PcfFont* font, const char** why)
{
    // Cleared first, so codes that are skipped or never reached stay absent.
    memset(font->present, 0, sizeof font->present);
    Reader r{&data, 0, false, false};
    std::vector<Table> tables;
    if (!readTables(&r, &tables, why))
        return false;

    uint32_t format;
    Reader accel;
    // The BDF accelerators are preferred; the plain table is used when they are missing or cannot
    // be opened.
    if (!openTable(data, tables, PCF_BDF_ACCELERATORS, &accel, &format) &&
        !openTable(data, tables, PCF_ACCELERATORS, &accel, &format)) {
        *why = "no accelerator table";
        return false;
    }
    accel.pos += 8; // eight one-byte flags
    font->fontAscent = (int32_t)accel.u32();
    font->fontDescent = (int32_t)accel.u32();

    Reader metrics;
    if (!openTable(data, tables, PCF_METRICS, &metrics, &format)) {
        *why = "no metrics table";
        return false;
    }
    bool compressed = (format & PCF_COMPRESSED_METRICS) != 0;
    // The count is 16 bits wide in a compressed table and 32 bits otherwise.
    uint32_t glyphCount = compressed ? metrics.u16() : metrics.u32();
    std::vector<Metric> metric(glyphCount);
    for (Metric& m : metric)
        m = readMetric(&metrics, compressed);

    Bitmaps bitmaps;
    if (!readBitmaps(data, tables, glyphCount, &bitmaps, why))
        return false;

    Reader enc;
    if (!openTable(data, tables, PCF_BDF_ENCODINGS, &enc, &format)) {
        *why = "no encoding table";
        return false;
    }
    uint32_t minCol = enc.u16(), maxCol = enc.u16(), minRow = enc.u16();
    enc.u16(); // the last row
    enc.u16(); // default character
    // Collects the failures of all the batched reads before any glyph is built from them. Only row
    // 0 is handled, so a code is a single byte.
    if (minRow != 0 || metrics.failed || bitmaps.reader.failed || enc.failed || accel.failed) {
        *why = "unexpected encoding layout or truncated table";
        return false;
    }

    for (uint32_t code = minCol; code <= maxCol && code < 256; code++) {
        // A copy leaves enc at the start of the index array, so each code seeks on its own: with
        // minCol 32, code 65 lies 66 bytes in.
        Reader at = enc;
        at.pos += (code - minCol) * 2;
        uint32_t index = at.u16();
        // 0xffff marks a code without a glyph. An index array that ends early also just leaves its
        // codes absent.
        if (at.failed || index == 0xffff)
            continue;
        if (index >= glyphCount) {
            *why = "glyph index out of range";
            return false;
        }
        if (!readGlyph(data, bitmaps, metric[index], index, &font->glyphs[code], why))
            return false;
        font->present[code] = true;
    }
    return true;
}
