// The parts of the windows that decide something on their own: the waiting
// panel's place, the sign-in checks and outcomes, the remembered names, the
// message list, the step sequence, the clock check and the grids' rules;
// and the sign-in window against platform-sim.
#include "window_test_support.h"

#include "common/paper_state_text.h"
#include "common/waiting_panel.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "housekeeping/frm_login.h"
#include "housekeeping/sign_in.h"
#include "main/clock_sync.h"
#include "main/message_list.h"
#include "main/paper_grid.h"
#include "main/sheet_strip.h"
#include "main/startup_sequence.h"
#include "service/web_service.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>
#include <QWidget>

namespace tallisk {
namespace {

using testing::WaitFor;

// The expected points follow a 30-pixel margin and centring. With a 1000x700 client and a 360x100
// panel, the columns are 30, (1000-360)/2 = 320 and 1000-360-30 = 610, and the rows are 30,
// (700-100)/2 = 300 and 700-100-30 = 570. Positions 1 to 9 run row by row from the top left, and 0
// falls back to the centre.
TEST(WaitingPanel, PlacesThePanelOnTheGridOfItsOwner) {
    const QSize client(1000, 700), panel(360, 100);
    struct Case {
        int position;
        QPoint at;
    };
    const Case cases[] = {
        {1, {30, 30}},   {2, {320, 30}},  {3, {610, 30}}, {4, {30, 300}},
        {5, {320, 300}}, {6, {610, 300}}, {7, {30, 570}}, {8, {320, 570}},
        {9, {610, 570}}, {0, {320, 300}},  // anything else is the centre
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::WaitingPanelPos(client, panel, c.position), c.at) << c.position;
    }
}

// The panel is one shared label reached through static calls. An empty text shows kDefaultText,
// and showing again while shown keeps the same label and only changes its text and place.
TEST(WaitingPanel, ShowsTheDefaultTextAndChangesInPlace) {
    QWidget owner;
    owner.resize(800, 600);
    ui::TfrmWaiting::ShowWaiting(&owner, QString(), 5);
    EXPECT_EQ(ui::TfrmWaiting::Text(), QString::fromUtf8(ui::TfrmWaiting::kDefaultText));
    QLabel* first = ui::TfrmWaiting::Panel();
    ui::TfrmWaiting::ShowWaiting(&owner, "创建数据模块....", 2);
    EXPECT_EQ(ui::TfrmWaiting::Panel(), first) << "a shown panel is reused";
    EXPECT_EQ(ui::TfrmWaiting::Text(), "创建数据模块....");
    // Position 2 is the top middle of the grid, so the reused panel must now sit on the 30-pixel
    // top margin, as in the table above.
    EXPECT_EQ(first->y(), 30);
    ui::TfrmWaiting::HideWaiting();
    EXPECT_FALSE(ui::TfrmWaiting::IsShown());
    ui::TfrmWaiting::HideWaiting();  // nothing shown: nothing happens
}

// Both fields are trimmed before they are checked, and the name is checked first: with both empty,
// only the name is reported. A password of one space counts as empty.
TEST(SignIn, ChecksTheTrimmedNameFirst) {
    struct Case {
        QString user, password;
        ui::TSignInField field;
        QString message;
    };
    const Case cases[] = {
        {"  ", "x", ui::TSignInField::User, "登录失败！错误原因：用户名不能为空。"},
        {"", "", ui::TSignInField::User, "登录失败！错误原因：用户名不能为空。"},
        {"demo", " ", ui::TSignInField::Password, "登录失败！错误原因：密码不能为空。"},
        {" demo ", "pw", ui::TSignInField::None, ""},
    };
    for (const Case& c : cases) {
        const ui::TSignInCheck check = ui::CheckSignInInput(c.user, c.password);
        EXPECT_EQ(check.field, c.field) << c.user.toStdString();
        EXPECT_EQ(check.message, c.message);
    }
    // Any result other than "00" is a refusal whose message ends with the platform's resultStr. No
    // answer at all (nullopt) is reported as a network failure.
    ReturnUserLogin refused;
    refused.result = "01";
    refused.resultStr = "密码错误";
    ReturnUserLogin accepted;
    accepted.result = "00";
    EXPECT_EQ(ui::SignInOutcomeText(std::nullopt), "登录失败！错误原因：网络异常");
    EXPECT_EQ(ui::SignInOutcomeText(refused), "登录失败！错误原因：密码错误");
    EXPECT_EQ(ui::SignInOutcomeText(accepted), "登录成功");
}

// A missing file loads as an empty list. PromoteUser moves a known name to the front and keeps the
// others in order, and it puts an unknown name in front without dropping any.
TEST(SignIn, TheSignedInNameMovesToTheTopOfTheRememberedList) {
    QTemporaryDir dir;
    const QString file = dir.filePath("UserList.txt");
    EXPECT_TRUE(ui::LoadUserList(file).isEmpty());
    ASSERT_TRUE(ui::SaveUserList(file, {"alice", "bob", "张老师"}));
    EXPECT_EQ(ui::LoadUserList(file), QStringList({"alice", "bob", "张老师"}));
    EXPECT_EQ(ui::PromoteUser(ui::LoadUserList(file), "张老师"),
              QStringList({"张老师", "alice", "bob"}));
    EXPECT_EQ(ui::PromoteUser({"alice"}, "carol"), QStringList({"carol", "alice"}));
}

// AddTips returns the list's new count. RemoveType returns how many lines it dropped, which is one
// here, so only the type "0" line remains.
TEST(MessageList, KeepsFiveFieldsAndDropsExceptionLinesByType) {
    ui::TMessageList list;
    EXPECT_EQ(list.AddTips("加载本地模板JSON完成", "共【2】笔！~A~B", "0", ""), 1);
    EXPECT_EQ(list.AddTips("【待重扫试卷】一班/张三/001/数学", "有异常:缺页", "1", "重要"), 2);
    // The second line must split into exactly five '~' fields: the type argument first, the level
    // second and the detail text last.
    const QStringList fields = list.Lines()[1].split('~');
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[0], "1");
    EXPECT_EQ(fields[1], "重要");
    EXPECT_EQ(fields[4], "有异常:缺页");
    EXPECT_EQ(list.RemoveType("1"), 1);
    EXPECT_EQ(ui::TMessageList::CountCaption(list.Count()), "消息【1】");
}

// Steps run in the order added. An AddAsync step receives a Next callback, and nothing after it
// runs until Next is called. stepStarted fires once for each of the three steps, and finished
// carries true.
TEST(StepSequence, AnnouncesEveryStepAndWaitsForTheLateOnes) {
    ui::TStepSequence sequence;
    QStringList done;
    ui::TStepSequence::Next later;
    sequence.Add("one", [&] { done << "one"; });
    sequence.AddAsync("two", [&](const ui::TStepSequence::Next& next) { later = next; });
    sequence.Add("three", [&] { done << "three"; });
    QSignalSpy started(&sequence, &ui::TStepSequence::stepStarted);
    QSignalSpy finished(&sequence, &ui::TStepSequence::finished);
    sequence.Start();
    ASSERT_TRUE(WaitFor([&] { return bool(later); }));
    EXPECT_EQ(done, QStringList{"one"}) << "the third waits for the second";
    later();
    later();  // a second call does nothing
    ASSERT_TRUE(WaitFor([&] { return finished.size() == 1; }));
    EXPECT_EQ(done, QStringList({"one", "three"}));
    EXPECT_EQ(started.size(), 3);
    EXPECT_TRUE(finished[0][0].toBool());
}

// A throwing step does not escape Start. It ends the sequence with finished(false), and the steps
// after it never run.
TEST(StepSequence, AnErrorEndsTheSequence) {
    ui::TStepSequence sequence;
    bool ranAfter = false;
    sequence.Add("fails", [] { throw std::runtime_error("step failed"); });
    sequence.Add("after", [&] { ranAfter = true; });
    QSignalSpy finished(&sequence, &ui::TStepSequence::finished);
    sequence.Start();
    ASSERT_TRUE(WaitFor([&] { return finished.size() == 1; }));
    EXPECT_FALSE(finished[0][0].toBool());
    EXPECT_FALSE(ranAfter);
}

// 119 seconds off counts as agreeing without setting the clock. At 120 seconds in either
// direction, a setter that fails leaves the clock unsynchronised. With 3600 seconds off, a working
// setter succeeds because the clock is read back afterwards.
TEST(ClockSync, AgreesUnderTwoWholeMinutes) {
    const QString platform = "2026-12-14 10:00:00";
    const QDateTime at = QDateTime::fromString(platform, "yyyy-MM-dd HH:mm:ss");
    struct Case {
        int offsetSeconds;
        bool setWorks;
        bool synchronised;
    };
    const Case cases[] = {
        {119, false, true},   // 1 min 59 s: close enough, no privilege needed
        {120, false, false},  // 2 min: the operator is told the time
        {-120, false, false},
        {3600, true, true},  // set, then read back equal
    };
    for (const Case& c : cases) {
        // The setter writes the same variable that the reader lambda returns, so the set time is
        // what gets read back.
        QDateTime clock = at.addSecs(c.offsetSeconds);
        const ui::TClockSetter setter = [&](const QDateTime& value) {
            if (c.setWorks) {
                clock = value;
            }
            return c.setWorks;
        };
        const ui::TClockSyncResult result =
            ui::SyncLocalDatetime(platform, setter, [&] { return clock; });
        EXPECT_EQ(result.synchronised, c.synchronised) << c.offsetSeconds;
    }
    // A platform time that cannot be parsed never counts as synchronised, even when setting would
    // succeed.
    EXPECT_FALSE(ui::SyncLocalDatetime("garbage",
                                       ui::TClockSetter([](const QDateTime&) { return true; }),
                                       [] { return QDateTime::currentDateTime(); })
                     .synchronised);
    EXPECT_EQ(ui::ClockSyncWarning(platform), "时间同步失败，请手动调整本地时间为: " + platform);
}

// Empty and blank states, states starting with 100- or 200-, and the same with leading spaces are
// not marked. Waiting, suspect and failed upload states are marked.
TEST(PaperGrid, OnlyGoodStatesStayUnmarked) {
    const struct {
        const char* state;
        bool alert;
    } cases[] = {{"100-识别成功", false}, {"200-上传成功", false},       {"", false},
                 {"   ", false},          {"101-等待识别", true},        {"114-可疑试卷", true},
                 {" 100-x", false},       {"205-正面图像上传失败", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(ui::IsAlertState(QString::fromUtf8(c.state)), c.alert) << c.state;
    }
}

// The state column is sized for a long held state that no row contains. The two long scanner
// file-name columns are still kept narrower than the state column.
TEST(PaperGrid, AHeldStateIsReadWholeWhileFileNamesGiveWay) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "paper-grid-widths");
    db.setDatabaseName(":memory:");
    ASSERT_TRUE(db.open());
    {
        QSqlQuery query(db);
        ASSERT_TRUE(
            query.exec("create table t (id text, Caption text, PaperState text, "
                       "ImageNameA text, ImageNameB text)"));
        // The first rows of a scan: all waiting, with the scanner's long names.
        for (int i = 1; i <= 3; ++i) {
            // Each row gets its front and back images numbered 2i-1 and 2i; for example, row 2
            // names end in 3.jpg and 4.jpg.
            ASSERT_TRUE(
                query.exec(QStringLiteral("insert into t values ('%1', '%1', '101-等待识别', "
                                          "'A1B2C3D4E5F620261214093000%2.jpg', "
                                          "'A1B2C3D4E5F620261214093000%3.jpg')")
                               .arg(i)
                               .arg(2 * i - 1)
                               .arg(2 * i)));
        }
    }
    {
        // The model, view and query are scoped here so that they are destroyed before the
        // connection is removed below.
        QSqlQueryModel source;
        source.setQuery("select * from t", db);
        ui::TStoreGridModel model(ui::PaperGridColumns());
        model.setSourceModel(&source);
        ui::TGridView grid;
        grid.setModel(&model);
        grid.ArrangeColumns(model, ui::PaperGridColumns());
        const int state = grid.columnWidth(model.Column("PaperState"));
        EXPECT_GT(state, grid.fontMetrics().horizontalAdvance(
                             ui::DisplayedState("116-存在可疑填涂，需人工确定(3,17)")));
        for (const char* name : {"ImageNameA", "ImageNameB"}) {
            EXPECT_LT(grid.columnWidth(model.Column(name)), state) << name;
        }
    }
    // Qt's removeDatabase needs every handle to the connection released first, so the local copy
    // is emptied before the call.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("paper-grid-widths");
}

// Get returns a null pixmap while a page is decoding, and two calls for the same key share one
// decoding. Only a successful decode emits ready, with its key. A page that fails is remembered
// and is not decoded again.
TEST(SheetStrip, APageIsDecodedOffTheCallersThreadOnceAndSmall) {
    QTemporaryDir dir;
    // A 200 dpi A4 page, dark in its top left corner.
    QImage page(1654, 2339, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter(&page).fillRect(0, 0, 400, 400, Qt::black);
    const QString good = dir.filePath("1.jpg");
    ASSERT_TRUE(page.save(good, "JPG"));
    const QString bad = dir.filePath("2.jpg");
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a page");
    }
    // For an A4 page of 1654x2339, fitting a box of 184x260 gives a width of 260*1654/2339 ≈
    // 183.9. Height is therefore the limiting side, and the thumbnail's height lands within 3
    // pixels of 260.
    const QSize box(184, 260);
    ui::TThumbnailCache cache(box);
    QSignalSpy ready(&cache, &ui::TThumbnailCache::ready);
    // Asked twice before the answer: one decoding, nothing on this thread.
    EXPECT_TRUE(cache.Get("good", good).isNull());
    EXPECT_TRUE(cache.Get("good", good).isNull());
    EXPECT_TRUE(cache.Get("bad", bad).isNull());
    EXPECT_EQ(cache.Pending(), 2);
    ASSERT_TRUE(WaitFor([&] { return cache.Pending() == 0; }));
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(ready.at(0).at(0).toString(), "good");
    const QImage thumb = cache.Get("good", good).toImage();
    ASSERT_FALSE(thumb.isNull());
    EXPECT_LE(thumb.width(), box.width());
    EXPECT_LE(thumb.height(), box.height());
    EXPECT_GT(thumb.height(), box.height() - 3);
    // The dark top-left corner must stay dark and the bottom-right must stay white, which shows
    // the image was not turned or flipped.
    EXPECT_LT(qGray(thumb.pixel(5, 5)), 60);
    EXPECT_GT(qGray(thumb.pixel(thumb.width() - 5, thumb.height() - 5)), 200);
    // An unreadable page is not asked for again at every repaint.
    EXPECT_TRUE(cache.Get("bad", bad).isNull());
    EXPECT_EQ(cache.Pending(), 0);
    EXPECT_EQ(cache.Decoded(), 1);
}

class SignInWindow : public testing::PlatformSimSuite<testing::InstallFolder> {
  protected:
    // Each test's installation folder gets the simulator's client configuration before any window
    // is built.
    void SetUp() override {
        PlatformSimSuite::SetUp();
        configure(sim_->clientConfig());
    }

    // Types and clicks "登录"; the information line afterwards.
    QString signIn(ui::TfrmLogin& window, const QString& user, const QString& password) {
        // The first combo box found takes the name, and every line edit in password echo mode
        // takes the password.
        window.findChild<QComboBox*>()->setEditText(user);
        for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
            if (edit->echoMode() == QLineEdit::Password) {
                edit->setText(password);
            }
        }
        // A new spy is made before the click on each call, so it catches a signal emitted during
        // the click and counts only this attempt.
        QSignalSpy finished(&window, &ui::TfrmLogin::signInFinished);
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->text() == "登录") {
                button->click();
            }
        }
        // The helper waits for signInFinished even on input errors, so each refusal must still
        // emit it.
        EXPECT_TRUE(WaitFor([&] { return finished.size() == 1; }));
        return window.SysInfo();
    }

    TWebServiceClass service_;
};

TEST_F(SignInWindow, TellsEachFailureAndRemembersTheNameOnSuccess) {
    // demo is saved last, so a successful sign-in has to move it to the front.
    ui::SaveUserList(ui::UserListFileName(), {"alice", "bob", "demo"});
    ui::TfrmLogin window(service_);
    window.show();
    EXPECT_EQ(signIn(window, "", "x"), "登录失败！错误原因：用户名不能为空。");
    EXPECT_EQ(signIn(window, "demo", ""), "登录失败！错误原因：密码不能为空。");
    EXPECT_TRUE(signIn(window, "demo", "wrong").startsWith("登录失败！错误原因："));
    EXPECT_NE(window.result(), QDialog::Accepted);
    EXPECT_EQ(signIn(window, "  demo ", "demo123"), "登录成功");
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(LoginInfo.signIn().LoginID, "demo") << "sent trimmed";
    EXPECT_EQ(ui::LoadUserList(ui::UserListFileName()), QStringList({"demo", "alice", "bob"}));
}

TEST_F(SignInWindow, AnUnreachablePlatformIsANetworkFailure) {
    // The configuration is rewritten before the second service is constructed. The window waits up
    // to the configured timeout before reporting a network failure.
    configure("[WEB]\nURL=http://127.0.0.1:9/webservice/ZelkService?wsdl\nTimeout=5\n");
    TWebServiceClass unreachable;
    ui::TfrmLogin window(unreachable);
    EXPECT_EQ(signIn(window, "demo", "demo123"), "登录失败！错误原因：网络异常");
}

}  // namespace
}  // namespace tallisk
