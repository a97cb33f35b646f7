/*
 * Carries out a planned job in one of two ways: finished files and text go straight out, while a
 * sound is streamed to its files, to the player or to both. Destinations are opened, written and
 * committed in this order. Failures leave as exceptions; the returned status is 0, or 1 for a
 * sound that was not played whole.
 */
#include "render/command.h"

#include "render/render.h"

#include <iterator>
#include <optional>

namespace renderkit {

namespace {
constinit const Command *const kCommands[] = {
    &kToneCommand,        &kChordCommand,          &kSpeakerTestCommand,    &kGridCommand,
    &kSweepCommand,       &kTableCommand,          &kSignalSineCommand,     &kSignalSweepCommand,
    &kSignalNoiseCommand, &kSignalPolarityCommand, &kSignalChannelsCommand, &kAnalyseCommand, &kMeasureCommand,
};
} // namespace

const Command *const *CommandList::begin() const { return std::begin(kCommands); }
const Command *const *CommandList::end() const { return std::end(kCommands); }
CommandList Commands() { return {}; }

int RunJob(const CommandLine &c, Job &job, const RenderIo &io)
{
    if (!job.sound) {
        for (const auto &[target, bytes] : job.wholeFiles) {
            Destination file(target, io.out);
            file.open();
            file.write(bytes.data(), int64_t(bytes.size()));
            file.commit();
        }
        Destination out(job.textToStandardOutput ? "-" : c.value("-o", "-"), io.out);
        out.open();
        out.write(job.text.data(), int64_t(job.text.size()));
        out.commit();
        return 0;
    }
    AudioOutput *player = nullptr;
    if (c.has("--play")) {
        // The player is fetched before a file is opened, so a missing sound module leaves nothing
        // behind on the disk.
        player = io.audio ? io.audio() : nullptr;
        if (!player)
            throw WorkError{"--play: keine Tonausgabe (das Tonmodul fehlt)",
                            "--play: no sound output (the sound module is missing)"};
        player->setVolume(job.volume, job.volume);
    }
    Progress progress(io.err, io.progressDelayMs);
    int64_t done = 0, total = 0;
    // The total covers every file of the job, so the percentage runs once from start to end and
    // does not begin again with the next file.
    for (const JobFile &file : job.files)
        total += file.frames.frames;
    for (size_t k = 0; k < job.files.size(); ++k) {
        const JobFile &file = job.files[k];
        // --play alone plays and writes nothing; -o writes too. The other
        // files are always written.
        const bool writing = k > 0 || c.has("-o") || !player;
        std::optional<Destination> out;
        if (writing) {
            out.emplace(file.target, io.out);
            out->open();
            out->write(file.header.data(), int64_t(file.header.size()));
        }
        // The player is passed for the first file alone; a null destination means playing without
        // writing.
        Stream(file.frames, out ? &*out : nullptr, k == 0 ? player : nullptr, job.format, progress, done, total);
        if (out) {
            out->write(file.trailer.data(), int64_t(file.trailer.size()));
            out->commit();
        }
    }
    // By now the written files are committed, so they remain even when the status is 1.
    if (player && !player->playedWhole()) {
        std::fprintf(io.err, "quenlo-render: %s konnte nicht ganz abgespielt werden (%s could not be played whole)\n",
                     job.soundGerman, job.soundEnglish);
        return 1;
    }
    return 0;
}

} // namespace renderkit
