// The launcher's settings: the two web pages it opens.
#pragma once

namespace app::settings {

// Download page of an external PDF reader (the "安装阅读软件" button).
inline constexpr const char* kReaderDownloadUrl = "https://okular.kde.org/download/";
// The maker's download page for the newest manual (the "更新用户手册" button).
inline constexpr const char* kManualUpdateUrl = "https://calvarix.example.com/download/manual/";

} // namespace app::settings
