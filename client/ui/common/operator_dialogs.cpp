/*
 * Implements the operator's questions and notices with desktop message boxes. It builds the choice
 * box, whose buttons carry their index, so that Choose can turn the clicked button back into a
 * position in the choices list.
 */
#include "common/operator_dialogs.h"

#include <QCoreApplication>

#include <QMessageBox>
#include <QPushButton>

#include <memory>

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

QMessageBox* ChoiceBox(QWidget* parent, const QString& text, const QStringList& choices,
                       int defaultChoice, int escapeChoice) {
    // Any negative escape falls back to the default, so Enter and Escape then give the same
    // answer.
    if (escapeChoice < 0) {
        escapeChoice = defaultChoice;
    }
    auto* box = new QMessageBox(
        QMessageBox::Question, QCoreApplication::translate("tallisk::ui::TOperatorDialogs", "确认"),
        text, QMessageBox::NoButton, parent);
    // An index outside the list leaves the box without a default or escape button of its own.
    for (int i = 0; i < choices.size(); ++i) {
        QPushButton* button = box->addButton(choices[i], QMessageBox::ActionRole);
        button->setProperty("choice", i);
        button->setAccessibleName(choices[i]);
        if (i == defaultChoice) {
            box->setDefaultButton(button);
        }
        if (i == escapeChoice) {
            box->setEscapeButton(button);
        }
    }
    return box;
}

int TOperatorDialogs::Choose(QWidget* parent, const QString& text, const QStringList& choices,
                             int defaultChoice, int escapeChoice) {
    // The unique_ptr deletes the box when Choose returns, even though the parent was given to it
    // as well.
    const std::unique_ptr<QMessageBox> box(
        ChoiceBox(parent, text, choices, defaultChoice, escapeChoice));
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    // With no button clicked, the same fallback as in ChoiceBox applies. For example, with choices
    // {A, B, C}, default 0 and escape -1, closing the box gives 0.
    return clicked != nullptr ? clicked->property("choice").toInt()
                              : (escapeChoice < 0 ? defaultChoice : escapeChoice);
}

// One stateless instance is shared by every caller.
TOperatorDialogs& MessageBoxes() {
    static TMessageBoxes boxes;
    return boxes;
}

}  // namespace tallisk::ui
