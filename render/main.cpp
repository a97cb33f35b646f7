// quenlo-render: the program's tones from the command line.

#include "base/safefile.h"
#include "render/render.h"
#include "sound/audiooutput.h"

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

// The output --play plays through: the module beside the program (in a build
// folder) or where it is installed; none when neither loads.
AudioOutput *LoadOutput(std::string &why)
{
    const std::string folder = OwnFolder();
    for (const std::string &module : {folder + "quenlo-render-play.so", folder + QUENLO_PLAY_MODULE}) {
        void *handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            why = ::dlerror();
            continue;
        }
        // Never unloaded: the output's code must outlive it.
        if (auto make = reinterpret_cast<AudioOutput *(*)()>(::dlsym(handle, "QuenloRenderMakeOutput")))
            return make();
        why = module + ": no output in it";
    }
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    // Interrupted in a long job: the half-written file goes, the target stays.
    RemoveTemporaryFilesOnInterrupt();
    // The arguments as given: file names are the file system's bytes.
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::unique_ptr<AudioOutput> output; // its end lets the last sound finish
    RenderIo io;
    io.audio = [&output]() -> AudioOutput * {
        if (!output) {
            std::string why;
            output.reset(LoadOutput(why));
            if (!output)
                std::fprintf(stderr, "quenlo-render: %s\n", why.c_str());
        }
        return output.get();
    };
    return RunRender(args, io);
}
