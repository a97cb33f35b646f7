"""A listener made of a private sound server's sink monitor, for the checks of
the real program's hearing test: it knows, block by block, how loud each
channel was and when, and starts recording again when the server comes back
after an outage."""
import array
import math
import subprocess
import threading
import time

BLOCK = 441  # 10 ms at 44.1 kHz


def db(peak):
    return 20 * math.log10(peak / 32768) if peak > 0 else -200.0


class Monitor:
    def __init__(self, sink, level_db):
        self.sink = sink
        self.limit = 32768 * 10 ** (level_db / 20)
        self.loud = [0.0, 0.0]       # when each channel was last at the level or above
        self.peak = [0, 0]           # the loudest sample of each channel so far
        self.blocks = []             # (time, peak left, peak right) of every 10 ms
        self.process = None
        self.running = True
        self.lock = threading.Lock()
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while self.running:
            process = subprocess.Popen(
                ["parec", "-d", self.sink + ".monitor", "--raw", "--format=s16le", "--rate=44100",
                 "--channels=2", "--latency-msec=10"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            self.process = process
            self.read(process)
            process.wait()
            time.sleep(0.2)  # the server is gone: try again until it is back

    def read(self, process):
        while True:
            chunk = process.stdout.read(BLOCK * 4)
            if not chunk:
                return
            samples = array.array("h", chunk[:len(chunk) // 4 * 4])
            now = time.time()
            peaks = [max((abs(v) for v in samples[c::2]), default=0) for c in (0, 1)]
            with self.lock:
                self.blocks.append((now, peaks[0], peaks[1]))
                for c in (0, 1):
                    self.peak[c] = max(self.peak[c], peaks[c])
                    if peaks[c] >= self.limit:
                        self.loud[c] = now

    def since(self, start):
        with self.lock:
            return [b for b in self.blocks if b[0] >= start]

    def silent_since(self, start, level_db=-90):
        """Whether both channels stayed below a level from `start` on."""
        limit = 32768 * 10 ** (level_db / 20)
        return all(l < limit and r < limit for _, l, r in self.since(start))

    def stop(self):
        self.running = False
        if self.process:
            self.process.terminate()
