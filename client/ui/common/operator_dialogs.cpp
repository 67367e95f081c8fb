#include "common/operator_dialogs.h"

#include <QCoreApplication>

#include <QMessageBox>

namespace tallisk::ui {

namespace {

class TMessageBoxes : public TOperatorDialogs {
  public:
    bool Confirm(QWidget* parent, const QString& text) override {
        return QMessageBox::question(
                   parent, QCoreApplication::translate("tallisk::ui::TOperatorDialogs", "确认"),
                   text, QMessageBox::Ok | QMessageBox::Cancel,
                   QMessageBox::Cancel) == QMessageBox::Ok;
    }
    void Inform(QWidget* parent, const QString& text) override {
        QMessageBox::information(
            parent, QCoreApplication::translate("tallisk::ui::TOperatorDialogs", "提示"), text);
    }
    void Warn(QWidget* parent, const QString& text) override {
        QMessageBox::warning(
            parent, QCoreApplication::translate("tallisk::ui::TOperatorDialogs", "警告"), text);
    }
    void Error(QWidget* parent, const QString& text) override {
        QMessageBox::critical(
            parent, QCoreApplication::translate("tallisk::ui::TOperatorDialogs", "错误"), text);
    }
};

}  // namespace

TOperatorDialogs& MessageBoxes() {
    static TMessageBoxes boxes;
    return boxes;
}

}  // namespace tallisk::ui
