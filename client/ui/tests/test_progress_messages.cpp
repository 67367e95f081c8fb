// The scan progress window and the message window offscreen: message lines
// cut at "~" only, the message window's levels, colours and details, the
// progress rows from the platform's answers, and the progress window against
// platform-sim (its rows, the missing students, the waiting while a call is
// out, an unanswered platform). TALLISK_SHOTS set: screenshots of both
// windows go to /tmp/shots-messages/.
#include "window_test_support.h"

#include "common/async_call.h"
#include "common/ui_style.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "housekeeping/frm_messages.h"
#include "housekeeping/frm_scan_progress.h"
#include "housekeeping/message_rows.h"
#include "housekeeping/scan_progress_rows.h"
#include "main/message_list.h"
#include "service/web_service.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tallisk {
namespace {

using testing::WaitFor;

// ---------------------------------------------------------------- helpers

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

// The child of `root` of type T that assistive technology finds by `name`.
template <class T>
T* Named(QWidget* root, const QString& name) {
    T* found = nullptr;
    for (T* widget : root->findChildren<T*>()) {
        if (AccessibleName(widget) == name) {
            EXPECT_EQ(found, nullptr) << "two controls named " << name.toStdString();
            found = widget;
        }
    }
    EXPECT_NE(found, nullptr) << "no control named " << name.toStdString();
    return found;
}

// The controls the operator can reach by keyboard that have no name.
QStringList UnnamedControls(QWidget* root) {
    QStringList unnamed;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->focusPolicy() != Qt::NoFocus && widget->isVisibleTo(root) &&
            AccessibleName(widget).trimmed().isEmpty()) {
            unnamed << QString::fromLatin1(widget->metaObject()->className());
        }
    }
    return unnamed;
}

QStringList RowTexts(const QTableWidget* table, int row) {
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem* item = table->item(row, column);
        cells << (item != nullptr ? item->text() : QStringLiteral("<none>"));
    }
    return cells;
}

bool IsRed(const QTableWidgetItem* item) {
    return item != nullptr && item->foreground().color() == QColor(Qt::red);
}

void Screenshot(QWidget* window, const QString& name) {
    testing::SaveScreenshot(window, QStringLiteral("messages"), name);
}

// A modal window that a faulty test opens is closed again, so the fault
// shows as a failure instead of a hang.
void CloseModalsLater() {
    QTimer::singleShot(500, qApp, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
}

// Every window in the program's own look, as the operator sees it.
class TProgramLook : public ::testing::Environment {
  public:
    void SetUp() override { ui::ApplyUiStyle(true); }
};
const auto* const kProgramLook = ::testing::AddGlobalTestEnvironment(new TProgramLook);

// ---------------------------------------------------------------- message rows

TEST(MessageRows, CutsTheLineAtTildeOnly) {
    struct Case {
        const char* line;
        ui::TMessageRow row;
    };
    const Case cases[] = {
        {"0~~加载本地模板JSON完成~10:02:03~加载本地模板JSON完成，共【2】笔！~K1~K2",
         {"", "加载本地模板JSON完成", "10:02:03", "加载本地模板JSON完成，共【2】笔！\nK1\nK2\n"}},
        {"1~重要~【待重扫试卷】一班/张三/001/数学~10:02:04~【待重扫试卷】一班/张三/001/"
         "数学有异常:缺页",
         {"重要", "【待重扫试卷】一班/张三/001/数学", "10:02:04",
          "【待重扫试卷】一班/张三/001/数学有异常:缺页\n"}},
        // Empty fields between two "~" stay, in place.
        {"0~提示~~10:00:00~~末尾", {"提示", "", "10:00:00", "\n末尾\n"}},
        {"0~提示~主题~10:00:00~正文~", {"提示", "主题", "10:00:00", "正文\n\n"}},
        // Blanks, quotes, commas and other separators belong to their field.
        {"0~ 提示 ~\"引号\" 与,逗号;分号~上午 10:00:00~a b,\"c\"\td|e",
         {" 提示 ", "\"引号\" 与,逗号;分号", "上午 10:00:00", "a b,\"c\"\td|e\n"}},
        // A short line has empty fields and no details.
        {"0~提示", {"提示", "", "", ""}},
        {"", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        const ui::TMessageRow row = ui::MessageRowOf(QString::fromUtf8(c.line));
        EXPECT_EQ(row.level, c.row.level) << c.line;
        EXPECT_EQ(row.subject, c.row.subject) << c.line;
        EXPECT_EQ(row.time, c.row.time) << c.line;
        EXPECT_EQ(row.detail, c.row.detail) << c.line;
    }
}

TEST(MessageRows, EveryLineOfTheListGivesOneRowInListOrder) {
    ui::TMessageList list;
    list.AddTips("甲", "一~二", "0", "提示");
    list.AddTips("乙", "三", "1", "重要");
    const QList<ui::TMessageRow> rows = ui::MessageRowsOf(list.Lines());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].subject, "甲");
    EXPECT_EQ(rows[0].detail, "一\n二\n");
    EXPECT_FALSE(ui::IsImportant(rows[0]));
    EXPECT_EQ(rows[1].subject, "乙");
    EXPECT_TRUE(ui::IsImportant(rows[1]));
}

// ---------------------------------------------------------------- message window

class MessageWindow : public testing::InstallFolder {};

TEST_F(MessageWindow, ShowsLevelsInRedForImportantLinesAndTheSelectedDetails) {
    ui::Messages().AddTips("加载本地模板JSON完成",
                           "加载本地模板JSON完成，共【2】笔！~2026121401_0201_01_A~P2001K02", "0",
                           "");
    const QString subject = "【待重扫试卷】七年级(1)班/陈静/20240105/数学";
    ui::Messages().AddTips(subject, subject + "有异常:答题卡污损,请重新扫描", "1", "重要");

    EXPECT_FALSE(ui::TfrmMessages::IsOpen());
    auto window = std::make_unique<ui::TfrmMessages>();
    EXPECT_TRUE(ui::TfrmMessages::IsOpen());
    window->show();
    EXPECT_EQ(window->windowTitle(), "消息");

    auto* grid = Named<QTableWidget>(window.get(), "消息列表");
    auto* detail = Named<QPlainTextEdit>(window.get(), "详细内容");
    auto* level = window->findChild<QLabel*>("lblLevel");
    ASSERT_NE(level, nullptr);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(detail, nullptr);
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(RowTexts(grid, 0).mid(0, 2), QStringList({"", "加载本地模板JSON完成"}));
    EXPECT_EQ(RowTexts(grid, 1).mid(0, 2), QStringList({"重要", subject}));
    EXPECT_FALSE(grid->item(1, 2)->text().isEmpty()) << "the time of day";

    // The first row is selected on showing: the count line and one line
    // per paper id.
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(detail->toPlainText(),
              "加载本地模板JSON完成，共【2】笔！\n2026121401_0201_01_A\nP2001K02\n");
    EXPECT_EQ(level->text(), "");

    grid->selectRow(1);
    EXPECT_EQ(level->text(), "重要");
    EXPECT_EQ(detail->toPlainText(), subject + "有异常:答题卡污损,请重新扫描\n");
    for (int column = 0; column < 3; ++column) {
        EXPECT_TRUE(IsRed(grid->item(1, column))) << column;
        EXPECT_FALSE(IsRed(grid->item(0, column))) << column;
    }

    // The selected row's background is sky blue.
    QApplication::processEvents();
    const QImage shown = grid->viewport()->grab().toImage();
    const QRect cell = grid->visualRect(grid->model()->index(1, 2));
    const QColor background = shown.pixelColor(cell.right() - 3, cell.top() + 2);
    EXPECT_EQ(background, QColor(0x87, 0xce, 0xeb)) << background.name().toStdString();
    Screenshot(window.get(), "messages");

    window->close();
    EXPECT_FALSE(ui::TfrmMessages::IsOpen()) << "closed, though not yet freed";
    window.reset();
    EXPECT_FALSE(ui::TfrmMessages::IsOpen());
}

// The first column is named, and the student sync's level "0" is no word an
// operator could read: neither the column nor the heading shows it.
TEST_F(MessageWindow, TheLevelColumnIsNamedAndABareNumberIsNoLevel) {
    ui::Messages().AddTips("同步学生信息完成", "同步学生信息完成!", "0", "0");
    ui::TfrmMessages window;
    window.show();
    auto* grid = Named<QTableWidget>(&window, "消息列表");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "级别");
    EXPECT_EQ(RowTexts(grid, 0).mid(0, 2), QStringList({"", "同步学生信息完成"}));
    EXPECT_EQ(window.findChild<QLabel*>("lblLevel")->text(), "");
}

TEST_F(MessageWindow, WithoutMessagesReadsNoMessageAndIsOpenUntilFreed) {
    {
        ui::TfrmMessages window;
        window.show();
        EXPECT_TRUE(ui::TfrmMessages::IsOpen());
        EXPECT_EQ(Named<QTableWidget>(&window, "消息列表")->rowCount(), 0);
        EXPECT_EQ(window.findChild<QLabel*>("lblLevel")->text(), "无消息");
        EXPECT_TRUE(Named<QPlainTextEdit>(&window, "详细内容")->toPlainText().isEmpty());
        Screenshot(&window, "messages-empty");
    }
    EXPECT_FALSE(ui::TfrmMessages::IsOpen()) << "freed without being closed";
}

TEST_F(MessageWindow, TheListIsReadWhenTheWindowShows) {
    ui::TfrmMessages window;
    ui::Messages().AddTips("后来", "后来的消息", "0", "提示");
    window.show();
    auto* grid = Named<QTableWidget>(&window, "消息列表");
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), "提示");
}

// ---------------------------------------------------------------- progress rows

ScanInfoBean Bean(const QString& name, const QString& already, const QString& total) {
    ScanInfoBean bean;
    bean.name = name;
    bean.already_scan = already;
    bean.row_num = total;
    bean.not_scan = QString::number(total.toInt() - already.toInt());
    bean.to_be_re_scan = "0";
    bean.proportion = "50.00";
    return bean;
}

std::optional<ReturnScanInfo> Answer(const QString& result, const QList<ScanInfoBean>& beans) {
    ReturnScanInfo answer;
    answer.result = result;
    answer.scanInfoBeans = beans;
    return answer;
}

TEST(ScanProgressRows, ClassRowsInOrderThenATotalOnlyFromOneAcceptedEntry) {
    const auto classes = Answer("00", {Bean("二班", "1", "2"), Bean("一班", "3", "4")});
    const auto total = Answer("00", {Bean("全部", "4", "6")});
    struct Case {
        const char* what;
        std::optional<ReturnScanInfo> classes, total;
        QStringList names;
    };
    const Case cases[] = {
        {"both answered", classes, total, {"二班", "一班", "合计"}},
        {"a total of two entries",
         classes,
         Answer("00", {Bean("a", "1", "2"), Bean("b", "1", "2")}),
         {"二班", "一班"}},
        {"a total of no entry", classes, Answer("00", {}), {"二班", "一班"}},
        {"a refused total", classes, Answer("01", {Bean("全部", "4", "6")}), {"二班", "一班"}},
        {"no total", classes, std::nullopt, {"二班", "一班"}},
        {"refused classes", Answer("99", {Bean("二班", "1", "2")}), total, {"合计"}},
        {"no classes", std::nullopt, total, {"合计"}},
        {"nothing", std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        QStringList names;
        for (const ui::TProgressRow& row : ui::ProgressRows(c.classes, c.total)) {
            names << row.name;
            EXPECT_EQ(row.total, row.name == "合计") << c.what;
        }
        EXPECT_EQ(names, c.names) << c.what;
    }
    const QList<ui::TProgressRow> rows = ui::ProgressRows(classes, total);
    EXPECT_EQ(ui::ProgressCells(rows.back()), QStringList({"合计", "2", "0", "4", "6", "50.00"}))
        << "the total's counts in column order";
}

TEST(ScanProgressRows, TheProportionDrawnFromItsText) {
    struct Case {
        const char* text;
        double percent;
        const char* drawn;
    };
    const Case cases[] = {
        {"37.50", 37.5, "37.50%"}, {"37.5%", 37.5, "37.5%"}, {" 5 ", 5, "5%"},
        {"120", 100, "120%"},      {"-3", 0, "-3%"},         {"", 0, ""},
        {"无", 0, "无%"},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ui::ProportionPercent(QString::fromUtf8(c.text)), c.percent) << c.text;
        EXPECT_EQ(ui::ProportionText(QString::fromUtf8(c.text)), QString::fromUtf8(c.drawn))
            << c.text;
    }
}

TEST(ScanProgressRows, MissingStudentsAreNumberedFromOneAndARefusalGivesNoList) {
    ReturnStudentInfo answer;
    answer.result = "00";
    StudentInfoBean a, b;
    a.userName = "李华";
    a.studentNumber = "20240102";
    a.className = "七年级(1)班";
    b.userName = "罗涛";
    b.studentNumber = "20240210";
    b.className = "七年级(2)班";
    answer.studentInfoArr = {a, b};
    const auto rows = ui::MissingStudentRows(answer);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    EXPECT_EQ(ui::MissingStudentCells((*rows)[1]),
              QStringList({"2", "罗涛", "20240210", "七年级(2)班"}));
    answer.result = "01";
    EXPECT_FALSE(ui::MissingStudentRows(answer));
    EXPECT_FALSE(ui::MissingStudentRows(std::nullopt));
    answer.result = "00";
    answer.studentInfoArr.clear();
    ASSERT_TRUE(ui::MissingStudentRows(answer)) << "accepted, with nobody missing";
    EXPECT_EQ(ui::MissingStudentsCaption(0), "未扫描试卷学生（共0人）");
}

TEST(ScanProgressWindowOpening, DoesNotOpenWhenAnyOfItsTextsIsEmpty) {
    struct Case {
        const char *examId, *examName, *courseName, *courseId;
    };
    const Case cases[] = {
        {"E2001", "期中统考", "数学", ""},
        {"E2001", "期中统考", "", "K02"},
        {"E2001", "", "数学", "K02"},
        {"", "期中统考", "数学", "K02"},
    };
    for (const Case& c : cases) {
        CloseModalsLater();
        EXPECT_FALSE(ui::TfrmScanProgress::ShowScanProgress(nullptr, "2", c.examId, c.examName,
                                                            c.courseName, c.courseId))
            << c.examId << "/" << c.examName << "/" << c.courseName << "/" << c.courseId;
    }
    EXPECT_TRUE(ui::ScanProgressRequestComplete("E2001", "期中统考", "数学", "K02"));
}

// ---------------------------------------------------------------- progress window

// Holds every request until opened (or, so that a window that waits on its
// own thread fails instead of hanging, until 20 s have passed).
class TGatedTransport : public TSoapTransport {
  public:
    explicit TGatedTransport(std::shared_ptr<TSoapTransport> inner) : inner_(std::move(inner)) {}
    THttpAnswer post(const QString& endpoint, const QByteArray& envelope, int timeoutMs) override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++held_;
            opened_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
        }
        return inner_->post(endpoint, envelope, timeoutMs);
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    int Held() {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }

  private:
    std::shared_ptr<TSoapTransport> inner_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    int held_ = 0;
};

// The platform cannot be reached.
class TUnreachableTransport : public TSoapTransport {
  public:
    THttpAnswer post(const QString&, const QByteArray&, int) override {
        throw EWebServiceError(QStringLiteral("connection refused"));
    }
};

class ScanProgressWindow : public testing::PlatformSimSuite<testing::InstallFolder> {
  protected:
    void SetUp() override {
        PlatformSimSuite::SetUp();
        configure(sim_->clientConfig());
        service_ = std::make_unique<TWebServiceClass>();
        const auto answer = service_->userLogin("demo", "demo123", "0");
        ASSERT_TRUE(answer && answer->result == "00");
    }
    void TearDown() override {
        // Nothing of this test may still be calling the platform.
        EXPECT_TRUE(ui::WaitForBackgroundWork(30000));
        service_.reset();
        PlatformSimSuite::TearDown();
    }

    // Shows the window and waits for its progress table.
    static void ShowAndLoad(ui::TfrmScanProgress& window) {
        bool loaded = false;
        QObject::connect(&window, &ui::TfrmScanProgress::progressLoaded,
                         [&loaded] { loaded = true; });
        window.show();
        ASSERT_TRUE(WaitFor([&loaded] { return loaded; }));
    }
    static void Query(ui::TfrmScanProgress& window) {
        bool loaded = false;
        const auto connection = QObject::connect(
            &window, &ui::TfrmScanProgress::missingStudentsLoaded, [&loaded] { loaded = true; });
        Named<QPushButton>(&window, "查询...")->click();
        ASSERT_TRUE(WaitFor([&loaded] { return loaded; }));
        QObject::disconnect(connection);
    }

    std::unique_ptr<TWebServiceClass> service_;
};

TEST_F(ScanProgressWindow, ShowsTheClassesTheRedTotalAndTheMissingStudents) {
    // One sheet of class 1 has reached the platform; class 1 also has a
    // sheet to scan again.
    PaperScoreInfo score;
    score.qrcodeStr = "P2001K02";
    score.studentNumber = "20240101";
    score.examId = "E2001";
    score.examType = "2";
    const auto uploaded = service_->uploadScore(&score);
    ASSERT_TRUE(uploaded && uploaded->result == "00");

    ui::TfrmScanProgress window(service_.get(), "2", "E2001", "2024学年第一学期期中统考", "数学",
                                "K02");
    EXPECT_EQ(window.windowTitle(), "扫描进度详情");
    EXPECT_NE(Named<QLabel>(&window, "2024学年第一学期期中统考 【数学】"), nullptr);
    ShowAndLoad(window);

    auto* progress = Named<QTableWidget>(&window, "扫描进度");
    ASSERT_NE(progress, nullptr);
    const QStringList titles{"名称",       "未扫描数量", "待重扫数量",
                             "已扫描数量", "扫描总数",   "扫描占比"};
    for (int column = 0; column < titles.size(); ++column) {
        EXPECT_EQ(progress->horizontalHeaderItem(column)->text(), titles[column]);
    }
    ASSERT_EQ(progress->rowCount(), 3);
    EXPECT_EQ(RowTexts(progress, 0), QStringList({"七年级(1)班", "9", "1", "1", "10", "10.00"}));
    EXPECT_EQ(RowTexts(progress, 1), QStringList({"七年级(2)班", "10", "0", "0", "10", "0.00"}));
    EXPECT_EQ(RowTexts(progress, 2), QStringList({"合计", "19", "1", "1", "20", "5.00"}));
    EXPECT_TRUE(IsRed(progress->item(2, 0)));
    EXPECT_FALSE(IsRed(progress->item(0, 0)));
    EXPECT_FALSE(IsRed(progress->item(2, 1))) << "only the total's name is red";

    auto* missing = Named<QTableWidget>(&window, "未扫描试卷学生");
    auto* group = window.findChild<QGroupBox*>();
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->rowCount(), 0) << "asked for only on request";
    EXPECT_EQ(group->title(), "未扫描试卷学生");
    Query(window);
    ASSERT_EQ(missing->rowCount(), 19);
    EXPECT_EQ(group->title(), "未扫描试卷学生（共19人）");
    EXPECT_EQ(RowTexts(missing, 0), QStringList({"1", "李华", "20240102", "七年级(1)班"}));
    EXPECT_EQ(RowTexts(missing, 18), QStringList({"19", "罗涛", "20240210", "七年级(2)班"}));
    // A second query replaces the list.
    Query(window);
    EXPECT_EQ(missing->rowCount(), 19);
    EXPECT_EQ(group->title(), "未扫描试卷学生（共19人）");
    Screenshot(&window, "scan-progress");
    EXPECT_EQ(UnnamedControls(&window), QStringList());
}

TEST_F(ScanProgressWindow, WaitsWithoutBlockingAndDropsAnAnswerAfterClosing) {
    auto gate = std::make_shared<TGatedTransport>(DefaultSoapTransport());
    TWebServiceClass gated(gate);
    bool loaded = false;
    {
        ui::TfrmScanProgress window(&gated, "2", "E2601", "2026学年第一学期期末质量检测", "英语",
                                    "K03");
        QObject::connect(&window, &ui::TfrmScanProgress::progressLoaded,
                         [&loaded] { loaded = true; });
        window.show();
        // The window's thread keeps running while the platform holds the call.
        ASSERT_TRUE(WaitFor([&] { return gate->Held() == 1; }, 10000));
        auto* waiting = Named<QLabel>(&window, "等待");
        EXPECT_TRUE(window.IsWaiting());
        EXPECT_TRUE(waiting->isVisible());
        Screenshot(&window, "scan-progress-waiting");
        gate->Open();
        ASSERT_TRUE(WaitFor([&loaded] { return loaded; }));
        EXPECT_FALSE(window.IsWaiting());
        EXPECT_FALSE(waiting->isVisible());
        auto* progress = Named<QTableWidget>(&window, "扫描进度");
        ASSERT_EQ(progress->rowCount(), 3);
        EXPECT_EQ(RowTexts(progress, 2), QStringList({"合计", "20", "0", "0", "20", "0.00"}));
    }

    // Closed and freed while its call is still out: the answer goes nowhere.
    auto late = std::make_shared<TGatedTransport>(DefaultSoapTransport());
    TWebServiceClass lateService(late);
    loaded = false;
    {
        ui::TfrmScanProgress window(&lateService, "2", "E2601", "期末", "英语", "K03");
        QObject::connect(&window, &ui::TfrmScanProgress::progressLoaded,
                         [&loaded] { loaded = true; });
        window.show();
        ASSERT_TRUE(WaitFor([&] { return late->Held() == 1; }, 10000));
        window.close();
    }
    late->Open();
    ASSERT_TRUE(ui::WaitForBackgroundWork(30000));
    QApplication::processEvents();
    EXPECT_FALSE(loaded);
}

TEST_F(ScanProgressWindow, AnUnreachablePlatformLeavesBothListsEmptyWithoutAMessage) {
    TWebServiceClass unreachable(std::make_shared<TUnreachableTransport>());
    ui::TfrmScanProgress window(&unreachable, "2", "E2001", "2024学年第一学期期中统考", "数学",
                                "K02");
    ShowAndLoad(window);
    EXPECT_EQ(Named<QTableWidget>(&window, "扫描进度")->rowCount(), 0);
    Query(window);
    EXPECT_EQ(Named<QTableWidget>(&window, "未扫描试卷学生")->rowCount(), 0);
    EXPECT_EQ(window.findChild<QGroupBox*>()->title(), "未扫描试卷学生")
        << "no count without an answer";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        EXPECT_TRUE(top == &window || !top->isVisible())
            << top->metaObject()->className() << " shown";
    }
    Screenshot(&window, "scan-progress-no-data");
}

TEST(WindowControls, EveryControlOfTheMessageWindowHasAName) {
    ui::TfrmMessages window;
    window.show();
    EXPECT_EQ(UnnamedControls(&window), QStringList());
    EXPECT_NE(Named<QPushButton>(&window, "关闭"), nullptr);
}

}  // namespace
}  // namespace tallisk
