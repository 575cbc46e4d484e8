/*
 * Writes attachment data to files named from the document's proposed name. safeFileName reduces
 * that name to one sanitized last component, and fileNameFor falls back to a random 8.3 name when
 * nothing usable is left. writeReplacing writes to a temporary file beside the target and renames
 * it over the target. writeUnique never opens an existing name and counts suffixes up instead.
 * Failures throw PdfException carrying the system error text.
 */
#include "pdf/model/PdfAttachmentFiles.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfTemporaryFolder.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfFileAttachment.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace pdf {

namespace {

std::string systemMessage(const std::string& what, const std::filesystem::path& path, int error) {
    // Gives "<what> <path>: <system error text>".
    return what + " " + path.string() + ": " + std::strerror(error);
}

void ensureFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    // create_directories succeeds when the folder already exists; the is_directory check catches a
    // path that exists as a non-directory.
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) throw PdfException("Cannot create temp directory");
}

// Writes all bytes to an open descriptor and closes it; false (errno set) on failure.
bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // An interrupted write is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes is reported as EIO so that the loop cannot spin; errno is
            // saved before close and restored after, since close may change it.
            int error = n < 0 ? errno : EIO;
            ::close(fd);
            errno = error;
            return false;
        }
        done += size_t(n);
    }
    // A failing close also counts as a failed write.
    return ::close(fd) == 0;
}

// Bytes of the UTF-8 sequence that starts with this byte (1 for stray bytes).
size_t sequenceLength(unsigned char c) {
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    // Continuation bytes 0x80 to 0xBF count as single bytes.
    return 1;
}

// Stops before any sequence that would pass maxBytes. For "aé" (61 C3 A9) with maxBytes 2: "a"
// ends at 1, and é would end at 3 > 2, so the result is "a".
std::string cutAtCharacter(const std::string& text, size_t maxBytes) {
    size_t end = 0;
    while (end < text.size()) {
        size_t n = sequenceLength((unsigned char)text[end]);
        if (end + n > maxBytes) break;
        end += n;
    }
    // A lead byte near the end can claim more bytes than remain, pushing end past the size; min
    // keeps substr within the text.
    return text.substr(0, std::min(end, text.size()));
}

std::pair<std::string, std::string> splitExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    // A leading dot is not an extension (".profile" stays whole); only the last dot splits, so
    // "a.tar.gz" gives "a.tar" and ".gz".
    if (dot == std::string::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

} // namespace

std::string PdfAttachmentFiles::safeFileName(std::string_view name) {
    // Both separators are used on every platform.
    size_t cut = name.find_last_of("/\\");
    std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
    // A drive of a name made on Windows ("C:report.txt").
    if (last.size() >= 2 && last[1] == ':' &&
        ((last[0] >= 'A' && last[0] <= 'Z') || (last[0] >= 'a' && last[0] <= 'z')))
        last.remove_prefix(2);
    std::string out;
    for (size_t i = 0; i < last.size(); ++i) {
        unsigned char c = (unsigned char)last[i];
        if (c < 0x20 || c == 0x7F) {
            out += '_';
        } else if (c == 0xC2 && i + 1 < last.size() && (unsigned char)last[i + 1] >= 0x80 &&
                   (unsigned char)last[i + 1] <= 0x9F) {
            out += '_'; // C1 control characters U+0080..U+009F
            ++i;
        } else {
            out += char(c);
        }
    }
    // Only exact "." and ".." are rejected; "..." is kept.
    if (out == "." || out == "..") return {};
    if (out.size() > kMaxNameBytes) {
        auto [stem, extension] = splitExtension(out);
        // For a 250-byte name ending in ".pdf", the stem is cut to 236 bytes and ".pdf" is put
        // back, giving 240. An extension longer than 16 bytes is cut along with the rest of the
        // name.
        if (extension.size() > 16)
            out = cutAtCharacter(out, kMaxNameBytes);
        else
            out = cutAtCharacter(stem, kMaxNameBytes - extension.size()) + extension;
    }
    return out;
}

std::string PdfAttachmentFiles::randomShortName() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    // sizeof counts the terminating null, hence -2: indices 0 to 61.
    std::uniform_int_distribution<int> pick(0, int(sizeof kAlphabet) - 2);
    std::string name;
    for (int i = 0; i < 8; ++i)
        name += kAlphabet[pick(device)];
    name += '.';
    for (int i = 0; i < 3; ++i)
        name += kAlphabet[pick(device)];
    return name;
}

std::string PdfAttachmentFiles::fileNameFor(const PdfFileAttachment& attachment) {
    std::string name = safeFileName(attachment.fileName());
    return name.empty() ? randomShortName() : name;
}

std::filesystem::path PdfAttachmentFiles::writeReplacing(const PdfFileAttachment& attachment,
                                                         const std::filesystem::path& folder) {
    const std::string& data = attachment.data();
    ensureFolder(folder);
    std::filesystem::path target = folder / fileNameFor(attachment);
    // Written beside the target and renamed over it: a symbolic link of that name is replaced,
    // never followed.
    std::string temporary = (folder / ".calvarix-part-XXXXXX").string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw PdfException(systemMessage("Cannot create file in", folder, errno));
    // On either failure errno is saved before unlink, and the temporary file is removed; writeAll
    // has already closed the descriptor.
    if (!writeAll(fd, data) || ::rename(temporary.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        throw PdfException(systemMessage("Cannot write file", target, error));
    }
    return target;
}

std::filesystem::path PdfAttachmentFiles::writeUnique(const PdfFileAttachment& attachment,
                                                      const std::filesystem::path& folder) {
    const std::string& data = attachment.data();
    ensureFolder(folder);
    const std::string name = fileNameFor(attachment);
    auto [stem, extension] = splitExtension(name);
    // Tries "report.pdf", then "report (2).pdf", "report (3).pdf", and so on, up to 99999
    // attempts.
    for (int n = 1; n < 100000; ++n) {
        std::filesystem::path target =
            folder / (n == 1 ? name : stem + " (" + std::to_string(n) + ")" + extension);
        // O_EXCL fails on any existing entry, including a symbolic link, so only EEXIST moves on
        // to the next name; any other error stops.
        int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) throw PdfException(systemMessage("Cannot create file", target, errno));
        if (!writeAll(fd, data)) {
            int error = errno;
            ::unlink(target.c_str());
            throw PdfException(systemMessage("Cannot write file", target, error));
        }
        return target;
    }
    throw PdfException("Cannot create file in " + folder.string() + ": too many files of that name");
}

std::filesystem::path PdfAttachmentFiles::writeForOpening(PdfDocument& document,
                                                          const PdfFileAttachment& attachment) {
    return writeReplacing(attachment, document.store<PdfTemporaryFolder>().path());
}

} // namespace pdf
