/*
 * Serialises an in-memory module into the bytes of an XM file. A small append-only byte buffer
 * supplies the little-endian fields, and the helpers add to it in file order: song header and
 * order table, then the patterns, then the instruments, each followed by its sample data. Nothing
 * is patched afterwards, so any size that precedes its data has to be known before it is written.
 * The header sizes are constants that must match the fields written after them.
 */
#include "xm.h"

namespace {

struct Writer {
    std::vector<uint8_t> bytes;

    void u8(unsigned value) { bytes.push_back((uint8_t)value); }
    void u16(unsigned value)
    {
        // Low byte first: 0x0104 becomes 04 01.
        u8(value & 0xff);
        u8((value >> 8) & 0xff);
    }
    void u32(uint32_t value)
    {
        u16(value & 0xffff);
        u16(value >> 16);
    }
    // Fixed-width text, cut or padded with zeros.
    void text(const std::string& value, size_t width)
    {
        for (size_t i = 0; i < width; i++)
            u8(i < value.size() ? (uint8_t)value[i] : 0);
    }
    void zeros(size_t count) { bytes.insert(bytes.end(), count, 0); }
};

// Each cell is packed behind a mask byte that says which fields follow.
void packCell(Writer* out, const XmCell& cell)
{
    // The high bit marks a mask byte, since plain notes stop at 97. The fields must follow in bit
    // order. Note 49 with instrument 1 packs to 83 31 01, and an empty cell is the single byte 80.
    uint8_t mask = 0x80;
    if (cell.note)
        mask |= 0x01;
    if (cell.instrument)
        mask |= 0x02;
    if (cell.volume)
        mask |= 0x04;
    if (cell.effect)
        mask |= 0x08;
    if (cell.param)
        mask |= 0x10;
    out->u8(mask);
    if (cell.note)
        out->u8(cell.note);
    if (cell.instrument)
        out->u8(cell.instrument);
    if (cell.volume)
        out->u8(cell.volume);
    if (cell.effect)
        out->u8(cell.effect);
    if (cell.param)
        out->u8(cell.param);
}

void writePattern(Writer* out, const XmPattern& pattern)
{
    // Packed into a separate buffer first because the header needs the packed size, which varies
    // with the cells' contents.
    Writer packed;
    for (const XmCell& cell : pattern.cells)
        packCell(&packed, cell);
    out->u32(9); // header length
    out->u8(0);  // packing type
    out->u16((unsigned)pattern.rows);
    out->u16((unsigned)packed.bytes.size());
    out->bytes.insert(out->bytes.end(), packed.bytes.begin(), packed.bytes.end());
}

void writeEnvelope(Writer* out, const XmEnvelope& envelope)
{
    // Unused points are zero-filled so the table always takes 48 bytes.
    for (size_t i = 0; i < 12; i++) {
        out->u16(i < envelope.points.size() ? envelope.points[i].tick : 0);
        out->u16(i < envelope.points.size() ? envelope.points[i].value : 0);
    }
}

void writeInstrument(Writer* out, const XmInstrument& instrument)
{
    const XmSample& sample = instrument.sample;
    const XmEnvelope& volume = instrument.volume;

    // Counts everything from this field through the 22 zeros after the fadeout; adding or removing
    // a field there must change it.
    out->u32(263); // instrument header size
    out->text(instrument.name, 22);
    out->u8(0);
    out->u16(1); // samples
    out->u32(40); // sample header size
    out->zeros(96); // every note plays sample 0
    writeEnvelope(out, volume);
    writeEnvelope(out, XmEnvelope{});
    out->u8((unsigned)volume.points.size());
    out->u8(0);
    // Without a sustain point the index is written as 0, which the flag bit below tells apart from
    // a real point 0.
    out->u8(volume.sustain < 0 ? 0 : (unsigned)volume.sustain);
    out->u8(0); // loop start and end: no envelope loops
    out->u8(0);
    out->zeros(3); // panning envelope sustain, loop start, loop end
    unsigned volumeType = 0;
    if (!volume.points.empty())
        volumeType |= 1;
    if (volume.sustain >= 0)
        volumeType |= 2;
    out->u8(volumeType);
    out->u8(0); // panning envelope off
    out->u8(0); // sine auto-vibrato
    out->u8(instrument.vibratoSweep);
    out->u8(instrument.vibratoDepth);
    out->u8(instrument.vibratoRate);
    out->u16(instrument.fadeout);
    out->zeros(22);

    // 16-bit sample lengths and loop points are given in bytes.
    out->u32((uint32_t)sample.data.size() * 2);
    out->u32(sample.loopStart * 2);
    out->u32(sample.loopLength * 2);
    out->u8(sample.volume);
    out->u8((uint8_t)sample.finetune);
    // 0x10 marks 16-bit data, so a forward loop gives 0x11.
    out->u8((unsigned)sample.loop | 0x10);
    out->u8(sample.panning);
    out->u8((uint8_t)sample.relativeNote);
    out->u8(0);
    out->text(instrument.name, 22);

    // Sample data is stored as differences between neighbours.
    int16_t previous = 0;
    for (int16_t value : sample.data) {
        // The difference wraps to 16 bits and still decodes: from -30000 to 30000 stores 60000,
        // and adding that modulo 65536 restores 30000.
        out->u16((uint16_t)(int16_t)(value - previous));
        previous = value;
    }
}

} // namespace

XmPattern xmEmptyPattern(int rows, int channels)
{
    XmPattern pattern;
    pattern.rows = rows;
    pattern.cells.assign((size_t)rows * (size_t)channels, XmCell{});
    return pattern;
}

XmCell& xmCell(XmPattern* pattern, int channels, int row, int channel)
{
    // Pass the channel count the pattern was created with: with 8 channels, row 2, channel 3 is
    // index 19. Indices are not checked.
    return pattern->cells[(size_t)row * (size_t)channels + (size_t)channel];
}

std::vector<uint8_t> xmWrite(const XmModule& module)
{
    Writer out;
    out.text("Extended Module: ", 17);
    out.text(module.name, 20);
    out.u8(0x1a);
    out.text("glimmerfall songgen", 20);
    out.u16(0x0104);
    out.u32(276); // header size from this field on
    out.u16((unsigned)module.orders.size());
    out.u16(0); // restart position
    out.u16((unsigned)module.channels);
    out.u16((unsigned)module.patterns.size());
    out.u16((unsigned)module.instruments.size());
    out.u16(1); // linear frequency table
    out.u16((unsigned)module.speed);
    out.u16((unsigned)module.bpm);
    // The table is always 256 bytes; the order count above says how many entries are used.
    for (size_t i = 0; i < 256; i++)
        out.u8(i < module.orders.size() ? module.orders[i] : 0);

    for (const XmPattern& pattern : module.patterns)
        writePattern(&out, pattern);
    for (const XmInstrument& instrument : module.instruments)
        writeInstrument(&out, instrument);
    return out.bytes;
}
