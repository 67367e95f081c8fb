// The scanner as the scan session sees it: a device that is ready or not,
// its options, a settings file per device, and a batch scan that runs on a
// worker thread of its own and announces every page file it has written.
//
// Two implementations: TSaneScanner (libsane) and TFolderScanner (the pages
// of a folder of scanner-named JPEGs, fed as if scanned). Every member is
// called on the thread that owns the object; PageScanned and BatchFinished
// are delivered on that thread too, so the window's thread never blocks on
// the device.
#pragma once

#include "scanner/paper_print_colour.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tallisk {

// One option of a device, as a settings dialog shows it.
struct TScannerOption {
    enum Kind { Bool, Int, Fixed, String, Button, Group };
    QString name;         // the device's own name, e.g. "resolution"
    QString title;        // caption
    QString description;  // tooltip
    QString group;        // title of the group the device puts it in
    Kind kind = String;
    QVariant value;
    QString unit;          // "dpi", "mm", ... or empty
    QStringList choices;   // a list of allowed texts
    QList<double> values;  // a list of allowed numbers
    bool hasRange = false;
    double minimum = 0;
    double maximum = 0;
    double step = 0;  // 0: any value within the range
    bool active = true;
    bool settable = true;
};

class TScannerControl : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~TScannerControl() override = default;

    // True when a device is open and can scan.
    virtual bool DriverLoaded() const = 0;
    // The open device's name as the operator knows it ("vendor model");
    // empty when none is open.
    virtual QString ScannerName() const = 0;
    // The file name (no folder) of the open device's settings: its vendor and
    // model with every character outside letters, digits, "-" and "_"
    // replaced by "_", and ".ini".
    virtual QString SettingsFileName() const = 0;

    virtual QList<TScannerOption> Options() const = 0;
    // False with `error` set when the device refuses the value.
    virtual bool SetOption(const QString& name, const QVariant& value, QString* error) = 0;
    virtual bool LoadSettings(const QString& file) = 0;
    virtual bool SaveSettings(const QString& file) const = 0;
    // The automatic correction: JPEG pages, both sides from the feeder
    // where the device offers it, 200 dpi; for a coloured print the device's
    // dropout of that colour, or a colour scan (see CorrectScannerSettings).
    virtual void CorrectSettings(TPrintColour print = TPrintColour::Unknown) = 0;

    // The device's dropout colour (see IsDropoutOption), built on Options()
    // and SetOption(). Some devices have one such option per side: the
    // first gives the choices and the value, a new value goes to each.
    bool HasDropout() const;
    QStringList DropoutChoices() const;
    QString Dropout() const;
    // False with `error` set when the device has no dropout option that can
    // be set now to `value`, or refuses it.
    bool SetDropout(const QString& value, QString* error);

    // Starts a batch on a worker thread. Each page is written as a JPEG file
    // in `directory` (TSaneScanner: `root` + page number + ".jpg", the page
    // number counting from 1; TFolderScanner: the source file's own name)
    // and then announced by PageScanned, in page order. The batch ends with
    // one BatchFinished. False with `error` set when it cannot start.
    virtual bool ScanBatch(const QString& directory, const QString& root, QString* error) = 0;
    virtual bool IsScanning() const = 0;
    // Ends a running batch as soon as it can: the pages announced stay, a
    // page still being read is dropped; BatchFinished(true, "") follows.
    virtual void Cancel() = 0;

  signals:
    void PageScanned(int pageNumber, const QString& fileName);
    // `problem` is empty when the feeder ran empty or the batch was
    // cancelled; otherwise it says what stopped the device (a jam, an open
    // cover, a lost device), in words for the operator.
    void BatchFinished(bool cancelled, const QString& problem);
};

}  // namespace tallisk
