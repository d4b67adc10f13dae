#include "music/quiet_audio.h"

#include <dlfcn.h>

// Looked up at run time rather than linked: the libraries are whatever
// PortAudio was built with, and one it was built without has no hook.
typedef void (*AlsaErrorHandler)(const char* file, int line, const char* function, int err, const char* fmt, ...);
typedef int (*AlsaSetHandler)(AlsaErrorHandler handler);
typedef void (*JackSetFunction)(void (*)(const char*));

static void alsaSilent(const char*, int, const char*, int, const char*, ...)
{
}

static void jackSilent(const char*)
{
}

static void setHooks(AlsaErrorHandler alsa, void (*jack)(const char*))
{
    if (AlsaSetHandler set = (AlsaSetHandler)dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))
        set(alsa);
    if (JackSetFunction set = (JackSetFunction)dlsym(RTLD_DEFAULT, "jack_set_error_function"))
        set(jack);
    if (JackSetFunction set = (JackSetFunction)dlsym(RTLD_DEFAULT, "jack_set_info_function"))
        set(jack);
}

void quietAudioLibraries(void)
{
    setHooks(alsaSilent, jackSilent);
}

// Null puts back each library's own printing.
void restoreAudioLibraries(void)
{
    setHooks(nullptr, nullptr);
}
