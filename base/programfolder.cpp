#include "base/programfolder.h"

#include "base/services.h"

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string WithSeparator(std::string dir)
{
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

bool CanCreateFileIn(const std::string &dir)
{
    // Trying is the only reliable test (permissions, read-only mounts, root).
    std::string probe = WithSeparator(dir) + ".write-test-XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// An absolute folder to build on; without one the folder would be below
// "/", which is nobody's.
bool IsUsableBase(const char *path)
{
    return path && path[0] == '/' && path[1] != '\0';
}

// The running program file, symlinks resolved.
std::string ProgramFile()
{
    char resolved[PATH_MAX];
    return ::realpath("/proc/self/exe", resolved) ? std::string(resolved) : std::string();
}

bool IsFolder(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path without "." and "..", and without doubled or trailing slashes.
std::string Clean(const std::string &path)
{
    std::string out;
    size_t i = 0;
    while (i <= path.size()) {
        const size_t end = std::min(path.find('/', i), path.size());
        const std::string part = path.substr(i, end - i);
        if (part == "..") {
            const size_t slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (!part.empty() && part != ".") {
            out += '/' + part;
        }
        i = end + 1;
    }
    return out.empty() ? "/" : out;
}

} // namespace

bool MakePath(const std::string &path)
{
    if (path.empty())
        return false;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0777);
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        return false;
    return IsFolder(path);
}

std::string ProgramDirectory()
{
    if (!TheServices().programDirectory.empty())
        return WithSeparator(TheServices().programDirectory);
    const std::string file = ProgramFile();
    return file.empty() ? "./" : file.substr(0, file.rfind('/') + 1);
}

std::string ProgramFileName()
{
    const std::string file = ProgramFile();
    return file.substr(file.rfind('/') + 1);
}

std::string PerUserDataFolder()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    if (IsUsableBase(data))
        return Clean(data) + "/quenlo";
    if (IsUsableBase(home))
        return Clean(std::string(home) + "/.local/share") + "/quenlo";
    return std::string();
}

std::string ChooseProgramFolder(const std::string &programDir, const std::string &dataDir)
{
    if (dataDir.empty() || CanCreateFileIn(programDir))
        return WithSeparator(programDir);
    MakePath(dataDir);
    return WithSeparator(dataDir);
}

bool IsInstalledLayout(const std::string &programDir)
{
    return IsFolder(WithSeparator(programDir) + "../share/quenlo");
}

std::string ProgramFolder()
{
    if (!TheServices().programFolder.empty())
        return WithSeparator(TheServices().programFolder);
    // Decided once per run, so that all files of a run land in one place.
    static const std::string folder = [] {
        const std::string program = ProgramDirectory();
        const std::string data = PerUserDataFolder();
        // An installed program never writes into the system's folders, not even as root.
        if (IsInstalledLayout(program) && !data.empty()) {
            MakePath(data);
            return WithSeparator(data);
        }
        return ChooseProgramFolder(program, data);
    }();
    return folder;
}
