// Writes the demo's soundtrack module, and optionally renders it to a WAV
// file through the player's loader so it can be listened to and measured:
//   songgen OUT.mptm [OUT.wav]
#include <cstdio>
#include <string>
#include <vector>

#include "compose.h"
#include "music/player.h"
#include "cli/args.h"

namespace {

const char* const USAGE = "usage: songgen OUT.mptm [OUT.wav]\n"
                          "Writes the soundtrack module to OUT.mptm and, when given, its sound to OUT.wav.\n";

// Low byte first, as WAV requires, whatever the byte order of the machine.
void put16(FILE* out, unsigned value)
{
    fputc((int)(value & 0xff), out);
    fputc((int)((value >> 8) & 0xff), out);
}

void put32(FILE* out, uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// 16-bit stereo PCM at the player's rate, rendered in the player's chunks.
int renderWav(const char* modulePath, const char* wavPath)
{
    openmpt_module* mod = openSong(modulePath);
    if (!mod) {
        fprintf(stderr, "songgen: libopenmpt cannot load %s\n", modulePath);
        return 0;
    }
    // Left and right samples alternate, so a frame takes two entries.
    std::vector<int16_t> frames;
    static int16_t left[BUFFERSIZE];
    static int16_t right[BUFFERSIZE];
    for (;;) {
        // A count of 0 marks the end of the song; the last chunk before it may be shorter than
        // BUFFERSIZE.
        size_t count = openmpt_module_read_stereo(mod, SAMPLERATE, BUFFERSIZE, left, right);
        if (count == 0)
            break;
        for (size_t i = 0; i < count; i++) {
            frames.push_back(left[i]);
            frames.push_back(right[i]);
        }
    }
    openmpt_module_destroy(mod);

    FILE* out = fopen(wavPath, "wb");
    if (!out) {
        perror(wavPath);
        return 0;
    }
    // The whole song is rendered before the file is opened, so both size fields are known up front
    // and the header needs no patching afterwards.
    uint32_t dataBytes = (uint32_t)(frames.size() * 2);
    fputs("RIFF", out);
    // The RIFF size leaves out its own 8 leading bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make 36.
    put32(out, 36 + dataBytes);
    fputs("WAVEfmt ", out);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 2);
    put32(out, SAMPLERATE);
    // Bytes per second: two channels of two bytes make 4 per frame.
    put32(out, SAMPLERATE * 4);
    put16(out, 4);
    put16(out, 16);
    fputs("data", out);
    put32(out, dataBytes);
    for (int16_t sample : frames)
        put16(out, (uint16_t)sample);
    int ok = fclose(out) == 0;
    printf("%s: %zu frames, %.3f s\n", wavPath, frames.size() / 2, (double)frames.size() / 2 / SAMPLERATE);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    keepStandardDescriptorsOpen();
    std::string error;
    switch (plainArguments(argc - 1, argv + 1, &error)) {
    case PLAIN_HELP:
        fputs(USAGE, stdout);
        return 0;
    case PLAIN_BAD:
        fprintf(stderr, "songgen: %s (songgen --help)\n", error.c_str());
        return USAGE_STATUS;
    case PLAIN_ARGS:
        break;
    }
    if (argc < 2 || argc > 3) {
        fputs(USAGE, stderr);
        return USAGE_STATUS;
    }
    std::vector<uint8_t> bytes = xmWrite(composeSong());
    FILE* out = fopen(argv[1], "wb");
    // The order matters: a failed open stops before the write, and fclose comes last because
    // buffered data may only fail to reach the disk there.
    if (!out || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    printf("%s: %zu bytes\n", argv[1], bytes.size());
    // Loads the module back from disk, so it has to follow the fclose above. If rendering fails,
    // the module file stays.
    if (argc == 3 && !renderWav(argv[1], argv[2]))
        return 1;
    return 0;
}
