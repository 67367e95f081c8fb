// The template adjustment window offscreen against platform-sim over a
// generated sheet of the demo paper: the refusals before it opens, the
// anchors placed and recalculated into a local template with the check
// recognition, an unplaced anchor, and a second run that must not replace
// the file without the operator's yes.
#include "window_test_support.h"

#include "foundation/globals.h"
#include "pipeline/lookup_caches.h"
#include "review/frm_make_template.h"
#include "review/image_view.h"
#include "review/template_adjust.h"
#include "review/template_moves.h"
#include "service/web_service.h"
#include "store/data_module.h"

#include "generator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace tallisk {
namespace {

using testing::RecordingDialogs;
using testing::WaitFor;

const QString kPaperCode = QStringLiteral("2026121401_0201_01_A");

void Screenshot(QWidget* window, const QString& name) {
    testing::SaveScreenshot(window, QStringLiteral("template"), name);
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every number of `moved` within 1 of `original`'s; title images aside.
void ExpectSamePositions(const QJsonValue& original, const QJsonValue& moved, const QString& path) {
    ASSERT_EQ(original.type(), moved.type()) << path.toStdString();
    if (original.isObject()) {
        const QJsonObject a = original.toObject();
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (it.key() != QLatin1String("title_Image")) {
                ExpectSamePositions(it.value(), moved.toObject().value(it.key()),
                                    path + u'.' + it.key());
            }
        }
    } else if (original.isArray()) {
        const QJsonArray a = original.toArray();
        ASSERT_EQ(a.size(), moved.toArray().size()) << path.toStdString();
        for (qsizetype i = 0; i < a.size(); ++i) {
            ExpectSamePositions(a[i], moved.toArray()[i], path);
        }
    } else if (original.isString()) {
        static const QRegularExpression number(QStringLiteral("-?\\d+"));
        const QString from = original.toString();
        const QString to = moved.toString();
        // The same text with every number at most 1 away.
        EXPECT_EQ(QString(from).replace(number, "#"), QString(to).replace(number, "#"))
            << path.toStdString();
        auto a = number.globalMatch(from);
        auto b = number.globalMatch(to);
        while (a.hasNext() && b.hasNext()) {
            EXPECT_NEAR(a.next().captured().toInt(), b.next().captured().toInt(), 1)
                << path.toStdString() << ": " << from.toStdString() << " -> " << to.toStdString();
        }
    } else {
        EXPECT_NEAR(original.toDouble(), moved.toDouble(), 1.0) << path.toStdString();
    }
}

class MakeTemplateWindow : public testing::PlatformSimSuite<testing::InstallFolder> {
  protected:
    static void SetUpTestSuite() {
        PlatformSimSuite::SetUpTestSuite();
        sheets_ = std::make_unique<QTemporaryDir>();
        sheetgen::GenerateOptions options;
        options.layout = 1;
        options.count = 1;
        options.seed = 7;
        options.outDir = sheets_->path().toStdString();
        options.marks.hardRate = 0;
        options.marks.absentRate = 0;
        options.scan.clean = true;
        sheetgen::generateStack(options);
    }
    static void TearDownTestSuite() {
        sheets_.reset();
        PlatformSimSuite::TearDownTestSuite();
    }

    void SetUp() override {
        PlatformSimSuite::SetUp();
        configure(sim_->clientConfig() + "\n[SYSTEM]\nExamType=1\n");
        const QString templates = sim_->dataFolder() + "/templates";
        QDir().mkpath(templates);
        QFile::remove(templates + "/" + kPaperCode + ".json");
        ASSERT_TRUE(QFile::copy(sheets_->filePath("template.json"),
                                templates + "/" + kPaperCode + ".json"));
        original_ = QString::fromUtf8(Read(sheets_->filePath("template.json")));
        service_ = std::make_unique<TWebServiceClass>();
        const auto answer = service_->userLogin("demo", "demo123", "0");
        ASSERT_TRUE(answer && answer->result == "00");
        ZELK_WebService = service_.get();
        dm_ = std::make_unique<TDM>();
        dm_->UpdateDBBySQL();
        // The pages as this test's own scan: recognition may turn them.
        for (const char* page : {"front.jpg", "back.jpg"}) {
            ASSERT_TRUE(QFile::copy(sheets_->filePath(QStringLiteral("sheet0001/") + page),
                                    scratch() + "/" + page));
        }
        task_.ID = "2026-12-14 09:30:00 001";
        task_.BatchId = "20261214093000";
        task_.ImagePathA = scratch() + "/front.jpg";
        task_.ImagePathB = scratch() + "/back.jpg";
        task_.ExamType = ExamTypes::Exam_Unit;
        task_.DefExamId = "E-1";
        task_.DefPaperId = kPaperCode;
        task_.DefDetectType = 1;
    }
    void TearDown() override {
        window_.reset();
        ZELK_WebService = nullptr;
        service_.reset();
        dm_.reset();
        PlatformSimSuite::TearDown();
    }

    ui::TfrmMakeTemplate& open() {
        window_ = ui::CreateTemplateAdjust(nullptr, task_, dialogs_);
        EXPECT_NE(window_, nullptr);
        bool loaded = false;
        QObject::connect(window_.get(), &ui::TfrmMakeTemplate::sheetLoaded,
                         [&loaded](bool) { loaded = true; });
        window_->resize(1280, 900);
        window_->show();
        EXPECT_TRUE(WaitFor([&loaded] { return loaded; }));
        EXPECT_TRUE(window_->loaded()) << dialogs_.asked.join('\n').toStdString();
        return *window_;
    }

    // Drops every layer where the operator would, `shift` away from the
    // template's place (as the view reports a finished drag).
    static void PlaceAnchors(ui::TfrmMakeTemplate& window, QPoint shift = {}, int skipRow = -1) {
        int row = 0;
        for (ui::TImageView* view : {window.frontView(), window.backView()}) {
            for (int layer = 1; layer <= view->LayerCount(); ++layer, ++row) {
                if (row != skipRow) {
                    const QRect rect = view->LayerRect(layer).translated(shift);
                    view->SetLayerRect(layer, rect);
                    emit view->layerChanged(layer, rect);
                }
            }
        }
    }

    static bool Recalculate(ui::TfrmMakeTemplate& window) {
        bool finished = false;
        bool saved = false;
        const auto connection =
            QObject::connect(&window, &ui::TfrmMakeTemplate::recalculationFinished,
                             [&](bool ok) { finished = true, saved = ok; });
        window.recalculateButton()->click();
        EXPECT_TRUE(WaitFor([&finished] { return finished; }, 120000));
        QObject::disconnect(connection);
        return saved;
    }

    QString localFile() const { return LoginInfo.LocalJSONPath + kPaperCode + ".json"; }

    static inline std::unique_ptr<QTemporaryDir> sheets_;
    QString original_;
    TDetectTaskData task_;
    RecordingDialogs dialogs_;
    std::unique_ptr<TWebServiceClass> service_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<ui::TfrmMakeTemplate> window_;
};

TEST_F(MakeTemplateWindow, SheetsItCannotWorkOnOpenNoWindow) {
    const struct {
        const char* name;
        std::function<void(TDetectTaskData&)> change;
        QString told;
    } cases[] = {
        {"front missing", [](TDetectTaskData& t) { t.ImagePathA += ".gone"; },
         "warn: 图像不存在：" + task_.ImagePathA + ".gone"},
        {"back missing", [](TDetectTaskData& t) { t.ImagePathB.clear(); }, "warn: 图像不存在："},
        {"external card without id",
         [](TDetectTaskData& t) {
             t.PaperOrder = "2";
             t.DefPaperId = "  ";
         },
         "warn: 外部题卡试卷Id不能为空"},
    };
    for (const auto& c : cases) {
        TDetectTaskData task = task_;
        c.change(task);
        RecordingDialogs dialogs;
        EXPECT_EQ(ui::CreateTemplateAdjust(nullptr, task, dialogs), nullptr) << c.name;
        EXPECT_FALSE(ui::ShowTemplateAdjust(nullptr, task, dialogs)) << c.name;
        EXPECT_EQ(dialogs.asked, QStringList({c.told, c.told})) << c.name;
    }
}

TEST_F(MakeTemplateWindow, AnchorsOnTheirPlacesGiveTheSameTemplateAndACheckReading) {
    task_.DefPaperId = "OLD-ID";
    ui::TfrmMakeTemplate& window = open();
    // The printed code names the paper.
    EXPECT_EQ(window.paperIdField()->text(), kPaperCode);
    EXPECT_EQ(dialogs_.asked, QStringList({"warn: 试卷ID有变动！ 原ID：OLD-ID"}));
    QTableWidget* grid = window.anchorGrid();
    ASSERT_EQ(grid->rowCount(), 8);
    EXPECT_EQ(grid->item(0, 0)->text(), "【正面】");
    EXPECT_EQ(grid->item(4, 0)->text(), "【反面】");
    EXPECT_EQ(grid->item(4, 1)->text(), "1");
    EXPECT_EQ(window.frontView()->LayerCount(), 4);
    EXPECT_EQ(window.backView()->LayerCount(), 4);

    // Selecting a row shows its side with its layer current.
    grid->selectRow(6);
    EXPECT_EQ(window.sideTabs()->currentWidget(), window.backView());
    EXPECT_EQ(window.backView()->CurrentLayer(), 3);
    // Moving a layer writes the row and selects it.
    emit window.frontView()->layerChanged(2, QRect(1550, 72, 30, 30));
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->item(1, 3)->text(), "1550,72&30,30");
    // Mouse over the image: its pixel in the caption.
    emit window.frontView()->mouseImagePos(QPoint(12, 34));
    EXPECT_EQ(window.windowTitle(), "模板信息【X: 12  Y: 34】");

    PlaceAnchors(window);
    Screenshot(&window, "placed");
    dialogs_.asked.clear();
    ASSERT_TRUE(Recalculate(window)) << dialogs_.asked.join('\n').toStdString();
    EXPECT_TRUE(dialogs_.asked.isEmpty()) << dialogs_.asked.join('\n').toStdString();

    const QString saved = QString::fromUtf8(Read(localFile()));
    ASSERT_FALSE(saved.isEmpty());
    ExpectSamePositions(QJsonDocument::fromJson(original_.toUtf8()).object(),
                        QJsonDocument::fromJson(saved.toUtf8()).object(), "template");
    EXPECT_EQ(LocalTemplateCache.Text(kPaperCode), saved.trimmed());
    // The title is cut from this sheet into the templates folder.
    const QString title = QJsonDocument::fromJson(saved.toUtf8())
                              .object()["s_Infos"][0]["s_Titles"][0]["title_Image"]
                              .toString();
    EXPECT_TRUE(title.startsWith(QDir(LoginInfo.LocalJSONPath).absolutePath()))
        << title.toStdString();
    EXPECT_TRUE(QFileInfo(title).isFile());

    const QStringList log = window.resultLog()->toPlainText().split('\n');
    ASSERT_EQ(log.size(), 5) << log.join('\n').toStdString();
    EXPECT_EQ(log[0], "***** 预识别结果 *****");
    EXPECT_TRUE(log[1].contains(QRegularExpression("^\\d{3}-"))) << log[1].toStdString();
    EXPECT_TRUE(log[2].startsWith("准考证号："));
    EXPECT_TRUE(log[3].startsWith("客观题答案：1."));
    EXPECT_EQ(log[4], "*********************");
    Screenshot(&window, "checked");
}

TEST_F(MakeTemplateWindow, AnchorsDraggedOntoTheMarksCorrectAShiftedTemplate) {
    // The platform's template sits 30,20 pixels off this print run.
    QList<TAnchorRow> rows = AnchorRows(original_);
    for (TAnchorRow& row : rows) {
        row.placedRect = RectText(ParseRectText(row.templateRect)->translated(30, 20));
    }
    const TRecalculateResult shifted = tallisk::Recalculate(original_, rows, {});
    ASSERT_TRUE(shifted.ok) << shifted.error.toStdString();
    QFile platform(sim_->dataFolder() + "/templates/" + kPaperCode + ".json");
    ASSERT_TRUE(platform.open(QIODevice::WriteOnly | QIODevice::Truncate));
    platform.write(shifted.document.toUtf8());
    platform.close();

    ui::TfrmMakeTemplate& window = open();
    EXPECT_EQ(window.anchorGrid()->item(0, 2)->text(), "100,90&30,30");
    PlaceAnchors(window, {-30, -20});
    ASSERT_TRUE(Recalculate(window)) << dialogs_.asked.join('\n').toStdString();
    ExpectSamePositions(QJsonDocument::fromJson(original_.toUtf8()).object(),
                        QJsonDocument::fromJson(Read(localFile())).object(), "template");
    EXPECT_EQ(window.resultLog()->toPlainText().split('\n').value(1), "100-识别成功");
}

TEST_F(MakeTemplateWindow, KeysWalkTheAnchorsAndNudgeTheCurrentOne) {
    ui::TfrmMakeTemplate& window = open();
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&window] { return window.isActiveWindow(); }, 5000));
    QTableWidget* grid = window.anchorGrid();
    EXPECT_EQ(grid->currentRow(), 0);
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
    }
    EXPECT_EQ(grid->currentRow(), 4);
    EXPECT_EQ(window.sideTabs()->currentWidget(), window.backView());
    EXPECT_EQ(window.backView()->CurrentLayer(), 1);
    ASSERT_EQ(QApplication::focusWidget(), window.backView());
    QTest::keyClick(window.backView(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(window.backView(), Qt::Key_Down);
    const QRect anchor = *ParseRectText(grid->item(4, 2)->text());
    EXPECT_EQ(grid->item(4, 3)->text(), RectText(anchor.translated(10, 1)));
    EXPECT_EQ(grid->currentRow(), 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(grid->currentRow(), 3);
    EXPECT_EQ(window.sideTabs()->currentWidget(), window.frontView());
}

TEST_F(MakeTemplateWindow, AnUnplacedAnchorIsShownAndNothingIsSaved) {
    ui::TfrmMakeTemplate& window = open();
    PlaceAnchors(window, {}, 5);
    dialogs_.asked.clear();
    window.recalculateButton()->click();
    EXPECT_EQ(dialogs_.asked, QStringList({"inform: 请调整定位点到正确位置"}));
    EXPECT_EQ(window.anchorGrid()->currentRow(), 5);
    EXPECT_EQ(window.sideTabs()->currentWidget(), window.backView());
    EXPECT_EQ(window.backView()->CurrentLayer(), 2);
    EXPECT_FALSE(window.busy());
    EXPECT_FALSE(QFileInfo::exists(localFile()));
}

TEST_F(MakeTemplateWindow, ASecondRunReplacesTheFileOnlyWhenTheOperatorSaysSo) {
    ui::TfrmMakeTemplate& window = open();
    PlaceAnchors(window);
    ASSERT_TRUE(Recalculate(window)) << dialogs_.asked.join('\n').toStdString();
    const QByteArray first = Read(localFile());
    const QString cached = LocalTemplateCache.Text(kPaperCode);

    // Shifted anchors would give another template; the operator refuses it.
    PlaceAnchors(window, {10, 5});
    dialogs_.asked.clear();
    dialogs_.confirm = false;
    EXPECT_FALSE(Recalculate(window));
    EXPECT_EQ(dialogs_.asked, QStringList({"confirm: 已存在相同文件名，是否替换？",
                                           "warn: 用户已取消，文件保存中止！"}));
    EXPECT_EQ(Read(localFile()), first);
    EXPECT_EQ(LocalTemplateCache.Text(kPaperCode), cached);

    // Accepted, the run starts again from the platform's template.
    dialogs_.confirm = true;
    ASSERT_TRUE(Recalculate(window)) << dialogs_.asked.join('\n').toStdString();
    const QJsonObject replaced = QJsonDocument::fromJson(Read(localFile())).object();
    const QJsonObject original = QJsonDocument::fromJson(original_.toUtf8()).object();
    const auto pageCode = [](const QJsonObject& root) {
        return *ParseRectText(root["s_Infos"][0]["page_Code_R"].toString());
    };
    const QPoint moved = pageCode(replaced).topLeft() - pageCode(original).topLeft();
    EXPECT_NEAR(moved.x(), 10, 1);
    EXPECT_NEAR(moved.y(), 5, 1);
}

}  // namespace
}  // namespace tallisk
