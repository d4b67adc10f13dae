#include "capture/wav.h"

#include <cerrno>
#include <climits>

static void put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        at[i] = (uint8_t)(value >> (8 * i));
}

static void put16(uint8_t* at, uint16_t value)
{
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

static void header(uint8_t* h, uint32_t rate, uint32_t frames)
{
    const uint32_t dataBytes = frames * 4;
    put32(h, 0x46464952); // "RIFF"
    put32(h + 4, 36 + dataBytes);
    put32(h + 8, 0x45564157);  // "WAVE"
    put32(h + 12, 0x20746d66); // "fmt "
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, 2); // channels
    put32(h + 24, rate);
    put32(h + 28, rate * 4); // bytes per second
    put16(h + 32, 4);        // bytes per frame
    put16(h + 34, 16);       // bits per sample
    put32(h + 36, 0x61746164); // "data"
    put32(h + 40, dataBytes);
}

int wavOpen(WavFile* wav, const char* path, uint32_t rate)
{
    *wav = WavFile{nullptr, rate, 0, 0, 0};
    wav->file = fopen(path, "wb");
    if (!wav->file)
        return 0;
    uint8_t h[WAV_HEADER_BYTES];
    header(h, rate, 0);
    if (fwrite(h, 1, sizeof h, wav->file) != sizeof h) {
        int error = errno;
        fclose(wav->file);
        wav->file = nullptr;
        errno = error;
        return 0;
    }
    return 1;
}

int wavWrite(WavFile* wav, const int16_t* interleaved, size_t frames)
{
    if (wav->failed)
        return 0;
    // The RIFF sizes are 32-bit: past 4 GiB (six hours) a WAV cannot say
    // how long it is.
    if ((uint64_t)wav->frames + frames > (UINT32_MAX - 36) / 4) {
        wav->failed = 1;
        wav->error = EFBIG;
        return 0;
    }
    // Little-endian on disk whatever the host.
    uint8_t bytes[4096];
    size_t done = 0;
    while (done < frames) {
        size_t n = frames - done;
        if (n > sizeof bytes / 4)
            n = sizeof bytes / 4;
        for (size_t i = 0; i < n * 2; i++)
            put16(bytes + i * 2, (uint16_t)interleaved[done * 2 + i]);
        if (fwrite(bytes, 4, n, wav->file) != n) {
            wav->failed = 1;
            wav->error = errno;
            return 0;
        }
        done += n;
    }
    wav->frames += (uint32_t)frames;
    return 1;
}

int wavClose(WavFile* wav)
{
    if (!wav->file)
        return 0;
    uint8_t h[WAV_HEADER_BYTES];
    header(h, wav->rate, wav->frames);
    int ok = !wav->failed;
    int error = wav->error;
    if (fseek(wav->file, 0, SEEK_SET) != 0 || fwrite(h, 1, sizeof h, wav->file) != sizeof h) {
        ok = 0;
        error = errno;
    }
    if (fclose(wav->file) != 0 && ok) {
        ok = 0;
        error = errno;
    }
    wav->file = nullptr;
    if (!ok)
        errno = error;
    return ok;
}
