#pragma once
// A quenlo-render command: its name, the rows of its usage line and its
// work, planned before the first byte (every bad argument is found there)
// and then run by the one runner.

#include "render/kit.h"
#include "render/render.h"
#include "render/stream.h"
#include "sound/audiooutput.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace renderkit {

// One file a job writes: its header, its frames and its trailer.
struct JobFile {
    std::string target;
    std::string header;
    std::string trailer;
    StreamPlan frames;
};

// What a command makes: a sound (the first file is the one played with
// --play; the others, such as an inverse filter, are always written), or a
// text.
struct Job {
    std::vector<JobFile> files;
    PcmFormat format;
    uint16_t volume = 65535; // both channels, for --play
    // The subject of the line that says a sound was not heard whole.
    const char *soundGerman = "Der Ton";
    const char *soundEnglish = "the sound";
    bool sound = true;
    // Without a sound: files made whole in memory, written first, then the
    // text (to -o, or to standard output where -o names something else).
    std::vector<std::pair<std::string, std::string>> wholeFiles;
    std::string text;
    bool textToStandardOutput = false;
};

// A short list of names, fixed when the program is built (no code runs at
// start-up to make it).
struct Names {
    std::array<const char *, 16> items{};
    size_t count = 0;
    constexpr Names() = default;
    constexpr Names(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            items[count++] = name;
    }
    const char *const *begin() const { return items.data(); }
    const char *const *end() const { return items.data() + count; }
};

struct Command {
    const char *name; // "tone", "signal sine"
    const char *plainGerman;
    const char *plainEnglish;
    // In the order of the usage line; "a|b" is a choice of two.
    Names options;
    // Checks the command line against what the command takes and plans the
    // work; raises UsageError before anything is written.
    Job (*plan)(const CommandLine &c, const RenderIo &io);
    // Required options (in brackets otherwise), and the placeholder of an
    // option where it differs from the common one (German, English).
    Names required = {};
    const char *lengthGerman = nullptr;
    const char *lengthEnglish = nullptr;
    // The placeholder of -o where it is not a file.
    const char *outputGerman = nullptr;
    const char *outputEnglish = nullptr;
};

// The commands in the order of the usage text.
struct CommandList {
    const Command *const *begin() const;
    const Command *const *end() const;
};
CommandList Commands();

// Runs a planned job: plays (--play) and writes it; the exit status.
int RunJob(const CommandLine &c, Job &job, const RenderIo &io);

extern const Command kToneCommand, kChordCommand, kSpeakerTestCommand, kGridCommand, kSweepCommand, kTableCommand,
    kSignalSineCommand, kSignalSweepCommand, kSignalNoiseCommand, kSignalPolarityCommand, kSignalChannelsCommand,
    kAnalyseCommand, kMeasureCommand;

} // namespace renderkit
