// quenlo-render: the program's tones from the command line.

#include "base/safefile.h"
#include "render/render.h"
#include "sound/audiooutput.h"
#include "sound/measuring.h"

#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The folder this program runs from.
std::string OwnFolder()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    const std::string self(path, size_t(n));
    return self.substr(0, self.rfind('/') + 1);
}

// What the sound module makes (the output --play plays through, the device
// measure plays and records with): from the module beside the program (in a
// build folder) or where it is installed; none when neither loads.
template <typename T>
T *FromModule(const char *maker, std::string &why)
{
    const std::string folder = OwnFolder();
    for (const std::string &module : {folder + "quenlo-render-play.so", folder + QUENLO_PLAY_MODULE}) {
        void *handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            why = ::dlerror();
            continue;
        }
        // Never unloaded: the object's code must outlive it.
        if (auto make = reinterpret_cast<T *(*)()>(::dlsym(handle, maker)))
            return make();
        why = module + ": no " + maker + " in it";
    }
    return nullptr;
}

// The module's object, made at the first call; a line on stderr when it cannot be.
template <typename T>
T *Lazily(std::unique_ptr<T> &object, const char *maker)
{
    if (!object) {
        std::string why;
        object.reset(FromModule<T>(maker, why));
        if (!object)
            std::fprintf(stderr, "quenlo-render: %s\n", why.c_str());
    }
    return object.get();
}

} // namespace

int main(int argc, char *argv[])
{
    // Interrupted in a long job: the half-written file goes, the target stays.
    RemoveTemporaryFilesOnInterrupt();
    // The arguments as given: file names are the file system's bytes.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Loaded when first asked for; their ends let the last sound finish.
    std::unique_ptr<AudioOutput> output;
    std::unique_ptr<MeasuringDevice> measuring;
    RenderIo io;
    io.audio = [&output] { return Lazily(output, "QuenloRenderMakeOutput"); };
    io.measuring = [&measuring] { return Lazily(measuring, "QuenloRenderMakeMeasuring"); };
    return RunRender(args, io);
}
