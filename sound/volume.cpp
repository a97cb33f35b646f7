/*
 * Turns a slider position into a 16-bit level and passes levels to the current output, if there is
 * one.
 */
#include "sound/volume.h"

#include "base/errors.h"
#include "sound/audiooutput.h"

uint16_t VolumeWord(int position)
{
    // The formula would give 65536 here, one too many for 16 bits; position 50 gives 32768.
    if (position == 100)
        return 65535;
    const long double v = position * 1.0L * 65536 / 100;
    const int64_t r = checked::round(v);
    if (r < 0 || r > 65535)
        throw RangeError();
    return static_cast<uint16_t>(r);
}

void SetOutputVolume(uint16_t left, uint16_t right)
{
    if (AudioOutput *output = TheAudioOutput())
        output->setVolume(left, right);
}
