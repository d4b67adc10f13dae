// A FastTracker 2 extended module (XM) in memory and its writer. Only what the
// soundtrack uses: one sample per instrument, volume envelopes, auto-vibrato.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int XM_KEY_OFF = 97;

enum XmLoop { XM_LOOP_NONE = 0, XM_LOOP_FORWARD = 1 };

struct XmSample {
    std::vector<int16_t> data;
    uint32_t loopStart = 0; // in sample frames
    uint32_t loopLength = 0;
    XmLoop loop = XM_LOOP_NONE;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
};

struct XmEnvelopePoint {
    uint16_t tick;
    uint16_t value; // 0..64
};

struct XmEnvelope {
    std::vector<XmEnvelopePoint> points; // empty: no envelope
    int sustain = -1;                     // point index, -1 for none
};

struct XmInstrument {
    std::string name;
    XmSample sample;
    XmEnvelope volume;
    uint16_t fadeout = 0;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
};

// A zero field means "nothing": no note, no instrument, no volume, no effect.
struct XmCell {
    uint8_t note = 0;       // 1 = C-0 .. 96, or XM_KEY_OFF
    uint8_t instrument = 0; // 1-based
    uint8_t volume = 0;     // volume column byte, 0x10 + 0..64 sets the volume
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct XmPattern {
    int rows = 64;
    std::vector<XmCell> cells; // rows x channels, row after row
};

struct XmModule {
    std::string name;
    int channels = 8;
    int speed = 6; // ticks per row
    int bpm = 125;
    std::vector<uint8_t> orders;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

XmPattern xmEmptyPattern(int rows, int channels);
XmCell& xmCell(XmPattern* pattern, int channels, int row, int channel);

// The module as the bytes of an .xm file.
std::vector<uint8_t> xmWrite(const XmModule& module);
