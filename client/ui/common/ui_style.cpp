#include "common/ui_style.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace tallisk::ui {

namespace {

QString& platformStyleName() {
    static QString name;
    return name;
}

}  // namespace

void ApplyUiStyle(bool defaultLook) {
    if (platformStyleName().isEmpty() && QApplication::style() != nullptr) {
        platformStyleName() = QApplication::style()->name();
    }
    if (!defaultLook) {
        QApplication::setStyle(QStyleFactory::create(platformStyleName()));
        QApplication::setPalette(QApplication::style()->standardPalette());
        return;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, QColor(0xEC, 0xEF, 0xF3));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xF3, 0xF6, 0xFA));
    palette.setColor(QPalette::Button, QColor(0xE2, 0xE7, 0xEE));
    palette.setColor(QPalette::Highlight, QColor(0x2F, 0x6D, 0xB5));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x1F, 0x5F, 0xA8));
    QApplication::setPalette(palette);
}

}  // namespace tallisk::ui
