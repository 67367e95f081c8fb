/*
 * Lets a web sign-in face replace whatever it showed with a red notice and a close button.
 * Pressing close emits finished(false), which is the only way out for a face that cannot sign in.
 */
#include "housekeeping/web_login_face.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallisk::ui {

void TWebLoginFace::showNotice(const QString& text) {
    // The face's earlier content (the browser) stays, hidden.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
    }
    // The old layout is deleted before a new QVBoxLayout is installed; its widgets remain as
    // hidden children.
    delete layout();
    auto* notice = new QLabel(text);
    notice->setObjectName(QStringLiteral("webLoginNotice"));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    notice->setStyleSheet(QStringLiteral("color:#c00000; font-size:12pt;"));
    auto* close = new QPushButton(tr("关闭"));
    // The face reports that it is done without a sign-in.
    connect(close, &QPushButton::clicked, this, [this] { emit finished(false); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(notice);
    layout->addStretch();
    layout->addLayout(buttons);
}

}  // namespace tallisk::ui
