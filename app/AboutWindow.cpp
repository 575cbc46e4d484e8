/*
 * Builds the About dialog: a tool window that holds a single read-only plain-text box filling it
 * edge to edge. The box shows the feature list from the static lines(), joined with newlines, so
 * the same text can be read without creating a dialog. A serif CJK font is set on the dialog, then
 * copied to the box at a fixed pixel size with black text.
 */
#include "app/AboutWindow.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace app {

// The first and third entries are empty strings, so the joined text opens with a blank line and
// leaves one blank line between the introductory sentence and the numbered items.
QStringList AboutWindow::lines() {
    return {
        QString(),
        QStringLiteral("此程序是一个功能齐全的PDF文件查看器，使用此工具您可以："),
        QString(),
        QStringLiteral("⑴ 打开、关闭PDF文件。"),
        QStringLiteral("⑵ 缩放、滚动和旋转其内容。"),
        QStringLiteral("⑶ 选择PDF文档中的文本和图像并将其复制到剪贴板。"),
        QStringLiteral("⑷ 通过“查找”面板搜索文档中的特定文本，并可在突出显示的匹配项结果之间导航。"),
        QStringLiteral("⑸ 使用有效指令在文档中导航。"),
        QStringLiteral("⑹ 通过单击查看器左侧的按钮，显示“页面缩略图”或“书签”面板。"),
        QStringLiteral("⑺ 选择指定的页面缩略图以显示其页面。"),
        QStringLiteral("⑻ 单击书签以导航到关联的部分。"),
        QStringLiteral("⑼ 将文档导出为多帧TIFF文件或一组前缀相同的PNG文件。"),
        QStringLiteral("⑽ 打印特定页面、部分或整个文档。"),
        QStringLiteral("⑾ 选定并切换内置的各种界面皮肤。"),
        QStringLiteral("⑿ 指定用户和所有者密码并设置用户访问权限。"),
        QStringLiteral("⒀ 从文件或系统存储加载X.509证书以配置数字签名。"),
        QStringLiteral("⒁ 使用密码保护和/或数字签名保存文档。"),
        QStringLiteral("⒂ 编辑交互式PDF表单中的字段。"),
        QStringLiteral("⒃ 启用或禁用交互式窗体的只读模式。"),
        QStringLiteral("⒄ 导出和导入交互式表单数据。"),
        QStringLiteral("⒅ 恢复交互字段的默认值。"),
    };
}

AboutWindow::AboutWindow(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Fabout"));
    setWindowTitle(QStringLiteral("关于"));
    resize(741, 427);
    // Several families are listed so that another serif CJK face is used where the first is
    // missing; Qt tries them in order, and "serif" is the generic last resort.
    QFont songti;
    songti.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                        QStringLiteral("serif")});
    setFont(songti);
    auto* layout = new QVBoxLayout(this);
    // With zero margins the text box covers the whole dialog.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("memo1"));
    QFont memoFont = songti;
    // A pixel size, not a point size, keeps the text 19 pixels high whatever the screen's logical
    // DPI.
    memoFont.setPixelSize(19);
    memo->setFont(memoFont);
    // Only the Text role is overridden, so the text stays black whatever palette the style
    // supplies, while the other roles keep their colours.
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Text, Qt::black);
    memo->setPalette(palette);
    memo->setReadOnly(true);
    memo->setPlainText(lines().join(QLatin1Char('\n')));
    layout->addWidget(memo);
}

} // namespace app
