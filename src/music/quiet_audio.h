// The sound libraries under PortAudio (ALSA, JACK) print dozens of lines of
// their own while PortAudio probes for devices, more on a machine without a
// sound card. Their printing is switched off for the probe and back on for
// playing, so a device that fails while playing still says why.
#pragma once

void quietAudioLibraries(void);
void restoreAudioLibraries(void);
