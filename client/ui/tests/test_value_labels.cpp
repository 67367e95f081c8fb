// What a screen reader hears: value labels that expose what they show
// beside the name automation finds them by, status bar counts named after
// what they show in any language, and the program's language (its default
// locale and Qt's own dialogs) following the windows' language.
#include "window_test_support.h"

#include "common/ui_language.h"
#include "common/value_labels.h"
#include "foundation/log.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tallisk {
namespace {

QString AccessibleText(QWidget* widget, QAccessible::Text kind) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(kind) : QStringLiteral("<none>");
}

TEST(ValueLabels, ALabelExposesWhatItShowsBesideItsName) {
    struct TCase {
        const char* what;
        const char* name;
        const char* first;
        const char* next;
        const char* shownFirst;  // the plain text of `first`
        const char* shownNext;
    };
    const TCase cases[] = {
        {"named", "扫描仪状态", "扫描仪：图像文件夹", "扫描仪连接不正常", "扫描仪：图像文件夹",
         "扫描仪连接不正常"},
        {"rich text", "版本", "<a href='https://example.invalid/'>【V3.2.01】</a>", "<b>V4</b>",
         "【V3.2.01】", "V4"},
        {"empty at first", "保存状态", "", "已保存：自动上传", "", "已保存：自动上传"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        QLabel label(QString::fromUtf8(c.first));
        label.setAccessibleName(QString::fromUtf8(c.name));
        // Qt made (and keeps) its own interface of the label before.
        EXPECT_EQ(AccessibleText(&label, QAccessible::Description), QString());
        ui::FollowShownValue(&label);
        EXPECT_TRUE(ui::FollowsShownValue(&label));
        EXPECT_EQ(AccessibleText(&label, QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(AccessibleText(&label, QAccessible::Description),
                  QString::fromUtf8(c.shownFirst));
        label.setText(QString::fromUtf8(c.next));
        EXPECT_EQ(AccessibleText(&label, QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(AccessibleText(&label, QAccessible::Description), QString::fromUtf8(c.shownNext));
    }
    // Without a name of its own a label is named by what it shows, and keeps
    // its tooltip as the description.
    QLabel unnamed(QStringLiteral("数目:3"));
    unnamed.setToolTip(QStringLiteral("当前批次"));
    ui::FollowShownValue(&unnamed);
    unnamed.setText(QStringLiteral("数目:4"));
    EXPECT_EQ(AccessibleText(&unnamed, QAccessible::Name), QStringLiteral("数目:4"));
    EXPECT_EQ(AccessibleText(&unnamed, QAccessible::Description), QStringLiteral("当前批次"));
}

TEST(ValueLabels, AWindowsValueLabelsAndStatusBarCountsAreFound) {
    QMainWindow window;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* field = new QLineEdit;
    auto* caption = new QLabel(QStringLiteral("用户名"));
    caption->setBuddy(field);
    caption->setAccessibleName(QStringLiteral("用户名标签"));
    auto* title = new QLabel(QStringLiteral("总体进度："));
    title->setAccessibleName(QStringLiteral("总体进度："));
    auto* state = new QLabel;
    state->setAccessibleName(QStringLiteral("试卷状态"));
    auto* footer = new QLabel(QStringLiteral("数目:0"));
    auto* action = new QPushButton(QStringLiteral("开始扫描..."));
    for (QWidget* widget :
         std::initializer_list<QWidget*>{caption, field, title, state, footer, action}) {
        layout->addWidget(widget);
    }
    window.setCentralWidget(page);
    auto* count = new QPushButton(QStringLiteral("待识别：0"));
    auto* user = new QLabel;
    user->setAccessibleName(QStringLiteral("用户"));
    window.statusBar()->addPermanentWidget(count);
    window.statusBar()->addWidget(user);

    ui::FollowValueLabels(&window);
    const std::pair<QWidget*, bool> expected[] = {
        {caption, false},                   // names its field
        {title, false},                     // named after its own text
        {state, true},    {footer, false},  // named by its text anyway
        {action, false},  {count, true},   {user, true},
    };
    for (const auto& [widget, follows] : expected) {
        EXPECT_EQ(ui::FollowsShownValue(widget), follows)
            << widget->accessibleName().toStdString() << " / "
            << ui::ShownText(widget).toStdString();
    }
}

// The English windows name controls after their designed text when shown;
// a count is named after what it shows now instead.
TEST(ValueLabels, AnEnglishCountIsNamedAfterWhatItShows) {
    ASSERT_TRUE(ui::InstallLanguage(QString::fromUtf8(ui::kLanguageEnglish)));
    {
        QMainWindow window;
        const QString waiting =
            QCoreApplication::translate("tallisk::ui::TfrmMain", "待识别：%1").arg(0);
        auto* count = new QPushButton(waiting);
        auto* plain =
            new QPushButton(QCoreApplication::translate("tallisk::ui::TfrmMain", "待识别：0"));
        window.statusBar()->addPermanentWidget(count);
        window.setCentralWidget(plain);
        ui::FollowValueLabels(&window);
        ui::FollowShownValue(plain);
        window.show();
        EXPECT_TRUE(testing::WaitFor([&] { return window.isVisible(); }));
        count->setText(QCoreApplication::translate("tallisk::ui::TfrmMain", "待识别：%1").arg(12));
        EXPECT_TRUE(count->accessibleName().isEmpty());
        EXPECT_EQ(AccessibleText(count, QAccessible::Name), count->text());
        EXPECT_TRUE(count->text().contains(QStringLiteral("12"))) << count->text().toStdString();
        // A button the translation gave exactly this text is still named
        // after what it shows: it follows its value too.
        EXPECT_EQ(AccessibleText(plain, QAccessible::Name), plain->text());
    }
    ui::InstallLanguage(QString::fromUtf8(ui::kLanguageChinese));
}

// The buttons of a standard message box and the file dialog's captions:
// Qt's texts, in the windows' language.
QStringList QtTexts() {
    QStringList texts;
    QMessageBox box(QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    for (QAbstractButton* button : box.buttons()) {
        texts << button->text();
    }
    texts.sort();
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    for (const char* name : {"lookInLabel", "fileNameLabel"}) {
        if (auto* label = dialog.findChild<QLabel*>(QLatin1String(name))) {
            texts << label->text();
        }
    }
    return texts;
}

TEST(UiLanguage, TheProgramsLocaleAndQtsOwnDialogsFollowTheLanguage) {
    struct TCase {
        const char* setting;
        QLocale::Language language;
        QStringList qtTexts;
    };
    const TCase cases[] = {
        {"en", QLocale::English, {"Cancel", "OK", "Look in:", "File &name:"}},
        {"zh_CN", QLocale::Chinese, {"取消", "确定", "查找范围：", "文件名称(&N)："}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.setting);
        ui::InstallLanguage(QString::fromUtf8(c.setting));
        // What a screen reader asks the program and its windows.
        EXPECT_EQ(QLocale().language(), c.language);
        EXPECT_EQ(QWidget().locale().language(), c.language);
        EXPECT_EQ(QtTexts().join(u'|').toStdString(), c.qtTexts.join(u'|').toStdString());
    }
}

TEST(UiLanguage, AMissingQtTranslationIsLoggedAndTheDialogsStayUsable) {
    const QLocale chinese = ui::LanguageLocale(false);
    QTemporaryDir empty;
    DiscardPendingLog();
    EXPECT_FALSE(ui::InstallQtTranslation(chinese, empty.path()));
    const QStringList logged = PendingLogLines().filter(QStringLiteral("qtbase_zh_CN.qm"));
    ASSERT_EQ(logged.size(), 1) << PendingLogLines().join('\n').toStdString();
    EXPECT_TRUE(logged[0].contains(empty.path())) << logged[0].toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("qt6-translations-l10n")));
    EXPECT_EQ(QtTexts().mid(0, 2).join(u'|').toStdString(), "Cancel|OK");
    // Qt's own folder has it.
    EXPECT_TRUE(ui::InstallQtTranslation(chinese));
    EXPECT_EQ(QtTexts().mid(0, 2).join(u'|').toStdString(), "取消|确定");
}

}  // namespace
}  // namespace tallisk
