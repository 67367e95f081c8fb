// A device held in memory for the tests that need options the SANE test
// backend does not have (a dropout colour, a grey-only mode list): values
// are checked against their choices as SANE would, and every write is
// recorded.
#pragma once

#include "scanner/scanner_control.h"

#include <QHash>

namespace tallisk::testing {

// A text option with a list of choices, in `group`.
TScannerOption ChoiceOption(const QString& name, const QString& title, const QStringList& choices,
                            const QString& value, const QString& group = QStringLiteral("Mode"));

class TFakeScanner final : public TScannerControl {
  public:
    explicit TFakeScanner(QList<TScannerOption> options) : options_(std::move(options)) {}

    // Options named here are active only while "mode" holds one of the values.
    QHash<QString, QStringList> activeInModes;
    // "name=value" per SetOption call, in order.
    QStringList calls;

    QVariant Value(const QString& name) const;

    bool DriverLoaded() const override { return true; }
    QString ScannerName() const override { return QStringLiteral("Fake"); }
    QString SettingsFileName() const override { return QStringLiteral("Fake.ini"); }
    QList<TScannerOption> Options() const override;
    bool SetOption(const QString& name, const QVariant& value, QString* error) override;
    bool LoadSettings(const QString&) override { return true; }
    bool SaveSettings(const QString&) const override { return true; }
    void CorrectSettings(TPrintColour print = TPrintColour::Unknown) override;
    bool ScanBatch(const QString&, const QString&, QString*) override { return false; }
    bool IsScanning() const override { return false; }
    void Cancel() override {}

  private:
    QList<TScannerOption> options_;
};

}  // namespace tallisk::testing
