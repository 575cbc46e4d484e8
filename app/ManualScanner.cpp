#include "app/ManualScanner.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace app {

QStringList scanManuals(const QString& folder) {
    QDir dir(folder);
    // Directory order is arbitrary here, so the entries are put in name order first: that makes
    // "the first of two equally new files" a stable choice.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    QStringList paths;
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) continue;
        const QString name = entry.fileName();
        if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) continue;
        paths << dir.absoluteFilePath(name);
    }
    return paths;
}

namespace {

// Days from 1899-12-30 to the given civil date (proleptic Gregorian).
long long daysFromEpoch(int year, int month, int day) {
    // Howard Hinnant's days_from_civil, shifted from 1970-01-01 to 1899-12-30.
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = unsigned(year - era * 400);
    const unsigned doy = (153 * unsigned(month + (month > 2 ? -3 : 9)) + 2) / 5 + unsigned(day) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468 + 25569;
}

} // namespace

double getFileDateTime(const QString& path, int kind) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    time_t seconds = info.st_mtim.tv_sec;
    if (kind == 0) seconds = info.st_ctim.tv_sec; // Linux keeps no creation time in stat
    if (kind == 2) seconds = info.st_atim.tv_sec;
    struct tm local {};
    if (!localtime_r(&seconds, &local)) return 0;
    int year = local.tm_year + 1900;
    // A DOS date holds the years 1980 to 2107; times outside rank as the nearest end.
    int month = local.tm_mon + 1, day = local.tm_mday;
    int hour = local.tm_hour, minute = local.tm_min, second = local.tm_sec;
    if (year < 1980) {
        year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    } else if (year > 2107) {
        year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
    }
    second -= second % 2; // two-second resolution
    const double dayFraction = (hour * 3600 + minute * 60 + second) / 86400.0;
    return double(daysFromEpoch(year, month, day)) + dayFraction;
}

int newestManualIndex(const QStringList& paths, const std::function<double(const QString&)>& timeOf) {
    if (paths.isEmpty()) return -1;
    int best = 0;
    double bestTime = timeOf(paths[0]);
    for (int i = 0; i < paths.size(); ++i) {
        const double time = timeOf(paths[i]);
        if (time > bestTime) {
            bestTime = time;
            best = i;
        }
    }
    return best;
}

} // namespace app
