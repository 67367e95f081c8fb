// The language of the windows. The designed Chinese texts are the source
// language; the English translation (tallisk_en.qm, embedded) is loaded when
// SYSTEM/Language asks for it, or when it is empty and the desktop's
// languages put English before Chinese. Qt's own dialogs (message box
// buttons, the file dialog) speak the same language through Qt's
// translation of it, and the program's default locale is that language, so
// a screen reader reads the windows in it. Accessible names keep the
// designed texts whatever the language, so automation finds the same
// controls.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace tallisk::ui {

// The values of SYSTEM/Language.
inline constexpr const char* kLanguageChinese = "zh_CN";
inline constexpr const char* kLanguageEnglish = "en";

// Whether the windows speak English: `setting` "en" or "zh_CN" decides,
// anything else leaves it to the first of `uiLanguages` that is English or
// Chinese (none of them: the designed Chinese).
bool WantsEnglish(const QString& setting, const QStringList& uiLanguages);

// SYSTEM/Language as stored ("zh_CN", "en" or empty for the desktop's).
QString LanguageSetting();

// Installs or removes the English translation for `setting` against the
// desktop's languages (QLocale::system()), with Qt's own translation and the
// default locale of that language; call it before any window is built. True
// when English is in use afterwards.
bool InstallLanguage(const QString& setting);

// The locale of the windows' language: English or simplified Chinese.
QLocale LanguageLocale(bool english);

// Installs Qt's own translation (qtbase_<language>.qm) for `locale` from
// `folder` (Qt's translations folder when empty) in place of the one
// installed before; none is needed for English, Qt's source language. A
// missing file is logged and the dialogs stay in English. True when Qt's
// texts are in `locale`'s language afterwards.
bool InstallQtTranslation(const QLocale& locale, const QString& folder = QString());

// Whether the English translation is installed.
bool EnglishInstalled();

// The designed text behind a shown (translated) one; `shown` itself when it
// was not translated.
QString DesignedText(const QString& shown);

}  // namespace tallisk::ui
