#include "scanner/sane_scanner.h"
#include "ui/scanner/scanner_setup_dialog.h"
#include "ui/scanner/select_scanner_dialog.h"

#include "fake_scanner.h"
#include "sane_test_backend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace tallisk {
namespace {

// The name the accessibility bus gives a control: its accessible name, or a
// button's text.
QString AccessibleName(const QWidget& widget) {
    if (!widget.accessibleName().isEmpty()) {
        return widget.accessibleName();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->text().remove(u'&');
    }
    return QString();
}

// The control of that name, as a user finds it.
template <typename Widget>
Widget* Control(const QWidget& dialog, const QString& name) {
    for (Widget* widget : dialog.findChildren<Widget*>()) {
        if (AccessibleName(*widget) == name) {
            return widget;
        }
    }
    return nullptr;
}

QString TitleOf(const TScannerControl& scanner, const QString& name) {
    for (const TScannerOption& option : scanner.Options()) {
        if (option.kind != TScannerOption::Group && option.name == name) {
            return option.title;
        }
    }
    return QString();
}

QVariant ValueOf(const TScannerControl& scanner, const QString& name) {
    for (const TScannerOption& option : scanner.Options()) {
        if (option.kind != TScannerOption::Group && option.name == name) {
            return option.value;
        }
    }
    return QVariant();
}

void PressOk(const QDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Ok)->click();
}

class ScannerSetupDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UseSaneTestBackend();
        QString error;
        ASSERT_TRUE(scanner_.Open(QStringLiteral("test:0"), &error)) << error.toStdString();
        ASSERT_TRUE(scanner_.SetOption("mode", QStringLiteral("Gray"), &error));
        ASSERT_TRUE(scanner_.SetOption("resolution", 50.0, &error));
    }
    TSaneScanner scanner_;
};

TEST_F(ScannerSetupDialog, ShowsTheDevicesOptionsInItsGroups) {
    TfrmScannerSetup dialog(scanner_);

    QStringList groups;
    for (const QGroupBox* box : dialog.findChildren<QGroupBox*>()) {
        groups.append(box->title());
    }
    EXPECT_TRUE(groups.contains("Scan Mode")) << groups.join('|').toStdString();
    EXPECT_TRUE(groups.contains("Geometry"));

    // Every option has a control a user can find by its caption, in the box
    // of its group, with the device's description as tooltip.
    int controls = 0;
    for (const TScannerOption& option : scanner_.Options()) {
        if (option.kind == TScannerOption::Group) {
            continue;
        }
        QWidget* control = Control<QWidget>(dialog, option.title);
        ASSERT_NE(control, nullptr) << option.name.toStdString();
        EXPECT_EQ(control->toolTip(), option.description);
        EXPECT_EQ(control->isEnabled(), option.active && option.settable)
            << option.name.toStdString();
        auto* box = qobject_cast<QGroupBox*>(control->parentWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title(), option.group);
        ++controls;
    }
    EXPECT_GT(controls, 10);

    auto* resolution = Control<QDoubleSpinBox>(dialog, TitleOf(scanner_, "resolution"));
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->minimum(), 1);
    EXPECT_EQ(resolution->maximum(), 1200);
    EXPECT_EQ(resolution->value(), 50);
    EXPECT_EQ(resolution->suffix(), " dpi");
    // The caption is the field's label.
    bool labelled = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        labelled |= label->buddy() == resolution;
    }
    EXPECT_TRUE(labelled);

    auto* depth = Control<QComboBox>(dialog, TitleOf(scanner_, "depth"));
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->count(), 3);
    EXPECT_EQ(depth->currentData().toInt(), 8);

    auto* mode = Control<QComboBox>(dialog, TitleOf(scanner_, "mode"));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->currentText(), "Gray");

    auto* threePass = Control<QCheckBox>(dialog, TitleOf(scanner_, "three-pass"));
    ASSERT_NE(threePass, nullptr);
    EXPECT_FALSE(threePass->isEnabled()) << "inactive in grey";

    EXPECT_NE(Control<QPushButton>(dialog, TitleOf(scanner_, "print-options")), nullptr);
}

TEST_F(ScannerSetupDialog, OkAppliesTheChangedValues) {
    TfrmScannerSetup dialog(scanner_);
    Control<QDoubleSpinBox>(dialog, TitleOf(scanner_, "resolution"))->setValue(300);
    Control<QComboBox>(dialog, TitleOf(scanner_, "mode"))->setCurrentText("Color");
    auto* hand = Control<QCheckBox>(dialog, TitleOf(scanner_, "hand-scanner"));
    hand->setChecked(!hand->isChecked());
    const bool handWanted = hand->isChecked();

    PressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ErrorText(), "");
    EXPECT_DOUBLE_EQ(ValueOf(scanner_, "resolution").toDouble(), 300);
    EXPECT_EQ(ValueOf(scanner_, "mode").toString(), "Color");
    EXPECT_EQ(ValueOf(scanner_, "hand-scanner").toBool(), handWanted);
    ASSERT_TRUE(scanner_.SetOption("hand-scanner", false, nullptr));
}

// A device that refuses one option and records what it is told.
class RefusingScanner : public TScannerControl {
  public:
    RefusingScanner() {
        TScannerOption group;
        group.kind = TScannerOption::Group;
        group.title = group.group = "Scan Mode";
        TScannerOption mode;
        mode.name = "mode";
        mode.title = "Scan mode";
        mode.group = "Scan Mode";
        mode.choices = {"Gray", "Color"};
        mode.value = "Gray";
        TScannerOption name;
        name.name = "name";
        name.title = "Name";
        name.group = "Scan Mode";
        name.value = "front desk";
        TScannerOption brightness;
        brightness.name = "brightness";
        brightness.title = "Brightness";
        brightness.group = "Scan Mode";
        brightness.kind = TScannerOption::Int;
        brightness.hasRange = true;
        brightness.minimum = -100;
        brightness.maximum = 100;
        brightness.value = 0;
        options_ = {group, mode, name, brightness};
    }
    bool DriverLoaded() const override { return true; }
    QString ScannerName() const override { return "Fake"; }
    QString SettingsFileName() const override { return "Fake.ini"; }
    QList<TScannerOption> Options() const override { return options_; }
    bool SetOption(const QString& name, const QVariant& value, QString* error) override {
        calls.append(name + '=' + value.toString());
        if (name == "mode") {
            *error = "扫描仪不接受设置项“Scan mode”的值 Color：Invalid argument";
            return false;
        }
        return true;
    }
    bool LoadSettings(const QString&) override { return true; }
    bool SaveSettings(const QString&) const override { return true; }
    void CorrectSettings(TPrintColour) override {}
    bool ScanBatch(const QString&, const QString&, QString*) override { return false; }
    bool IsScanning() const override { return false; }
    void Cancel() override {}

    QStringList calls;

  private:
    QList<TScannerOption> options_;
};

TEST(ScannerSetupRefusal, ShowsTheRefusalAndStaysOpen) {
    RefusingScanner scanner;
    TfrmScannerSetup dialog(scanner);
    dialog.show();
    Control<QSpinBox>(dialog, "Brightness")->setValue(20);
    PressOk(dialog);
    EXPECT_EQ(scanner.calls, QStringList{"brightness=20"}) << "only what changed is set";
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    scanner.calls.clear();
    TfrmScannerSetup second(scanner);
    second.show();
    Control<QComboBox>(second, "Scan mode")->setCurrentText("Color");
    PressOk(second);
    EXPECT_EQ(scanner.calls, QStringList{"mode=Color"});
    EXPECT_TRUE(second.isVisible());
    EXPECT_NE(second.result(), QDialog::Accepted);
    EXPECT_TRUE(second.ErrorText().contains("Scan mode")) << second.ErrorText().toStdString();
    auto* shown = Control<QLabel>(second, "错误");
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->text(), second.ErrorText());
}

// The dropout colour has a chooser of its own at the top, in the operator's
// words, only for a device that has one, usable only where the device's
// current mode lets it drop; it sets both sides of a device with one option
// per side.
TEST(ScannerSetupDropout, OfferedForADeviceWithDropoutAndAppliedToEverySide) {
    const QStringList values = {"Default", "Red", "Green", "Blue", "Enhance Red"};
    testing::TFakeScanner scanner({
        testing::ChoiceOption("mode", "Scan mode", {"Gray", "Color"}, "Color"),
        testing::ChoiceOption("dropout-front", "Dropout color front", values, "Default"),
        testing::ChoiceOption("dropout-back", "Dropout color back", values, "Default"),
    });
    scanner.activeInModes = {{"dropout-front", {"Gray"}}, {"dropout-back", {"Gray"}}};
    {
        TfrmScannerSetup dialog(scanner);
        dialog.show();
        auto* chooser = Control<QComboBox>(dialog, "滤除颜色");
        ASSERT_NE(chooser, nullptr);
        EXPECT_TRUE(chooser->isVisible());
        EXPECT_FALSE(chooser->isEnabled()) << "the device drops colours only in grey";
    }

    ASSERT_TRUE(scanner.SetOption("mode", QStringLiteral("Gray"), nullptr));
    scanner.calls.clear();
    TfrmScannerSetup dialog(scanner);
    dialog.show();
    auto* chooser = Control<QComboBox>(dialog, "滤除颜色");
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_TRUE(chooser->isEnabled());
    bool labelled = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        labelled |= label->buddy() == chooser && label->isVisible();
    }
    EXPECT_TRUE(labelled);
    QStringList shown;
    for (int i = 0; i < chooser->count(); ++i) {
        shown.append(chooser->itemText(i));
        EXPECT_EQ(chooser->itemData(i).toString(), values[i]);
    }
    EXPECT_EQ(shown, (QStringList{"扫描仪默认", "红色", "绿色", "蓝色", "Enhance Red"}));
    EXPECT_EQ(chooser->currentData().toString(), "Default");
    // One control for the dropout: the device's own options are not repeated.
    EXPECT_EQ(Control<QWidget>(dialog, "Dropout color front"), nullptr);
    EXPECT_EQ(Control<QWidget>(dialog, "Dropout color back"), nullptr);

    chooser->setCurrentIndex(chooser->findText("红色"));
    PressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.ErrorText().toStdString();
    EXPECT_EQ(scanner.calls, (QStringList{"dropout-front=Red", "dropout-back=Red"}));
    EXPECT_EQ(scanner.Value("dropout-front").toString(), "Red");
    EXPECT_EQ(scanner.Value("dropout-back").toString(), "Red");
}

TEST_F(ScannerSetupDialog, HasNoDropoutChooserForADeviceWithout) {
    ASSERT_FALSE(scanner_.HasDropout());
    TfrmScannerSetup dialog(scanner_);
    dialog.show();
    auto* chooser = Control<QComboBox>(dialog, "滤除颜色");
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(chooser->isVisible());
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        EXPECT_FALSE(label->buddy() == chooser && label->isVisible());
    }
    PressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.ErrorText().toStdString();
}

TEST(SelectScannerDialog, ListsTheDevicesAndGivesTheChosenName) {
    testing::UseSaneTestBackend();
    TfrmSelectScanner dialog(QStringLiteral("test:1"));
    auto* list = Control<QTreeWidget>(dialog, "扫描仪列表");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Noname");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "frontend-tester");
    EXPECT_EQ(list->topLevelItem(0)->text(2), "test:0");
    EXPECT_EQ(dialog.SelectedDevice(), "test:1") << "the current device comes selected";
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_EQ(dialog.SelectedDevice(), "test:0");
}

TEST(SelectScannerDialog, SaysWhenNoneIsFoundAndRefreshes) {
    QList<TSaneDevice> devices;
    TfrmSelectScanner dialog(QString(), nullptr, [&] { return devices; });
    auto* status = Control<QLabel>(dialog, "状态");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text().contains("未找到扫描仪")) << status->text().toStdString();
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    EXPECT_FALSE(buttons->button(QDialogButtonBox::Ok)->isEnabled());

    devices.append(TSaneDevice{"fujitsu:fi-7160:1", "FUJITSU", "fi-7160", "sheetfed scanner"});
    QPushButton* refresh = Control<QPushButton>(dialog, "刷新");
    ASSERT_NE(refresh, nullptr);
    refresh->click();
    EXPECT_FALSE(status->text().contains("未找到扫描仪"));
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_EQ(dialog.SelectedDevice(), "fujitsu:fi-7160:1");
}

}  // namespace
}  // namespace tallisk

int main(int argc, char** argv) {
    // No display is needed, also when ctest lists the tests.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
