// The windows in English beside the designed Chinese: the language choice,
// the translation file against the sources, the displayed paper states, and
// the main and review windows working in English while the store keeps the
// designed state texts.
#include "window_test_support.h"

#include "common/operator_dialogs.h"
#include "common/paper_state_text.h"
#include "common/ui_language.h"
#include "foundation/globals.h"
#include "housekeeping/frm_clean_history.h"
#include "housekeeping/sign_in.h"
#include "main/frm_main.h"
#include "main/pages.h"
#include "main/paper_grid.h"
#include "review/frm_paper_info.h"
#include "scanner/folder_scanner.h"
#include "service/web_service.h"
#include "tickets/ticket_layout.h"
#include "tickets/ticket_painter.h"
#include "update/update_list.h"

#include "generator.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QXmlStreamReader>

#include <functional>
#include <variant>

namespace tallisk {
namespace {

using testing::SaveScreenshot;
using testing::WaitFor;

// The English translation for one test; the designed Chinese afterwards.
class English {
  public:
    // The constructor records whether the English translation could be installed, so each test
    // asserts on `installed` before relying on English texts. The destructor reinstalls the
    // designed Chinese however the test ends, so a failed expectation does not leave later tests
    // running in English.
    English() { installed = ui::InstallLanguage(QString::fromUtf8(ui::kLanguageEnglish)); }
    ~English() { ui::InstallLanguage(QString::fromUtf8(ui::kLanguageChinese)); }
    bool installed = false;
};

// A known setting decides by itself. An empty or unknown setting leaves the choice to the
// desktop's list, whose first English or Chinese entry wins. A list with neither, such as
// {"fr-FR"} or {"C"}, keeps Chinese.
TEST(UiLanguage, TheSettingDecidesElseTheDesktopsFirstEnglishOrChinese) {
    struct TCase {
        const char* setting;
        QStringList desktop;
        bool english;
    };
    // " EN " shows that the setting is trimmed and read without regard to case. "zh_CN" shows that
    // the underscore form counts as Chinese even on an English desktop.
    const TCase cases[] = {
        {"", {"C"}, false},  // tests and CI: LANG unset or C
        {"", {}, false},
        {"", {"en-US", "en"}, true},
        {"", {"zh-CN", "en-US"}, false},
        {"", {"de-DE", "en-GB"}, true},  // German first, English understood
        {"", {"fr-FR"}, false},
        {"en", {"zh-CN"}, true},
        {" EN ", {"C"}, true},
        {"zh_CN", {"en-US"}, false},
        {"klingon", {"en-US"}, true},  // an unknown setting counts as empty
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ui::WantsEnglish(QString::fromUtf8(c.setting), c.desktop), c.english)
            << c.setting << " / " << c.desktop.join(',').toStdString();
    }
    // The C locale's own language list must give Chinese as well, matching the first case, where
    // the desktop reports only "C".
    EXPECT_FALSE(ui::WantsEnglish(QString(), QLocale::c().uiLanguages()));
}

TEST(UiLanguage, AnEmptySettingInTheCLocaleKeepsTheDesignedChinese) {
    // The expectations below hold only where the running desktop does not ask for English, so any
    // other machine skips rather than fails.
    if (ui::WantsEnglish(QString(), QLocale::system().uiLanguages())) {
        GTEST_SKIP() << "the desktop asks for English; the tests run with LANG unset or C";
    }
    // With nothing installed, tr() hands back its source text, so the main window's title stays
    // the designed Chinese.
    EXPECT_FALSE(ui::InstallLanguage(QString()));
    EXPECT_FALSE(ui::EnglishInstalled());
    EXPECT_EQ(ui::TfrmMain::tr("扫描客户端"), "扫描客户端");
}

// A stored state is "code-text" with an optional parenthesised detail. Under English, only a
// designed phrase at the start of the text is replaced; the code, the detail and any words after
// the phrase stay as stored. In the 113 case, only the leading designed words are translated and
// the remaining Chinese is kept.
TEST(UiLanguage, StoredStatesTranslateOnlyTheirDesignedWords) {
    struct TCase {
        const char* stored;
        const char* shown;
    };
    const TCase cases[] = {
        {"101-等待识别", "101-Waiting for recognition"},
        {"100-识别成功", "100-Recognised"},
        {"201-等待上传", "201-Waiting for upload"},
        {"201-等待上传(3)", "201-Waiting for upload(3)"},
        {"116-存在可疑填涂，需人工确定(3,17,Z2)", "116-Doubtful marks, check by hand(3,17,Z2)"},
        {"114-可疑试卷,识别匹配度2<阈值4", "114-Doubtful sheet, match 2 < threshold 4"},
        // "111-" has two states, one the start of neither: the longer wins.
        {"111-在数据库没有找到扫描批次ID", "111-Scan batch ID not found in the database"},
        {"113-反面图像定位点缺失", "113-Back image定位点缺失"},
        // An engine's or the platform's own message stays as it came.
        {"199-模板解析失败", "199-模板解析失败"},
        {"208-成绩已锁定", "208-成绩已锁定"},
        {"", ""},
        {"无状态", "无状态"},
    };
    {
        // The English scope ends with this block. The loop after it then runs under Chinese again
        // and expects every stored text back unchanged, the empty one included.
        English english;
        ASSERT_TRUE(english.installed);
        for (const TCase& c : cases) {
            EXPECT_EQ(ui::DisplayedState(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown))
                << c.stored;
        }
    }
    for (const TCase& c : cases) {
        EXPECT_EQ(ui::DisplayedState(QString::fromUtf8(c.stored)), QString::fromUtf8(c.stored));
    }
}

// The fixed prefix of a failed sign-in is translated. The platform's reason after it is kept,
// unless it is itself a designed text, as with the empty user name. A text the program does not
// know, such as "欢迎", is shown as given.
TEST(UiLanguage, SignInTextsTranslateTheirFixedWordsAndKeepThePlatformsReason) {
    English english;
    ASSERT_TRUE(english.installed);
    const std::pair<const char*, const char*> cases[] = {
        {"登录失败！错误原因：用户名不能为空。", "Sign-in failed: the user name is empty."},
        {"登录失败！错误原因：用户名或密码错误", "Sign-in failed: 用户名或密码错误"},
        {"登录成功", "Signed in"},
        {"欢迎", "欢迎"},
    };
    for (const auto& [designed, shown] : cases) {
        EXPECT_EQ(ui::ShownSignInText(QString::fromUtf8(designed)).toStdString(), shown);
    }
}

// Texts the core makes and the windows show (the roster window's ticket
// layout and printing faults, the update window's list faults) speak the
// windows' language; without a translation they keep the designed Chinese
// that the command line prints.
TEST(UiLanguage, CoreTextsTheWindowsShowFollowTheirLanguage) {
    // The label is 40 wide, but the only field starts at x 0 and is 50 wide, so field 1 lies
    // beyond the margins. Only the message of the parse result is compared.
    const auto layoutFault = [] {
        return ParseTicketLayout(R"({"label": {"width": 40, "height": 30},
                                     "fields": [{"text": "{room}", "x": 0, "y": 0,
                                                 "width": 50, "height": 4}]})",
                                 QStringLiteral("Zkz.json"))
            .message;
    };
    // The student list is empty and the path cannot be written, and the expected message shows
    // that the empty list is what gets reported.
    const auto printFault = [] {
        QString error;
        WriteTicketsPdf(QStringLiteral("/nonexistent/t.pdf"), TTicketLayout{}, {}, &error);
        return error;
    };
    const auto listFault = [] {
        const auto parsed = ParseUpdateList("[FILELIST]\n1=a.txt 12\n");
        return std::holds_alternative<TUpdateListError>(parsed)
                   ? std::get<TUpdateListError>(parsed).message
                   : QString();
    };
    struct TCase {
        const char* what;
        // Each text is a function so that the message is made anew under each language instead of
        // being captured once.
        std::function<QString()> text;
        const char* designed;
        const char* english;
    };
    const TCase cases[] = {
        {"ticket layout", layoutFault, "准考证制作文件 Zkz.json 有误：第 1 个字段超出标签的边距",
         "The admission ticket layout Zkz.json is faulty: field 1: lies beyond the label's "
         "margins"},
        {"tickets to print", printFault, "没有要打印的学生", "No students to print"},
        {"update list", listFault, "更新列表第2行有误：应为“路径 大小 强制标志 SHA-256”四项",
         "Line 2 of the update list is faulty: four fields expected: “path size force-flag "
         "SHA-256”"},
    };
    // Each case is checked first under Chinese, then inside a fresh English scope. That scope ends
    // with the iteration, so the next case starts in Chinese again.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text().toStdString(), c.designed);
        English english;
        ASSERT_TRUE(english.installed);
        EXPECT_EQ(c.text().toStdString(), c.english);
    }
}

// The messages of a translation file: context, source, translation, type.
struct TMessage {
    // The name of the context element enclosing the message.
    QString context;
    QString source;
    QString translation;
    // The translation element's type attribute. It is empty for a finished translation; lupdate
    // writes "unfinished", "obsolete" or "vanished" otherwise.
    QString type;
};

// The messages of the file, read as lupdate wrote them: a control character
// is an element of its own (<byte value="xd"/>), whitespace is kept.
QList<TMessage> ReadTs(const QString& path) {
    // A file that fails to open is only reported, not returned early, so the read below still
    // runs.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    QList<TMessage> messages;
    QString context;
    // Points at the source or translation being filled. It is set when one of them starts and
    // cleared when it ends, so character data anywhere else in the file is never collected.
    QString* text = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("name")) {
                // readElementText consumes the name's text and its end element, so those
                // characters never reach the character branch below.
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                // A message starts empty under the latest context name. Sources and translations
                // are attached only after a message exists.
                messages.append({context, {}, {}, {}});
            } else if (name == QLatin1String("source") && !messages.isEmpty()) {
                text = &messages.last().source;
            } else if (name == QLatin1String("translation") && !messages.isEmpty()) {
                messages.last().type = xml.attributes().value(QLatin1String("type")).toString();
                text = &messages.last().translation;
            } else if (name == QLatin1String("byte") && text != nullptr) {
                // The value has the form "xd": mid(1) drops the "x" and the rest is read as hex.
                // So "xd" appends character 13, a carriage return, to whichever text is open.
                const QString value = xml.attributes().value(QLatin1String("value")).toString();
                *text += QChar(char16_t(value.mid(1).toUInt(nullptr, 16)));
            }
        } else if (xml.isCharacters() && text != nullptr) {
            *text += xml.text();
        } else if (xml.isEndElement() && (xml.name() == QLatin1String("source") ||
                                          xml.name() == QLatin1String("translation"))) {
            text = nullptr;
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return messages;
}

// The placeholders of a text, "%1" and Qt's "%v"/"%m", in order of number.
QStringList Placeholders(const QString& text) {
    // A single digit follows the "%", so "%12" is found as "%1".
    static const QRegularExpression placeholder(QStringLiteral("%(\\d|v|m)"));
    QStringList found;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text)) {
        found.append(match.captured());
    }
    // Sorting makes the comparison independent of order, since a translation may move its
    // placeholders. For example, "%2 of %1" and "%1 … %2" both give ["%1", "%2"]. Repeats are
    // kept, so the counts still have to agree.
    found.sort();
    return found;
}

// lupdate over today's sources into a copy of the committed file: a text
// added or changed in a window since the file was last updated comes out
// unfinished.
TEST(TranslationFile, EveryShownTextOfTheSourcesHasItsEnglish) {
    // lupdate rewrites the copy in the scratch folder, never the committed file.
    QTemporaryDir scratch;
    const QString source = QStringLiteral(TALLISK_SOURCE_DIR);
    const QString ts = scratch.filePath(QStringLiteral("tallisk_en.ts"));
    ASSERT_TRUE(QFile::copy(source + QStringLiteral("/client/ui/translations/tallisk_en.ts"), ts));
    // QFile::copy carries over the source file's permissions, which may be read-only. Granting
    // owner read and write lets the script rewrite the copy.
    QFile::setPermissions(ts, QFile::ReadOwner | QFile::WriteOwner);
    QProcess update;
    // Merging the channels puts the script's error output into the text shown when the exit code
    // is not zero.
    update.setProcessChannelMode(QProcess::MergedChannels);
    update.setWorkingDirectory(source);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The script is told through LUPDATE which lupdate tool to run.
    environment.insert(QStringLiteral("LUPDATE"), QStringLiteral(TALLISK_LUPDATE));
    update.setProcessEnvironment(environment);
    update.start(QStringLiteral("bash"),
                 {source + QStringLiteral("/scripts/update_translations.sh"), ts},
                 QIODevice::ReadOnly);
    // The script gets up to two minutes to finish.
    ASSERT_TRUE(update.waitForFinished(120000));
    ASSERT_EQ(update.exitCode(), 0) << update.readAll().toStdString();

    const QList<TMessage> messages = ReadTs(ts);
    // A count of 300 or fewer means few of the sources' texts were read back.
    EXPECT_GT(messages.size(), 300);
    QStringList missing;
    for (const TMessage& message : messages) {
        // Obsolete and vanished messages are texts that are no longer in the sources, so they need
        // no English.
        if (message.type == QLatin1String("obsolete") ||
            message.type == QLatin1String("vanished")) {
            continue;
        }
        // An unfinished type or a blank translation counts as missing. Placeholders are compared
        // only for finished messages.
        if (!message.type.isEmpty() || message.translation.trimmed().isEmpty()) {
            missing.append(message.context + QStringLiteral(": ") + message.source);
            continue;
        }
        // The translation must hold the same placeholders as its source, so that arg() fills the
        // same slots in either language.
        EXPECT_EQ(Placeholders(message.translation), Placeholders(message.source))
            << message.source.toStdString() << " -> " << message.translation.toStdString();
    }
    EXPECT_TRUE(missing.isEmpty())
        << "run scripts/update_translations.sh and write the English of:\n"
        << missing.join(u'\n').toStdString();
}

// The built translation is the committed file: every English text is found
// by the program under its context.
TEST(TranslationFile, TheEmbeddedTranslationAnswersEveryMessage) {
    // This reads the committed file itself, not a refreshed copy.
    const QList<TMessage> messages =
        ReadTs(QStringLiteral(TALLISK_SOURCE_DIR "/client/ui/translations/tallisk_en.ts"));
    English english;
    ASSERT_TRUE(english.installed);
    for (const TMessage& message : messages) {
        // Only finished messages are checked against what the installed translation answers.
        if (message.type.isEmpty()) {
            // The lookup uses the same context and source the windows pass to tr(). Getting the
            // file's translation back ties the embedded translation to the committed file.
            EXPECT_EQ(QCoreApplication::translate(message.context.toUtf8().constData(),
                                                  message.source.toUtf8().constData())
                          .toStdString(),
                      message.translation.toStdString())
                << message.context.toStdString() << ": " << message.source.toStdString();
        }
    }
}

class EnglishWindows : public testing::PlatformSimSuite<testing::InstallFolder> {
  protected:
    void SetUp() override {
        PlatformSimSuite::SetUp();
        // ExamType=1 is appended to the simulated platform's client configuration before any
        // window reads it.
        InstallFolder::configure(sim_->clientConfig() + "\n[SYSTEM]\nExamType=1\n");
        // Every 20 ms, an active clean-history dialog is rejected, so that its modal loop never
        // stops a test waiting on the main window.
        QObject::connect(&closer_, &QTimer::timeout, [] {
            if (auto* cleanUp =
                    qobject_cast<ui::TfrmClearHistoryData*>(QApplication::activeModalWidget())) {
                cleanUp->reject();
            }
        });
        closer_.start(20);
    }
    // Confirming the exit question lets close() go ahead. The window is destroyed only after
    // shutdownFinished has fired. The global service pointer is cleared before the service it
    // points to is released.
    void TearDown() override {
        if (window_ != nullptr) {
            bool done = false;
            QObject::connect(window_.get(), &ui::TfrmMain::shutdownFinished,
                             [&done] { done = true; });
            dialogs_.confirm = true;
            window_->close();
            EXPECT_TRUE(WaitFor([&done] { return done; }));
            window_.reset();
        }
        ZELK_WebService = nullptr;
        service_.reset();
        PlatformSimSuite::TearDown();
    }

    // The demo account must sign in with result "00" before the window is built. The window gets a
    // scanner that reads images from `folder`, a fixed 100000 free-space figure, a clock setter
    // that always reports failure, and no start delay. open() returns once StartupDone() holds.
    ui::TfrmMain& open(const QString& folder) {
        service_ = std::make_unique<TWebServiceClass>();
        const auto answer = service_->userLogin("demo", "demo123", "0");
        EXPECT_TRUE(answer && answer->result == "00");
        ZELK_WebService = service_.get();
        ui::TMainWindowOptions options;
        options.service = service_.get();
        options.dialogs = &dialogs_;
        options.freeSpace = [](const QString&) { return qint64(100000); };
        options.setClock = [](const QDateTime&) { return false; };
        options.createScanner = [folder]() -> std::unique_ptr<TScannerControl> {
            return std::make_unique<TFolderScanner>(folder);
        };
        options.startDelayMs = 0;
        window_ = std::make_unique<ui::TfrmMain>(options);
        window_->resize(1280, 860);
        window_->show();
        EXPECT_TRUE(WaitFor([this] { return window_->StartupDone(); }));
        return *window_;
    }

    // Three generated sheets, half their questions marked in hard ways, so
    // that some are held for review.
    QString makeStack() {
        sheetgen::GenerateOptions options;
        options.layout = 1;
        options.count = 3;
        options.seed = 31;
        options.outDir = (scratch() + "/stack").toStdString();
        options.scannerNames = true;
        options.marks.hardRate = 0.5;
        options.marks.absentRate = 0;
        options.scan.clean = true;
        sheetgen::generateStack(options);
        paperCode_ = "2026121401_0201_01_A";
        const QString templates = sim_->dataFolder() + "/templates";
        QDir().mkpath(templates);
        // QFile::copy does not overwrite, so an older template of the same name is removed first.
        QFile::remove(templates + "/" + paperCode_ + ".json");
        EXPECT_TRUE(QFile::copy(scratch() + "/stack/template.json",
                                templates + "/" + paperCode_ + ".json"));
        return scratch() + "/stack";
    }

    // Ordering by Caption keeps the rows in the same order from call to call.
    QStringList storedStates() const {
        QSqlQuery query(window_->Connection());
        EXPECT_TRUE(query.exec("select PaperState from tScanPaperData order by Caption"));
        QStringList states;
        while (query.next()) {
            states.append(query.value(0).toString());
        }
        return states;
    }

    // The action is matched by its displayed text, so under English it must be given the English
    // caption. The result is null when no action matches.
    static QAction* toolbarAction(ui::TfrmMain& window, const QString& text) {
        for (QAction* action : window.findChild<QToolBar*>()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    // RecordingDialogs keeps each question asked. Its confirm flag is the answer given in
    // TearDown.
    testing::RecordingDialogs dialogs_;
    QTimer closer_;
    std::unique_ptr<TWebServiceClass> service_;
    std::unique_ptr<ui::TfrmMain> window_;
    QString paperCode_;
};

TEST_F(EnglishWindows, ScanAndReviewInEnglishStoreTheDesignedStates) {
    English english;
    ASSERT_TRUE(english.installed);
    ui::TfrmMain& window = open(makeStack());
    EXPECT_EQ(window.windowTitle(), "Scanning Client");
    EXPECT_EQ(window.accessibleName(), "扫描客户端");
    ui::TScanPage* scan = window.scanPage();
    EXPECT_EQ(scan->btnBeginScan->text(), "Start scan...");
    EXPECT_EQ(scan->cbxExamType->currentText(), "Joint exam");
    EXPECT_EQ(window.detectQtyLabel()->text(), "To recognise: 0");
    EXPECT_EQ(window.scannerPanel()->text(), "Scanner: Image folder");
    // Automation finds the controls by their designed names in any language.
    EXPECT_EQ(scan->btnBeginScan->accessibleName(), "开始扫描...");
    EXPECT_EQ(scan->cbxExam->accessibleName(), "考试项目");
    EXPECT_EQ(scan->grdErrors->accessibleName(), "异常试卷");
    EXPECT_EQ(scan->lcdScanned->accessibleName(), "已扫描");

    // ChoosePaper is retried until it succeeds.
    ASSERT_TRUE(WaitFor([&] { return window.ChoosePaper(paperCode_); }));
    bool finished = false;
    QObject::connect(&window, &ui::TfrmMain::scanFinished, [&finished] { finished = true; });
    scan->btnBeginScan->click();
    ASSERT_TRUE(WaitFor([&] { return finished; }));
    // The wait lasts up to 180 s for all three rows to exist with none still waiting for
    // recognition or upload.
    ASSERT_TRUE(WaitFor(
        [&] {
            const QStringList states = storedStates();
            return states.size() == 3 && states.filter(QRegularExpression("^(101|201)-")).isEmpty();
        },
        180000));
    // Processed under English, stored and sent as designed.
    const QStringList states = storedStates();
    // Every sheet must end either held as doubtful or uploaded, and at least one must be held.
    // Both states are stored in their designed Chinese, although the windows ran in English.
    const QStringList held = states.filter(QRegularExpression("^116-存在可疑填涂，需人工确定\\("));
    ASSERT_FALSE(held.isEmpty()) << states.join('\n').toStdString();
    EXPECT_EQ(held.size() + states.filter("200-上传成功").size(), 3)
        << states.join('\n').toStdString();
    SaveScreenshot(&window, "i18n", "main-scan");

    QAction* records = toolbarAction(window, "Scan records");
    ASSERT_NE(records, nullptr);
    records->trigger();
    ui::TRecordsPage* page = window.recordsPage();
    const auto* papers = qobject_cast<const ui::TStoreGridModel*>(page->grdPapers->model());
    ASSERT_NE(papers, nullptr);
    // The column is looked up by its store name. Its header is shown in English.
    const int stateColumn = papers->Column("PaperState");
    EXPECT_EQ(papers->headerData(stateColumn, Qt::Horizontal, Qt::DisplayRole).toString(), "State");
    int row = 0;
    while (row < papers->rowCount() &&
           !papers->Value(row, "PaperState").toString().startsWith("116-")) {
        ++row;
    }
    ASSERT_LT(row, papers->rowCount());
    const QString stored = papers->Value(row, "PaperState").toString();
    EXPECT_TRUE(stored.startsWith("116-存在可疑填涂"));
    // The shown state is the translated phrase plus the stored detail from its first "(". For
    // example, "116-存在可疑填涂，需人工确定(3,17,Z2)" shows as "116-Doubtful marks, check by hand(3,17,Z2)".
    EXPECT_EQ(papers->data(papers->index(row, stateColumn), Qt::DisplayRole).toString(),
              "116-Doubtful marks, check by hand" + stored.mid(stored.indexOf('(')));
    page->grdPapers->selectRow(row);
    EXPECT_TRUE(page->lblPaperState->text().startsWith("116-Doubtful marks, check by hand("));
    SaveScreenshot(&window, "i18n", "main-records");

    bool reviewed = false;
    // The review opens as a modal window, and the click below returns only when it closes. So the
    // checks run from a timer that fires inside the review's loop. If no review appears,
    // `reviewed` stays false and the assertion after the click fails.
    QTimer::singleShot(0, [&] {
        WaitFor([&] { return QApplication::activeModalWidget() != nullptr; }, 10000);
        auto* review = qobject_cast<ui::TfrmPaperInfo*>(QApplication::activeModalWidget());
        if (review == nullptr) {
            return;
        }
        WaitFor([&] { return review->PendingWork() == 0 && !review->TemplateText().isEmpty(); },
                20000);
        reviewed = true;
        EXPECT_EQ(review->windowTitle(), "Sheet details");
        EXPECT_EQ(review->accessibleName(), "试卷详情");
        EXPECT_EQ(review->btnOK->text(), "OK");
        EXPECT_EQ(review->btnOK->accessibleName(), "确定");
        EXPECT_EQ(review->btnConfirmNext->text(), "OK and next");
        SaveScreenshot(review, "i18n", "review");
        // The number typed here must come back as the student number of the last score the
        // platform receives.
        review->edtNewNumber->setText("20240101");
        review->btnOK->click();
        WaitFor([&] { return !review->isVisible(); }, 20000);
        // A review still open after 20 s is rejected, so that the click can return.
        if (review->isVisible()) {
            review->reject();
        }
    });
    page->btnPaperDetail->click();
    ASSERT_TRUE(reviewed);
    const QString id = papers->Value(row, "id").toString();
    // The wait lasts up to 60 s for the reviewed sheet to be stored as uploaded. The questions
    // asked are printed if it never is.
    ASSERT_TRUE(WaitFor(
        [&] {
            QSqlQuery query(window.Connection());
            query.exec("select PaperState from tScanPaperData where id = '" + id + "'");
            return query.next() && query.value(0).toString() == "200-上传成功";
        },
        60000))
        << dialogs_.asked.join('\n').toStdString();
    EXPECT_EQ(sim_->receivedScores().last().value("studentNumber").toString(), "20240101");

    QAction* settings = toolbarAction(window, "Settings");
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    ui::TSettingsPage* settingsPage = window.settingsPage();
    EXPECT_EQ(settingsPage->btnViewLog->text(), "View log");
    EXPECT_EQ(settingsPage->chkDoubtCheck->text(), "Hold sheets with doubtful marks for checking");
    // Like every control checked here, the chooser keeps its designed name for automation.
    EXPECT_EQ(settingsPage->cbxLanguage->accessibleName(), "界面语言");
    SaveScreenshot(&window, "i18n", "main-settings");
}

// Chinese characters and the full-width punctuation that goes with them.
bool HasChinese(const QString& text) {
    // The ranges cover CJK symbols and punctuation, the CJK ideographs from Extension A through
    // the unified block, and the half-width and full-width forms.
    static const QRegularExpression chinese(
        QStringLiteral("[\\x{3000}-\\x{303F}\\x{3400}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(chinese);
}

// Every text `root` shows of its own (not the platform's data): captions,
// buttons, group titles, fixed choices, grid headers, hints and tips, each
// as "where: text".
QStringList OwnTexts(QWidget* root, const QList<const QWidget*>& data) {
    QStringList texts;
    // Each entry reads "class name: text". The name is the accessible name when one is set, else
    // the object name. Because that part may itself be Chinese, callers look only after the ": ".
    const auto add = [&](const QWidget* widget, const QString& text) {
        if (!text.isEmpty()) {
            texts << widget->metaObject()->className() + QStringLiteral(" ") +
                         (widget->accessibleName().isEmpty() ? widget->objectName()
                                                             : widget->accessibleName()) +
                         QStringLiteral(": ") + text;
        }
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // A widget hidden within `root`, or listed as platform data, adds nothing. The root is
        // always read.
        if ((widget != root && !widget->isVisibleTo(root)) || data.contains(widget)) {
            continue;
        }
        // Every widget's tip is taken. Beyond the tip, only the first matching kind below adds its
        // text.
        add(widget, widget->toolTip());
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            add(widget, label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            add(widget, button->text());
        } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            add(widget, box->title());
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            add(widget, edit->placeholderText());
        } else if (auto* choice = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < choice->count(); ++i) {
                add(widget, choice->itemText(i));
            }
        } else if (auto* view = qobject_cast<QTableView*>(widget)) {
            if (QAbstractItemModel* model = view->model()) {
                for (int column = 0; column < model->columnCount(); ++column) {
                    // Only the headers of visible columns count.
                    if (!view->isColumnHidden(column)) {
                        add(widget, model->headerData(column, Qt::Horizontal).toString());
                    }
                }
            }
        }
    }
    return texts;
}

// The English program at start: no page, toolbar or status bar of the main
// window shows Chinese of its own. The platform's exams and papers and the
// signed-in user's name are data; the language chooser names each language
// in itself, so that a reader of it finds it.
TEST_F(EnglishWindows, TheEnglishMainWindowShowsNoChineseAtStart) {
    English english;
    ASSERT_TRUE(english.installed);
    ui::TfrmMain& window = open(scratch());
    ASSERT_TRUE(WaitFor([&] { return window.scanPage()->cbxExamType->count() > 0; }));
    const ui::TScanPage* scan = window.scanPage();
    // The exam, course and paper choices hold the platform's data. So does the status-bar label
    // named "用户", which shows the signed-in user.
    QList<const QWidget*> data = {scan->cbxExam, scan->cbxCourse, scan->cbxPaper};
    for (const QLabel* label : window.statusBar()->findChildren<QLabel*>()) {
        if (label->accessibleName() == QStringLiteral("用户")) {
            data.append(label);
        }
    }
    // The language chooser in the windows' language, the others in their own.
    const QComboBox* language = window.settingsPage()->cbxLanguage;
    EXPECT_EQ(language->itemText(language->findData(QString::fromUtf8(ui::kLanguageEnglish))),
              "English");
    // The one Chinese text excused, written in the form OwnTexts gives the chooser's entries: the
    // Chinese language named in Chinese.
    const QString chineseByName =
        QStringLiteral("QComboBox 界面语言: ") +
        language->itemText(language->findData(QString::fromUtf8(ui::kLanguageChinese)));
    QStringList chinese;
    const auto check = [&](const QStringList& texts) {
        for (const QString& text : texts) {
            if (HasChinese(text.section(QStringLiteral(": "), 1)) && text != chineseByName) {
                chinese << text;
            }
        }
    };
    // The check covers every page, including ones not shown now, the status bar, each toolbar
    // action's text and tip, and the window title.
    for (int i = 0; i < window.pages()->count(); ++i) {
        check(OwnTexts(window.pages()->widget(i), data));
    }
    check(OwnTexts(window.statusBar(), data));
    for (QAction* action : window.findChild<QToolBar*>()->actions()) {
        check({QStringLiteral("action: ") + action->text(),
               QStringLiteral("action: ") + action->toolTip()});
    }
    check({QStringLiteral("title: ") + window.windowTitle()});
    EXPECT_TRUE(chinese.isEmpty()) << chinese.join(u'\n').toStdString();
    SaveScreenshot(&window, "i18n", "main-start");
}

// A screen reader hears what the status bar and the pages' value labels
// show, not only their names; the counts are named after what they show.
TEST_F(EnglishWindows, TheMainWindowsValuesReachScreenReaders) {
    English english;
    ASSERT_TRUE(english.installed);
    ui::TfrmMain& window = open(scratch());
    // The interface Qt gives the widget supplies the name or description a screen reader hears. An
    // empty text is returned when there is no interface.
    const auto accessible = [](QWidget* widget, QAccessible::Text kind) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face != nullptr ? face->text(kind) : QString();
    };
    QLabel* scanner = window.scannerPanel();
    EXPECT_EQ(scanner->accessibleName(), "扫描仪状态");
    EXPECT_EQ(accessible(scanner, QAccessible::Name), "扫描仪状态");
    // The label's name stays designed, while its description carries the English it shows.
    EXPECT_EQ(accessible(scanner, QAccessible::Description), "Scanner: Image folder");
    QLabel* state = window.recordsPage()->lblPaperState;
    state->setText(ui::DisplayedState(QStringLiteral("101-等待识别")));
    EXPECT_EQ(accessible(state, QAccessible::Name), "试卷状态");
    EXPECT_EQ(accessible(state, QAccessible::Description), "101-Waiting for recognition");
    // The count buttons have no accessible name of their own, so their accessible name is the text
    // they show, which must be free of Chinese.
    for (QPushButton* count :
         {window.messageLabel(), window.detectQtyLabel(), window.uploadQtyLabel()}) {
        EXPECT_TRUE(count->accessibleName().isEmpty()) << count->accessibleName().toStdString();
        EXPECT_EQ(accessible(count, QAccessible::Name), count->text());
        EXPECT_FALSE(HasChinese(count->text())) << count->text().toStdString();
    }
}

TEST_F(EnglishWindows, TheLanguageChosenOnTheSettingsPageIsStoredForTheNextStart) {
    // Unlike the other window tests, this one runs under the designed Chinese.
    ui::TfrmMain& window = open(scratch());
    QComboBox* language = window.settingsPage()->cbxLanguage;
    EXPECT_EQ(language->currentIndex(), 0);  // the desktop's
    const int english = language->findData(QString::fromUtf8(ui::kLanguageEnglish));
    ASSERT_GE(english, 0);
    language->setCurrentIndex(english);
    // setCurrentIndex does not emit activated, which Qt emits only for a user's choice, so the
    // signal is sent by hand to act as one.
    emit language->activated(english);
    // The choice is stored as "en" at once. The operator is told once that the change takes effect
    // after a restart.
    EXPECT_EQ(ui::LanguageSetting(), "en");
    EXPECT_EQ(dialogs_.matching("界面语言将在重新启动程序后生效").size(), 1)
        << dialogs_.asked.join('\n').toStdString();
    // The windows already built keep their language until the restart.
    EXPECT_FALSE(ui::EnglishInstalled());
    // Choosing the language that is already stored sends no second notice.
    emit language->activated(english);  // no change: nothing said again
    EXPECT_EQ(dialogs_.matching("界面语言将在重新启动程序后生效").size(), 1);
}

TEST(UiLanguage, TheDesktopsMessageBoxSpeaksEnglish) {
    English english;
    ASSERT_TRUE(english.installed);
    ui::TOperatorDialogs& dialogs = ui::MessageBoxes();
    QString title;
    QStringList buttons;
    // Confirm blocks in a modal message box, so a timer reads its title and buttons, saves a
    // picture and rejects it. If no box appears within 10 s, title and buttons stay empty and the
    // expectations fail.
    QTimer::singleShot(0, [&] {
        WaitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                10000);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        title = box->windowTitle();
        for (QAbstractButton* button : box->buttons()) {
            buttons.append(button->text());
        }
        SaveScreenshot(box, "i18n", "message-box");
        box->reject();
    });
    dialogs.Confirm(nullptr, QStringLiteral("Exit?"));
    EXPECT_EQ(title, "Confirm");
    // The button texts may carry the "&" mark of a keyboard shortcut.
    EXPECT_FALSE(buttons.filter(QRegularExpression("^&?(Yes|OK)$")).isEmpty())
        << buttons.join(',').toStdString();
}

}  // namespace
}  // namespace tallisk
