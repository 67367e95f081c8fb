// The paper's local template: one file per paper id in the templates folder
// (LoginInfo.LocalJSONPath), read at start-up into the local template cache.
// The id comes from a printed code, so it is checked before it names a file.
#pragma once

#include <QString>

namespace tallisk {

class TLocalTemplateCache;

// Letters, digits, "_" and "-" only, and not empty.
bool IsValidPaperId(const QString& paperId);

// folder + paperId + ".json"; empty for an invalid id.
QString LocalTemplatePath(const QString& folder, const QString& paperId);
bool LocalTemplateExists(const QString& folder, const QString& paperId);

struct TLocalTemplateSave {
    bool ok = false;
    QString error;  // the operator's message when not ok
    QString path;   // the file written
};

// Writes the text (UTF-8, as the start-up reader reads it) through a
// temporary file and a rename, then puts the trimmed text into the cache.
// A failed write leaves both the file and the cache as they were.
TLocalTemplateSave SaveLocalTemplate(const QString& folder, const QString& paperId,
                                     const QString& text, TLocalTemplateCache& cache);
// As above into the process's cache.
TLocalTemplateSave SaveLocalTemplate(const QString& folder, const QString& paperId,
                                     const QString& text);

}  // namespace tallisk
