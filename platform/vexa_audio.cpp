// Audio front end.
#include "platform/vexa.h"

// not built yet: the audio front end and its drivers come with the audio layer; until then no device opens.
vexa_audio vexa_audio_open(vexa_window*)
{
    return 0;
}

// not built yet: nothing is open to close.
void vexa_audio_close(vexa_audio)
{
}

// not built yet: nothing to update; the game calls this every pass, also without a device.
int vexa_audio_update(vexa_audio)
{
    return 1;
}
