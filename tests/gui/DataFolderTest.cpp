// The reader's data files: beside the program first (the folder shipped with the pricing
// program), then the data folder of an installed tree, else the name as it is (the current folder).
#include "app/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void touch(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(DataFolder, BesideTheProgramThenTheInstalledDataFolderThenTheCurrentFolder) {
    struct Case {
        const char* what;
        bool beside, installed;
        QString expected; // relative to the tree, or the bare name
    };
    const Case cases[] = {
        {"beside the program and installed", true, true, QStringLiteral("bin/backimg.svg")},
        {"installed only", false, true, QStringLiteral("share/calvarix-manual/backimg.svg")},
        {"beside the program only", true, false, QStringLiteral("bin/backimg.svg")},
        {"nowhere", false, false, QStringLiteral("backimg.svg")},
    };
    for (const Case& c : cases) {
        QTemporaryDir tree;
        ASSERT_TRUE(tree.isValid());
        const QDir root(tree.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("bin")));
        if (c.beside) touch(root.filePath(QStringLiteral("bin/backimg.svg")));
        if (c.installed) touch(root.filePath(QStringLiteral("share/calvarix-manual/backimg.svg")));
        const QString expected = c.beside || c.installed ? root.filePath(c.expected) : c.expected;
        EXPECT_EQ(app::dataFilePath(QStringLiteral("backimg.svg"), root.filePath(QStringLiteral("bin"))), expected)
            << c.what;
    }
}

} // namespace
