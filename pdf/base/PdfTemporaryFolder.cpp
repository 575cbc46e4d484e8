#include "pdf/base/PdfTemporaryFolder.h"

#include "pdf/base/PdfException.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace pdf {

PdfTemporaryFolder::~PdfTemporaryFolder() {
    if (m_path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec); // nothing more can be done about a failure here
}

std::filesystem::path PdfTemporaryFolder::path() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_path.empty()) {
        // Re-made when something removed it meanwhile.
        std::error_code ec;
        if (std::filesystem::is_directory(m_path, ec)) return m_path;
        m_path.clear();
    }
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) throw PdfException("Cannot create temp directory");
    std::string pattern = (base / "calvarix-XXXXXX").string();
    // mkdtemp creates the folder with mode 0700 under a name nobody else can have taken.
    if (!::mkdtemp(pattern.data())) throw PdfException("Cannot create temp directory");
    m_path = pattern;
    return m_path;
}

std::filesystem::path PdfTemporaryFolder::existingPath() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_path;
}

} // namespace pdf
