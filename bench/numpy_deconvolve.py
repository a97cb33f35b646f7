# The FFT deconvolution quenlo-render analyse does, done with numpy in one
# process, for the benchmark to compare against: both WAV files read (32-bit
# float), the sweep and each channel transformed at the length recording +
# sweep (rounded up to a product of 2, 3 and 5, where numpy's FFT is fast),
# divided (regularised), transformed back, the first second of each
# impulse response written.
#   numpy_deconvolve.py RECORDING SWEEP SWEEP_FRAMES OUT
import struct
import sys

import numpy as np


def read(path):
    data = open(path, 'rb').read()
    at = data.index(b'fmt ')
    channels = struct.unpack('<H', data[at + 10:at + 12])[0]
    at = data.index(b'data')
    size = struct.unpack('<I', data[at + 4:at + 8])[0]
    return np.frombuffer(data[at + 8:at + 8 + size], dtype='<f4').reshape(-1, channels)


def smooth(n):
    while True:
        r = n
        for p in (2, 3, 5):
            while r % p == 0:
                r //= p
        if r == 1:
            return n
        n += 1


recording = read(sys.argv[1])
sweep = read(sys.argv[2])[:int(sys.argv[3]), 0]
n = smooth(len(recording) + len(sweep))
x = np.fft.rfft(sweep, n)
power = np.abs(x) ** 2
epsilon = 1e-10 * power.max()
out = []
for c in range(recording.shape[1]):
    y = np.fft.rfft(recording[:, c], n)
    out.append(np.fft.irfft(y * np.conj(x) / (power + epsilon), n)[:96000].astype('<f4'))
np.stack(out, 1).tofile(sys.argv[4])
