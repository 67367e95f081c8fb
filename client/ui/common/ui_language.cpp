#include "common/ui_language.h"

#include "common/value_labels.h"
#include "foundation/log.h"
#include "foundation/log_categories.h"
#include "foundation/settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QMutex>
#include <QTabBar>
#include <QTranslator>

#include <memory>

namespace tallisk::ui {

namespace {

// The English translation, remembering which designed text each shown text
// came from (translate() runs on worker threads too).
class TRecordingTranslator : public QTranslator {
  public:
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        QString shown = QTranslator::translate(context, sourceText, disambiguation, n);
        if (!shown.isEmpty()) {
            QMutexLocker lock(&mutex_);
            designed_.insert(shown, QString::fromUtf8(sourceText));
        }
        return shown;
    }

    QString Designed(const QString& shown) const {
        QMutexLocker lock(&mutex_);
        return designed_.value(shown, shown);
    }

  private:
    mutable QMutex mutex_;
    mutable QHash<QString, QString> designed_;
};

// Windows, buttons, group boxes and tabs name themselves after their text; in
// English each gets the designed text as its name when its window is shown.
class TDesignedNames : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            NameControls(static_cast<QWidget*>(watched));
        }
        return false;
    }

  private:
    static void nameAfter(QWidget* widget, const QString& text) {
        // A control showing a value is named after what it shows now.
        if (FollowsShownValue(widget)) {
            return;
        }
        if (widget->accessibleName().isEmpty() && !text.isEmpty()) {
            const QString designed = DesignedText(text);
            if (designed != text) {
                widget->setAccessibleName(designed);
            }
        }
    }

    static void NameControls(QWidget* window) {
        nameAfter(window, window->windowTitle());
        for (auto* button : window->findChildren<QAbstractButton*>()) {
            QString text = button->text();
            nameAfter(button, text.remove(u'&'));
        }
        for (auto* box : window->findChildren<QGroupBox*>()) {
            nameAfter(box, box->title());
        }
        for (auto* tabs : window->findChildren<QTabBar*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->accessibleTabName(i).isEmpty()) {
                    const QString designed = DesignedText(tabs->tabText(i));
                    if (designed != tabs->tabText(i)) {
                        tabs->setAccessibleTabName(i, designed);
                    }
                }
            }
        }
    }
};

TRecordingTranslator* english = nullptr;
TDesignedNames* names = nullptr;
QTranslator* qtOwn = nullptr;  // Qt's translation of its own texts
QString qtOwnFor;              // the locale it was last asked for

}  // namespace

bool WantsEnglish(const QString& setting, const QStringList& uiLanguages) {
    const QString chosen = setting.trimmed();
    if (chosen.compare(QLatin1String(kLanguageEnglish), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (chosen.compare(QLatin1String(kLanguageChinese), Qt::CaseInsensitive) == 0) {
        return false;
    }
    for (const QString& language : uiLanguages) {
        if (language.startsWith(QLatin1String("en"), Qt::CaseInsensitive)) {
            return true;
        }
        if (language.startsWith(QLatin1String("zh"), Qt::CaseInsensitive)) {
            return false;
        }
    }
    return false;
}

QString LanguageSetting() {
    return ReadString(QStringLiteral("SYSTEM"), QStringLiteral("Language"), QString()).trimmed();
}

QLocale LanguageLocale(bool english) {
    return english ? QLocale(QLocale::English, QLocale::UnitedStates)
                   : QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

bool InstallQtTranslation(const QLocale& locale, const QString& folder) {
    qtOwnFor = locale.name();
    if (qtOwn != nullptr) {
        QCoreApplication::removeTranslator(qtOwn);
        delete qtOwn;
        qtOwn = nullptr;
    }
    if (locale.language() == QLocale::English) {
        return true;
    }
    const QString from =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), from)) {
        const QString message =
            QStringLiteral(
                "Qt's own translation qtbase_%1.qm is missing in %2 (Debian package "
                "qt6-translations-l10n); Qt's dialogs stay in English")
                .arg(locale.name(), from);
        qCWarning(lcUi).noquote() << message;
        WriteLog(QStringLiteral("InstallQtTranslation"), message, LogError);
        return false;
    }
    qtOwn = translator.release();
    QCoreApplication::installTranslator(qtOwn);
    qCInfo(lcUi) << "Qt's own texts from" << qtOwn->filePath();
    return true;
}

bool InstallLanguage(const QString& setting) {
    const QStringList desktop = QLocale::system().uiLanguages();
    const bool wanted = WantsEnglish(setting, desktop);
    // Windows built from now on, and screen readers asking the program's
    // language, get the language of its texts.
    const QLocale locale = LanguageLocale(wanted);
    if (QLocale() != locale) {
        QLocale::setDefault(locale);
    }
    // Once per language: a missing file is logged once.
    if (qtOwnFor != locale.name()) {
        InstallQtTranslation(locale);
    }
    if (wanted == EnglishInstalled()) {
        return wanted;
    }
    if (!wanted) {
        QCoreApplication::removeTranslator(english);
        qApp->removeEventFilter(names);
        delete english;
        delete names;
        english = nullptr;
        names = nullptr;
        qCInfo(lcUi) << "windows in the designed Chinese";
        return false;
    }
    auto translator = std::make_unique<TRecordingTranslator>();
    if (!translator->load(QStringLiteral(":/i18n/tallisk_en.qm"))) {
        qCWarning(lcUi) << "the English translation is missing; the windows stay in Chinese";
        return false;
    }
    english = translator.release();
    QCoreApplication::installTranslator(english);
    names = new TDesignedNames(qApp);
    qApp->installEventFilter(names);
    qCInfo(lcUi) << "windows in English; setting" << setting << "desktop" << desktop;
    return true;
}

bool EnglishInstalled() {
    return english != nullptr;
}

QString DesignedText(const QString& shown) {
    return english != nullptr ? english->Designed(shown) : shown;
}

}  // namespace tallisk::ui
