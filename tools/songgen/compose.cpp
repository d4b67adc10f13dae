#include "compose.h"

#include <sstream>

#include "synth.h"

namespace {

enum Channel { KICK, SNARE, HATS, CRASH, BASS, LEAD, ECHO, ARP, PAD1, PAD2, PAD3, STAB, CHANNELS };
enum Instrument { I_KICK = 1, I_SNARE, I_CLOSED_HAT, I_OPEN_HAT, I_CRASH, I_BASS, I_LEAD, I_PAD, I_PLUCK, I_ECHO };

const int ROWS = 64;
const int BAR = 16; // rows per bar: four beats of four rows
const int ACCENT_ROWS[] = {0, 12, 20, 32, 44};

// Pitch classes, C = 0.
enum { C = 0, D = 2, E = 4, F = 5, G = 7, A = 9, B = 11 };

struct Chord {
    int root; // pitch class
    bool minor;
};

using Progression = Chord[4]; // one chord a bar

const Progression MAIN = {{A, true}, {F, false}, {C, false}, {G, false}};
const Progression BREAK = {{F, false}, {G, false}, {E, true}, {A, true}};
const Progression FINALE = {{A, true}, {F, false}, {G, false}, {A, true}};

int note(int pitchClass, int octave)
{
    return octave * 12 + pitchClass + 1;
}

int third(Chord chord)
{
    return chord.minor ? 3 : 4;
}

// Arpeggio parameter that spells the chord from its root.
uint8_t arpeggio(Chord chord)
{
    return (uint8_t)(third(chord) << 4 | 7);
}

uint8_t volume(int level)
{
    return (uint8_t)(0x10 + level);
}

struct Writer {
    XmPattern pattern = xmEmptyPattern(ROWS, CHANNELS);

    XmCell& at(int row, Channel channel) { return xmCell(&pattern, CHANNELS, row, channel); }

    void play(int row, Channel channel, int pitch, int instrument, int level)
    {
        XmCell& cell = at(row, channel);
        cell.note = (uint8_t)pitch;
        cell.instrument = (uint8_t)instrument;
        cell.volume = volume(level);
    }

    void keyOff(int row, Channel channel) { at(row, channel).note = XM_KEY_OFF; }

    void effect(int row, Channel channel, uint8_t effect, uint8_t param)
    {
        at(row, channel).effect = effect;
        at(row, channel).param = param;
    }
};

// ---------------------------------------------------------------------------
// Parts of a pattern
// ---------------------------------------------------------------------------

// Four on the floor, snare on beats two and four, sixteenth hats with open
// hats on the off-beats.
void groove(Writer* w, int fromRow, int toRow)
{
    for (int row = fromRow; row < toRow; row++) {
        int inBar = row % BAR;
        if (inBar % 4 == 0)
            w->play(row, KICK, note(C, 4), I_KICK, 64);
        if (inBar == 4 || inBar == 12)
            w->play(row, SNARE, note(C, 4), I_SNARE, 50);
        if (inBar % 4 == 2)
            w->play(row, HATS, note(C, 4), I_OPEN_HAT, 30);
        else
            w->play(row, HATS, note(C, 4), I_CLOSED_HAT, row % 2 == 0 ? 26 : 14);
    }
}

void snareRoll(Writer* w, int fromRow, int toRow)
{
    for (int row = fromRow; row < toRow; row++)
        w->play(row, SNARE, note(C, 4), I_SNARE, 20 + 36 * (row - fromRow) / (toRow - fromRow));
}

void crash(Writer* w, int row, int level)
{
    w->play(row, CRASH, note(C, 4), I_CRASH, level);
}

// The accents the picture pulses to: crash, kick and a chord stab together.
void accents(Writer* w, const Progression& chords)
{
    for (int row : ACCENT_ROWS) {
        Chord chord = chords[row / BAR];
        crash(w, row, 56);
        w->play(row, KICK, note(C, 4), I_KICK, 64);
        w->play(row, STAB, note(chord.root, 5), I_PLUCK, 48);
        w->effect(row, STAB, 0x00, arpeggio(chord));
        w->effect(row + 1, STAB, 0x00, arpeggio(chord));
    }
}

// Root on the bar, held, for the quiet parts.
void heldBass(Writer* w, const Progression& chords, int level)
{
    for (int bar = 0; bar < 4; bar++) {
        w->play(bar * BAR, BASS, note(chords[bar].root, 2), I_BASS, level);
        w->keyOff(bar * BAR + 14, BASS);
    }
}

// Eighth notes jumping between the root and its octave; with `walk` the last
// eighth of each bar steps to the fifth to lead into the next chord.
void octaveBass(Writer* w, const Progression& chords, bool walk)
{
    for (int row = 0; row < ROWS; row += 2) {
        Chord chord = chords[row / BAR];
        int pitch = note(chord.root, (row / 2) % 2 == 0 ? 2 : 3);
        if (walk && row % BAR == 14)
            pitch = note(chord.root, 2) + 7;
        w->play(row, BASS, pitch, I_BASS, 48);
    }
}

// Each chord as a close triad between F-3 and E-4, so the voices move little;
// a voice that keeps its note from the bar before is not struck again.
void pads(Writer* w, const Progression& chords, int level)
{
    const Channel voices[] = {PAD1, PAD2, PAD3};
    int held[3] = {0, 0, 0};
    for (int bar = 0; bar < 4; bar++) {
        Chord chord = chords[bar];
        int tones[3] = {chord.root, chord.root + third(chord), chord.root + 7};
        for (int v = 0; v < 3; v++) {
            int pitch = note(tones[v] % 12, 3);
            if (pitch < note(F, 3))
                pitch += 12;
            if (pitch != held[v])
                w->play(bar * BAR, voices[v], pitch, I_PAD, level);
            held[v] = pitch;
        }
    }
}

// A chip arpeggio of the chord, struck every two rows.
void arp(Writer* w, const Progression& chords, int fromRow, int level)
{
    for (int row = fromRow; row < ROWS; row++) {
        Chord chord = chords[row / BAR];
        if (row % 2 == 0)
            w->play(row, ARP, note(chord.root, 5), I_PLUCK, level);
        w->effect(row, ARP, 0x00, arpeggio(chord));
    }
}

// Reads a note name such as "C#5"; 0 for anything that is not one.
int parseNote(const std::string& token)
{
    static const char names[] = "C-C#D-D#E-F-F#G-G#A-A#B-";
    if (token.size() != 3 || token[2] < '0' || token[2] > '9')
        return 0;
    for (int pc = 0; pc < 12; pc++)
        if (token.compare(0, 2, names + 2 * pc, 2) == 0)
            return note(pc, token[2] - '0');
    return 0;
}

// A melody written one token a row: a note, "---" to hold, "===" to release.
// The echo channel repeats it three rows later, softer and on the other side.
void melody(Writer* w, const char* text)
{
    const int delay = 3;
    std::istringstream tokens(text);
    std::string token;
    int row = 0;
    while (tokens >> token && row < ROWS) {
        int pitch = parseNote(token);
        if (pitch) {
            w->play(row, LEAD, pitch, I_LEAD, 46);
            if (row + delay < ROWS)
                w->play(row + delay, ECHO, pitch, I_ECHO, 20);
        } else if (token == "===") {
            w->keyOff(row, LEAD);
            if (row + delay < ROWS)
                w->keyOff(row + delay, ECHO);
        }
        row++;
    }
}

// ---------------------------------------------------------------------------
// The tunes
// ---------------------------------------------------------------------------
const char* const THEME =
    "E-5 --- --- A-5 --- --- G-5 --- E-5 --- --- D-5 --- E-5 --- --- "
    "C-5 --- --- --- A-4 --- C-5 --- F-5 --- --- E-5 --- C-5 --- --- "
    "E-5 --- --- G-5 --- --- E-5 --- D-5 --- C-5 --- D-5 --- E-5 --- "
    "D-5 --- --- --- B-4 --- --- --- G-4 --- --- --- === --- --- --- ";

const char* const THEME_ANSWER =
    "E-5 --- --- A-5 --- --- G-5 --- E-5 --- --- D-5 --- E-5 --- --- "
    "C-5 --- --- --- F-5 --- A-5 --- G-5 --- F-5 --- E-5 --- C-5 --- "
    "E-5 --- --- G-5 --- --- E-5 --- D-5 --- C-5 --- D-5 --- E-5 --- "
    "D-5 --- --- B-4 --- --- D-5 --- G-5 --- --- --- F-5 --- E-5 --- ";

const char* const BREAK_LINE =
    "A-5 --- --- --- --- --- --- --- C-6 --- --- --- A-5 --- --- --- "
    "B-5 --- --- --- --- --- --- --- D-6 --- --- --- B-5 --- --- --- "
    "G-5 --- --- --- --- --- --- --- B-5 --- --- --- G-5 --- E-5 --- "
    "A-5 --- --- --- --- --- --- --- === --- --- --- --- --- --- --- ";

const char* const FINALE_LINE =
    "A-5 --- --- --- C-6 --- B-5 --- A-5 --- --- E-5 --- --- A-5 --- "
    "C-6 --- --- --- A-5 --- F-5 --- A-5 --- C-6 --- D-6 --- C-6 --- "
    "B-5 --- --- --- G-5 --- --- D-5 --- G-5 --- --- B-5 --- D-6 --- "
    "C-6 --- B-5 --- A-5 --- --- --- --- --- --- --- === --- --- --- ";

// Pads and a held bass, hats creep in, then the kick and a snare roll.
XmPattern intro(void)
{
    Writer w;
    pads(&w, MAIN, 40);
    heldBass(&w, MAIN, 40);
    arp(&w, MAIN, 32, 22);
    for (int row = 32; row < ROWS; row += 2)
        w.play(row, HATS, note(C, 4), I_CLOSED_HAT, row % 4 == 0 ? 12 : 20);
    for (int row = 48; row < ROWS; row += 4)
        w.play(row, KICK, note(C, 4), I_KICK, 56);
    snareRoll(&w, 56, ROWS);
    return w.pattern;
}

// The drop: the full beat with the accents.
XmPattern drop(void)
{
    Writer w;
    groove(&w, 0, ROWS);
    octaveBass(&w, MAIN, false);
    pads(&w, MAIN, 30);
    accents(&w, MAIN);
    return w.pattern;
}

XmPattern theme(void)
{
    Writer w;
    groove(&w, 0, ROWS);
    octaveBass(&w, MAIN, false);
    pads(&w, MAIN, 28);
    melody(&w, THEME);
    crash(&w, 0, 48);
    w.play(60, SNARE, note(C, 4), I_SNARE, 40);
    w.play(62, SNARE, note(C, 4), I_SNARE, 46);
    return w.pattern;
}

// The beat drops out under a slow line until the last bar builds back up.
XmPattern breakdown(void)
{
    Writer w;
    crash(&w, 0, 40);
    pads(&w, BREAK, 44);
    heldBass(&w, BREAK, 44);
    arp(&w, BREAK, 0, 26);
    melody(&w, BREAK_LINE);
    for (int row = 0; row < 48; row += 4)
        w.play(row + 2, HATS, note(C, 4), I_CLOSED_HAT, 16);
    for (int row = 48; row < ROWS; row += 4)
        w.play(row, KICK, note(C, 4), I_KICK, 60);
    snareRoll(&w, 52, ROWS);
    return w.pattern;
}

XmPattern themeAnswer(void)
{
    Writer w;
    groove(&w, 0, ROWS);
    octaveBass(&w, MAIN, true);
    pads(&w, MAIN, 26);
    arp(&w, MAIN, 0, 18);
    melody(&w, THEME_ANSWER);
    crash(&w, 0, 52);
    return w.pattern;
}

// The accents again under the high line, and a last chord that rings out.
XmPattern finale(void)
{
    Writer w;
    groove(&w, 0, 48);
    octaveBass(&w, FINALE, true);
    pads(&w, FINALE, 32);
    accents(&w, FINALE);
    melody(&w, FINALE_LINE);
    crash(&w, 48, 60);
    w.play(48, KICK, note(C, 4), I_KICK, 64);
    for (int row = 50; row < ROWS; row++)
        w.at(row, BASS) = XmCell{};
    w.play(48, BASS, note(A, 2), I_BASS, 48);
    w.keyOff(60, BASS);
    for (Channel voice : {PAD1, PAD2, PAD3})
        w.keyOff(56, voice);
    return w.pattern;
}

} // namespace

XmModule composeSong(void)
{
    XmModule song;
    song.name = "glimmerfall";
    song.channels = CHANNELS;
    song.speed = 6;
    song.bpm = 137;
    song.patterns = {intro(), drop(), theme(), breakdown(), themeAnswer(), finale()};
    song.orders = {0, 1, 2, 3, 4, 5};

    song.instruments = {synthKick(), synthSnare(), synthClosedHat(), synthOpenHat(), synthCrash(),
                        synthBass(), synthLead(), synthPad(), synthPluck()};
    // The echo is the lead again, panned away from it.
    XmInstrument echo = song.instruments[I_LEAD - 1];
    echo.name = "lead echo";
    echo.sample.panning = 200;
    song.instruments[I_LEAD - 1].sample.panning = 96;
    song.instruments[I_CLOSED_HAT - 1].sample.panning = 160;
    song.instruments[I_OPEN_HAT - 1].sample.panning = 160;
    song.instruments[I_PLUCK - 1].sample.panning = 100;
    song.instruments.push_back(echo);
    return song;
}
