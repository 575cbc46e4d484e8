#include "viewer/AttachmentFileName.h"

#include <QRandomGenerator>
#include <QStringList>

namespace viewer {

namespace {

QString randomLetters(int count) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString result;
    for (int i = 0; i < count; ++i)
        result += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(int(sizeof(kAlphabet) - 1))]);
    return result;
}

} // namespace

QString attachmentFileName(const QString& name) {
    QString last = name;
    const qsizetype cut = std::max(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) last = last.mid(cut + 1);
    if (last.size() >= 2 && last[1] == QLatin1Char(':') && last[0].isLetter() && last[0].unicode() < 0x80)
        last = last.mid(2);
    for (QChar& c : last)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control) c = QLatin1Char('_');
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return randomLetters(8) + QLatin1Char('.') + randomLetters(3);
    return last;
}

} // namespace viewer
