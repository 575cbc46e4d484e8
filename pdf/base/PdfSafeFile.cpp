#include "pdf/base/PdfSafeFile.h"

#include "pdf/base/PdfException.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pdf {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw PdfException(what + " " + path + ": " + std::strerror(error));
}

// Closes and removes the temporary file unless it was handed over.
struct TemporaryFile {
    std::string path;
    int fd = -1;
    bool keep = false;
    ~TemporaryFile() {
        if (fd >= 0) ::close(fd);
        if (!keep && !path.empty()) ::unlink(path.c_str());
    }
};

// The permissions a new file gets from the process's umask, read without changing it (umask()
// would change it for every thread for a moment).
mode_t defaultMode() {
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) mask = mode_t(std::stoul(line.substr(6), nullptr, 8));
    return 0666 & ~mask;
}

} // namespace

void writeFileSafely(const std::string& target, const std::function<void(PdfOutputStream&)>& produce) {
    namespace fs = std::filesystem;
    fs::path targetPath(target);
    if (targetPath.filename().empty()) throw PdfException("无法写入文件 " + target + ": 不是文件名");
    fs::path folder = targetPath.parent_path();
    if (folder.empty()) folder = ".";

    // Follow a symbolic link so that its target is replaced and the link stays.
    std::error_code ec;
    if (fs::is_symlink(targetPath, ec)) {
        auto resolved = fs::canonical(targetPath, ec);
        if (!ec) {
            targetPath = resolved;
            folder = targetPath.parent_path();
        }
    }

    struct stat existing {};
    bool exists = ::stat(targetPath.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) throw PdfException("无法写入文件 " + target + ": 不是普通文件");

    TemporaryFile temp;
    std::string pattern = (folder / ("." + targetPath.filename().string() + ".XXXXXX")).string();
    temp.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (temp.fd < 0) fail("无法写入文件", target, errno);
    temp.path = pattern;
    if (::fchmod(temp.fd, exists ? (existing.st_mode & 07777) : defaultMode()) != 0)
        fail("无法写入文件", target, errno);

    {
        PdfFileOutputStream out(temp.fd);
        produce(out);
        out.flush();
    }
    if (::fsync(temp.fd) != 0) fail("无法写入文件", target, errno);
    int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) fail("无法写入文件", target, errno);
    if (::rename(temp.path.c_str(), targetPath.c_str()) != 0) fail("无法写入文件", target, errno);
    temp.keep = true;
    // Make the rename itself durable.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace pdf
