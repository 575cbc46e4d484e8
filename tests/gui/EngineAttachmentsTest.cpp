// The engine's attachments as the viewer sees them through its document source.
#include "viewer/base/DocumentError.h"
#include "viewer/engine/EngineDocumentSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// Opens an encrypted fixture with a user password, then reads its two attachments' details and
// data and writes one out for opening.
TEST(EngineAttachments, ListDataAndFilesForOpening) {
    auto source = viewer::createEngineDocumentSource();
    source->load(QStringLiteral(CALV_FIXTURE_DIR "/attachments/attach-r6-aes256.pdf"),
                 [](int attempt, std::string& password) {
                     password = "user";
                     return attempt == 1;
                 });
    const auto entries = source->attachments();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].fileName, QStringLiteral("note.txt"));
    EXPECT_EQ(entries[0].description, QStringLiteral("A note"));
    // Sizes are in bytes; the written file below must match it.
    EXPECT_EQ(entries[0].size, 240);
    EXPECT_EQ(entries[0].modified, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(entries[1].fileName, QStringLiteral("pin.bin"));
    // An attachment without a modification date gives an invalid QDateTime, not a default date.
    EXPECT_FALSE(entries[1].modified.isValid());

    EXPECT_EQ(source->attachmentData(1), QByteArray("pinned to the page"));
    // Writes the attachment to a folder whose name starts with "calvarix-" and returns the file's
    // path.
    const QString path = source->writeAttachmentForOpening(0);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("note.txt"));
    EXPECT_TRUE(QFileInfo(path).dir().dirName().startsWith(QStringLiteral("calvarix-")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), source->attachmentData(0));
    EXPECT_EQ(file.size(), 240);

    // Indexes outside 0 to 1, above or below, throw DocumentError instead of returning empty data.
    EXPECT_THROW(source->attachmentData(2), viewer::DocumentError);
    EXPECT_THROW(source->writeAttachmentForOpening(-1), viewer::DocumentError);

    source.reset(); // closing the document removes its folder
    // The folder is gone, not only the file inside it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath()));
}
