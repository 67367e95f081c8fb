// What the tests of the headless job share: a generated scanned stack, an
// installation folder pointing at the suite's platform-sim, the process
// command's arguments and queries on the installation's store.
#pragma once

#include "foundation/common.h"
#include "platform_sim_suite.h"
#include "test_support.h"

#include "documents.h"
#include "generator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tallisk {

using testing::CliOutcome;

// Generated sheets in a scanner-named stack, with their truth by front page.
struct Stack {
    QString folder;
    QString paperCode;
    QMap<QString, sheetgen::SheetTruth> truths;  // by front page name without ".jpg"
};

inline Stack generate(const QString& folder, int count, std::uint64_t seed) {
    sheetgen::GenerateOptions options;
    options.layout = 1;
    options.count = count;
    options.seed = seed;
    options.outDir = folder.toStdString();
    options.scannerNames = true;
    options.marks.hardRate = 0;
    options.marks.absentRate = 0;
    // Sheets fed turned and back side first are turned and swapped by the
    // detection before anything is read.
    options.scan.upsideDownRate = 0.3;
    options.scan.backFirstRate = 0.3;
    options.scan.clean = true;
    sheetgen::generateStack(options);

    Stack stack;
    stack.folder = folder;
    for (const auto& entry : std::filesystem::directory_iterator(options.outDir)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".truth.json")) {
            std::ifstream in(entry.path());
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            const sheetgen::SheetTruth truth = sheetgen::parseTruth(text);
            stack.paperCode = QString::fromStdString(truth.paperCode);
            stack.truths.insert(QString::fromStdString(name.substr(0, name.size() - 11)), truth);
        }
    }
    return stack;
}

// The answer text the platform must receive for a sheet: item number, ".",
// the letters of the intended options ("*" for none), in template order.
inline QString expectedAnswer(const sheetgen::SheetTruth& truth) {
    QStringList items;
    for (const sheetgen::ItemTruth& item : truth.plan.items) {
        QString letters;
        for (std::size_t i = 0; i < item.intended.size(); ++i) {
            if (item.intended[i] == '1') {
                letters += QChar(u'A' + int(i));
            }
        }
        items.append(QString::number(item.number) + u'.' + (letters.isEmpty() ? "*" : letters));
    }
    return items.join(u',');
}

class Process : public testing::PlatformSimSuite<> {
  protected:
    void SetUp() override {
        PlatformSimSuite::SetUp();
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir().mkpath(home()));
        QFile config(home() + "/config.ini");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(sim_->clientConfig());
        config.write("[THREAD]\nUPCOUNT=2\n");
    }

    // Generates a stack and gives the demo paper its template.
    Stack makeStack(int count, std::uint64_t seed) {
        Stack stack = generate(dir_.path() + "/stack", count, seed);
        const QString templates = sim_->dataFolder() + "/templates";
        QDir().mkpath(templates);
        QFile::remove(templates + u'/' + stack.paperCode + ".json");
        EXPECT_TRUE(QFile::copy(stack.folder + "/template.json",
                                templates + u'/' + stack.paperCode + ".json"));
        return stack;
    }

    QStringList processArgs(const Stack& stack, const QString& folder) const {
        return {"process",
                "--user",
                "demo",
                "--exam-type",
                "2",
                "--exam",
                "E2601",
                "--paper",
                stack.paperCode,
                "--readings",
                dir_.path() + "/readings",
                folder};
    }
    static QProcessEnvironment environment() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TALLISK_PASSWORD", "demo123");
        return environment;
    }

    // Rows of a query on the installation's database, values joined by "|".
    QStringList rows(const QString& sql) const { return rowsIn(home(), sql); }
    // The same on the database of the installation folder `folder`.
    static QStringList rowsIn(const QString& folder, const QString& sql) {
        const QString name = QUuid::createUuid().toString();
        QStringList result;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(folder + "/DB/LocalDB.db");
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
            while (query.next()) {
                QStringList values;
                for (int i = 0; i < query.record().count(); ++i) {
                    values.append(query.value(i).toString());
                }
                result.append(values.join(u'|'));
            }
        }
        QSqlDatabase::removeDatabase(name);
        return result;
    }

    // What the platform received since it started, by student number.
    static QMap<QString, QJsonObject> receivedScores() {
        QMap<QString, QJsonObject> scores;
        for (const QJsonObject& info : sim_->receivedScores()) {
            scores.insert(info.value("studentNumber").toString(), info);
        }
        return scores;
    }

    QString home() const { return dir_.path() + "/home"; }

    QTemporaryDir dir_;
};

}  // namespace tallisk
