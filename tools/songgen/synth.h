// The soundtrack's instruments, synthesised from oscillators and noise.
#pragma once

#include "xm.h"

// Drums are one-shots meant to be played at C-4; the pitched instruments are
// looped waveforms tuned so that A-4 sounds at 440 Hz.
XmInstrument synthKick(void);
XmInstrument synthSnare(void);
XmInstrument synthClosedHat(void);
XmInstrument synthOpenHat(void);
XmInstrument synthCrash(void);
XmInstrument synthBass(void);
XmInstrument synthLead(void);
XmInstrument synthPad(void);
XmInstrument synthPluck(void);
