#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

const double PI = 3.14159265358979323846;

// Drums are rendered at this rate and sound right when played at C-4 with a
// relative note of +24 (8363 Hz * 4).
const double DRUM_RATE = 8363.0 * 4.0;
const int8_t DRUM_RELATIVE_NOTE = 24;

// Pitched loops hold whole cycles of CYCLE samples; relative note +24 and
// finetune +2 make C-4 play one cycle at 261.6 Hz, i.e. A-4 at 440 Hz.
const int CYCLE = 128;
const int8_t TONE_RELATIVE_NOTE = 24;
const int8_t TONE_FINETUNE = 2;

// A fixed generator, so every run writes the same module.
struct Noise {
    uint32_t state = 0x9e3779b9u;
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (double)state / 2147483648.0 - 1.0;
    }
};

// One-pole high-pass: keeps the hiss and sizzle, drops the body.
struct HighPass {
    double a;
    double previousIn = 0;
    double previousOut = 0;
    double step(double in)
    {
        previousOut = a * (previousOut + in - previousIn);
        previousIn = in;
        return previousOut;
    }
};

// Six detuned square waves at inharmonic ratios: the metallic ring of an
// analogue drum machine's cymbals.
double metal(double t)
{
    static const double hz[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0;
    for (double f : hz)
        sum += std::sin(2 * PI * f * 1.7 * t) >= 0 ? 1.0 : -1.0;
    return sum / 6.0;
}

std::vector<int16_t> toPcm(const std::vector<double>& signal)
{
    double peak = 1e-9;
    for (double v : signal)
        peak = std::fmax(peak, std::fabs(v));
    std::vector<int16_t> pcm(signal.size());
    for (size_t i = 0; i < signal.size(); i++)
        pcm[i] = (int16_t)std::lround(signal[i] / peak * 0.95 * 32767.0);
    return pcm;
}

// A short fade at the end keeps one-shots from clicking off.
void fadeTail(std::vector<double>* signal)
{
    size_t fade = std::min<size_t>(signal->size(), (size_t)(DRUM_RATE * 0.01));
    for (size_t i = 0; i < fade; i++)
        (*signal)[signal->size() - 1 - i] *= (double)i / (double)fade;
}

XmInstrument drum(const char* name, std::vector<double> signal)
{
    fadeTail(&signal);
    XmInstrument instrument;
    instrument.name = name;
    instrument.sample.data = toPcm(signal);
    instrument.sample.relativeNote = DRUM_RELATIVE_NOTE;
    return instrument;
}

std::vector<double> cymbal(double seconds, double noiseShare, double decay, double hissCoefficient)
{
    Noise noise;
    HighPass first{hissCoefficient};
    HighPass second{hissCoefficient};
    std::vector<double> signal((size_t)(DRUM_RATE * seconds));
    for (size_t i = 0; i < signal.size(); i++) {
        double t = (double)i / DRUM_RATE;
        double raw = metal(t) * (1 - noiseShare) + noise.next() * noiseShare;
        double attack = 1 + 1.5 * std::exp(-t / 0.02);
        signal[i] = second.step(first.step(raw)) * std::exp(-t / decay) * attack;
    }
    return signal;
}

// One partial of a loop: harmonic h of an oscillator that runs through
// `cycles` whole cycles in the loop's `length` samples.
struct Partial {
    int cycles;
    double amplitude;
};

// A loop summed from sine partials, so it is band-limited and seamless.
XmInstrument tone(const char* name, int length, const std::vector<Partial>& partials)
{
    std::vector<double> signal((size_t)length, 0.0);
    for (const Partial& p : partials) {
        double w = 2 * PI * p.cycles / length;
        for (int i = 0; i < length; i++)
            signal[(size_t)i] += p.amplitude * std::sin(w * i);
    }
    XmInstrument instrument;
    instrument.name = name;
    instrument.sample.data = toPcm(signal);
    instrument.sample.loop = XM_LOOP_FORWARD;
    instrument.sample.loopStart = 0;
    instrument.sample.loopLength = (uint32_t)length;
    instrument.sample.relativeNote = TONE_RELATIVE_NOTE;
    instrument.sample.finetune = TONE_FINETUNE;
    return instrument;
}

// Saw (every harmonic) or square (odd harmonics) partials of one oscillator,
// softened by a roll-off that acts like a low-pass filter.
void addOscillator(std::vector<Partial>* partials, int cycles, int harmonics, double level, bool oddOnly,
                   double rolloff)
{
    for (int h = 1; h <= harmonics; h++) {
        if (oddOnly && h % 2 == 0)
            continue;
        partials->push_back({cycles * h, level / h * std::exp(-h / rolloff)});
    }
}

} // namespace

XmInstrument synthKick(void)
{
    Noise noise;
    std::vector<double> signal((size_t)(DRUM_RATE * 0.45));
    double phase = 0;
    for (size_t i = 0; i < signal.size(); i++) {
        double t = (double)i / DRUM_RATE;
        // A falling pitch gives the thump; the noise burst gives the click.
        double hz = 42 + 120 * std::exp(-t / 0.035);
        phase += 2 * PI * hz / DRUM_RATE;
        double body = std::sin(phase) * std::exp(-t / 0.18);
        double click = noise.next() * std::exp(-t / 0.002) * 0.3;
        signal[i] = std::tanh(1.8 * (body + click));
    }
    return drum("kick", signal);
}

XmInstrument synthSnare(void)
{
    Noise noise;
    HighPass hiss{0.6};
    std::vector<double> signal((size_t)(DRUM_RATE * 0.32));
    for (size_t i = 0; i < signal.size(); i++) {
        double t = (double)i / DRUM_RATE;
        double body = (0.6 * std::sin(2 * PI * 180 * t) + 0.3 * std::sin(2 * PI * 330 * t)) * std::exp(-t / 0.06);
        double rattle = hiss.step(noise.next()) * std::exp(-t / 0.11) * 0.8;
        signal[i] = body + rattle;
    }
    return drum("snare", signal);
}

XmInstrument synthClosedHat(void)
{
    return drum("closed hat", cymbal(0.09, 0.4, 0.018, 0.47));
}

XmInstrument synthOpenHat(void)
{
    return drum("open hat", cymbal(0.4, 0.4, 0.12, 0.47));
}

XmInstrument synthCrash(void)
{
    return drum("crash", cymbal(2.0, 0.5, 0.55, 0.6));
}

XmInstrument synthBass(void)
{
    // Two saws 13 cents apart over a sine an octave below.
    std::vector<Partial> partials;
    addOscillator(&partials, 128, 40, 1.0, false, 14);
    addOscillator(&partials, 129, 40, 0.7, false, 14);
    partials.push_back({64, 0.8});
    XmInstrument bass = tone("bass", CYCLE * 128, partials);
    bass.volume = {{{0, 64}, {3, 50}, {12, 40}}, 2};
    bass.fadeout = 3000;
    return bass;
}

XmInstrument synthLead(void)
{
    // A saw, a slightly sharp square and a slightly flat saw: a wide lead.
    std::vector<Partial> partials;
    addOscillator(&partials, 96, 30, 1.0, false, 24);
    addOscillator(&partials, 97, 30, 0.7, true, 24);
    addOscillator(&partials, 95, 30, 0.6, false, 24);
    XmInstrument lead = tone("lead", CYCLE * 96, partials);
    lead.volume = {{{0, 20}, {2, 64}, {8, 52}, {30, 46}}, 3};
    lead.fadeout = 1200;
    lead.vibratoSweep = 48;
    lead.vibratoDepth = 3;
    lead.vibratoRate = 22;
    return lead;
}

XmInstrument synthPad(void)
{
    // Three soft saws spread around the pitch, swelling in slowly.
    std::vector<Partial> partials;
    addOscillator(&partials, 128, 24, 1.0, false, 6);
    addOscillator(&partials, 129, 24, 0.8, false, 6);
    addOscillator(&partials, 127, 24, 0.8, false, 6);
    XmInstrument pad = tone("pad", CYCLE * 128, partials);
    pad.volume = {{{0, 0}, {24, 36}, {60, 48}}, 2};
    pad.fadeout = 400;
    return pad;
}

XmInstrument synthPluck(void)
{
    // A 25 % pulse: the hollow chip sound arpeggios are made of.
    std::vector<Partial> partials;
    for (int h = 1; h <= 40; h++)
        partials.push_back({2 * h, std::sin(PI * h * 0.25) / h});
    XmInstrument pluck = tone("pluck", CYCLE * 2, partials);
    pluck.volume = {{{0, 64}, {6, 34}, {24, 16}, {60, 6}}, -1};
    return pluck;
}
