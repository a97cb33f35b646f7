#pragma once
// Reading and writing the program's files without hanging on odd files,
// without ever leaving a half-written file behind, and without replacing
// anything that is not a regular file.

#include <cstdint>
#include <string>
#include <string_view>

// Reads at most `maxBytes` from the start of a regular file. Anything else
// (missing, unreadable, a FIFO, a device, a folder) gives false at once.
bool ReadRegularFile(const std::string &path, int64_t maxBytes, std::string &out);

// A file being written, in one of two ways chosen by what `path` is:
// - a regular file (through symlinks, their final target) or a missing one:
//   written to a temporary file beside it and renamed over it at commit(),
//   only when every byte has reached the disk; the new file keeps the old
//   one's owner and permissions. Until then, and on any failure, the earlier
//   file stays as it was.
// - anything else (a device, FIFO, socket, a pipe's /dev/fd/N): written into
//   directly, as a command-line tool does, when `others` allows it; it is
//   never replaced or removed.
// Not committed when destroyed: the temporary file goes, the target stays.
class FileWriter {
public:
    enum class Others { Refuse, WriteInto };
    // Why the last open(), write() or commit() failed.
    enum class Problem {
        None,
        NotRegular,   // a device, FIFO or folder where Others::Refuse holds
        OtherOwner,   // another user's file, which only its owner may replace
        System,       // systemError() says what
    };

    FileWriter() = default;
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    // False when the file cannot be written (no folder, no permission, or a
    // file that is not regular with Others::Refuse); nothing was touched then.
    bool open(const std::string &path, Others others);
    // False when not every byte could be written (a full disk, a closed pipe).
    bool write(const char *data, int64_t size);
    // Makes the file final: synced and renamed over the target, or closed.
    bool commit();
    // Makes the file final only where no file of that name is: synced and
    // linked to the name (EEXIST when one is there); never replaces anything.
    bool commitNew();
    // Whether writing goes straight into something that is not a regular file.
    bool direct() const { return m_direct; }
    Problem problem() const { return m_problem; }
    int systemError() const { return m_errno; }

private:
    void discard();
    bool fail(Problem problem, int error = 0);
    // Syncs, closes and puts the temporary file under its name: renamed over
    // the target, or (onlyNew) linked only where no file of that name is.
    bool settle(bool onlyNew);

    int m_fd = -1;
    bool m_direct = false;
    std::string m_target;    // the final, resolved name
    std::string m_temporary; // beside it
    int m_slot = -1;        // where a signal handler finds its name
    Problem m_problem = Problem::None;
    int m_errno = 0;
};

// Removes the temporary files of writers still open when SIGINT, SIGTERM or
// SIGHUP arrives, and then ends the process by that signal, as it would have
// ended without. For programs that write large files.
void RemoveTemporaryFilesOnInterrupt();

// Whether two names stand for one file: an existing file under any spelling
// ("./", symlinks, hard links), or the same place for one still to be made.
bool SameFile(const std::string &a, const std::string &b);

// Whether `name` is "-" or the file that descriptor `fd` writes into
// ("/dev/stdout", "/dev/fd/1", or the file standard output was sent to).
bool IsStream(const std::string &name, int fd);

// Writes `bytes` as one FileWriter with Others::Refuse does: a regular or
// missing file is replaced whole or not at all; anything else is refused.
bool WriteFileAtomically(const std::string &path, std::string_view bytes);
// Writes `bytes` into a new file of that name, whole or not at all; false
// (with the writer's problem in `error`, errno EEXIST when the name is taken)
// when it cannot. Never replaces anything.
bool WriteNewFile(const std::string &path, std::string_view bytes, int *error = nullptr);
