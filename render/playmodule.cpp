// The sound output of quenlo-render, in a module of its own: the sound
// server's library and the twenty libraries it brings are loaded only when
// --play or measure asks for them, so that every other job starts lean.

#include "device/pulseaudiomeasuring.h"
#include "device/pulseaudiooutput.h"

extern "C" __attribute__((visibility("default"))) AudioOutput *QuenloRenderMakeOutput()
{
    return new PulseAudioOutput([] {}, "quenlo-render");
}

extern "C" __attribute__((visibility("default"))) MeasuringDevice *QuenloRenderMakeMeasuring()
{
    return new PulseAudioMeasuring("quenlo-render");
}
