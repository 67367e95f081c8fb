// The operation table against the service description, and platform-sim's
// one sign-in check driven by it.
#include "service/operation_table.h"

#include "service/record_values.h"
#include "service/soap_codec.h"
#include "soap_platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace tallisk {
namespace {

// Operation name -> parameter order of the description's port type.
QHash<QString, QStringList> DescribedOperations() {
    QFile file(QStringLiteral(SOAP_FIXTURE_DIR "/ZelkService.wsdl"));
    // ASSERT_* cannot be used in a function that returns a value, so a failed open is only
    // recorded here, and the caller's exact size check is what stops the test.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QHash<QString, QStringList> operations;
    bool inPortType = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // The end tag of portType also matches this name and resets the flag, so operation
        // elements outside the port type, such as those of a binding section, are skipped.
        if (xml.name() == QLatin1String("portType")) {
            inPortType = xml.isStartElement();
        } else if (inPortType && xml.isStartElement() && xml.name() == QLatin1String("operation")) {
            // parameterOrder is a space-separated list. A missing attribute gives an empty list,
            // and a repeated operation name keeps only its last entry.
            operations.insert(xml.attributes().value("name").toString(),
                              xml.attributes()
                                  .value("parameterOrder")
                                  .toString()
                                  .split(u' ', Qt::SkipEmptyParts));
        }
    }
    return operations;
}

TEST(OperationTable, MatchesTheServiceDescription) {
    const QHash<QString, QStringList> described = DescribedOperations();
    // Equal sizes, together with every table name being found below, catch both extra and missing
    // operations as long as the table repeats no name.
    ASSERT_EQ(described.size(), 27);
    ASSERT_EQ(ServiceOperations().size(), described.size());
    for (const TServiceOperation& operation : ServiceOperations()) {
        SCOPED_TRACE(operation.name.toStdString());
        ASSERT_TRUE(described.contains(operation.name));
        QStringList parameters = described.value(operation.name);
        // value(0) yields an empty string for an operation with no parameters, so such an
        // operation counts as tokenless.
        const bool tokenFirst = parameters.value(0) == QLatin1String("tokenId");
        EXPECT_EQ(operation.needsToken, tokenFirst);
        if (tokenFirst) {
            parameters.removeFirst();
        }
        if (!operation.record.isEmpty()) {
            // One record part; the caller names the record's fields.
            EXPECT_EQ(parameters.size(), 1);
            EXPECT_FALSE(operation.arguments.isEmpty());
        } else {
            // The wrapper may fill trailing parts itself (userLogin's version).
            EXPECT_EQ(parameters.mid(0, operation.arguments.size()), operation.arguments);
        }
    }
    // An unknown name has no entry, yet it is still reported as needing a token, so callers treat
    // anything unlisted as signed-in only.
    EXPECT_EQ(FindServiceOperation(QStringLiteral("noSuchCall")), nullptr);
    EXPECT_TRUE(OperationNeedsToken(QStringLiteral("noSuchCall")));
}

// data_ is declared before platform_, so the temporary folder exists and has a path when platform_
// is built from it.
class SimSignInCheck : public testing::InstallFolderTest {
  protected:
    void SetUp() override {
        InstallFolderTest::SetUp();
        ASSERT_TRUE(data_.isValid());
        QString error;
        ASSERT_TRUE(platform_.Load(&error)) << error.toStdString();
    }

    // The answer's result text, or the fault text.
    QString resultOf(const QString& operation, const QList<soap::Part>& parts) {
        // The request goes straight into the simulated platform as encoded bytes, with no
        // transport, and the reply body is decoded just as the client would decode it.
        const TSoapPlatform::TReply reply = platform_.Handle(
            soap::encodeRequest(soap::Namespaces::defaultService(), operation, parts));
        const soap::Message message = soap::decodeEnvelope(reply.body);
        if (message.isFault) {
            return QStringLiteral("fault:") + message.fault.string;
        }
        const soap::Value& answer = message.parts.first().second;
        // A plain-text answer, like getCurrentTime's, has no result field, so it is reported as
        // just "text".
        return answer.kind == soap::Value::Text ? QStringLiteral("text")
                                                : answer.textOf(QStringLiteral("result"));
    }

    QTemporaryDir data_;
    TSoapPlatform platform_{data_.path(),
                            {soap::Namespaces::defaultService(), soap::Namespaces::defaultArray()}};
};

TEST_F(SimSignInCheck, EveryOperationNeedingATokenRefusesAnUnknownOne) {
    const soap::Part badToken{QStringLiteral("tokenId"), soap::Value::makeText("NOT-A-TOKEN")};
    for (const TServiceOperation& operation : ServiceOperations()) {
        if (!operation.needsToken) {
            continue;
        }
        QList<soap::Part> parts{badToken};
        // Record operations also get a record carrying a qrcodeStr, because a nil record faults
        // before the token is looked at (see the next test). Without this record, these operations
        // would fault instead of answering 99.
        if (!operation.record.isEmpty()) {
            soap::Value record = soap::Value::makeBean(operation.record);
            record.add(QStringLiteral("qrcodeStr"), soap::Value::makeText("P2001K02"));
            // uploadScore names its record part paperScoreInfo, and every other record operation
            // here uses paperModelInfo.
            parts.append({operation.name == QLatin1String("uploadScore")
                              ? QStringLiteral("paperScoreInfo")
                              : QStringLiteral("paperModelInfo"),
                          record});
        }
        EXPECT_EQ(resultOf(operation.name, parts), QStringLiteral("99"))
            << operation.name.toStdString();
    }
}

TEST_F(SimSignInCheck, RecordIsReadBeforeTheTokenAndOpenOperationsNeedNone) {
    // A nil record is the service's fault whatever the token.
    const QString nilScore =
        resultOf(QStringLiteral("uploadScore"),
                 {{QStringLiteral("tokenId"), soap::Value::makeText("NOT-A-TOKEN")},
                  {QStringLiteral("paperScoreInfo"), soap::Value::makeNil()}});
    EXPECT_EQ(nilScore, QStringLiteral("fault:java.lang.NullPointerException"));

    // These three operations are the ones open without a token, and each succeeds with no tokenId
    // part.
    EXPECT_EQ(resultOf(QStringLiteral("getCurrentTime"), {}), QStringLiteral("text"));
    EXPECT_EQ(resultOf(QStringLiteral("checkVersion"), {}), QStringLiteral("00"));
    const QString login =
        resultOf(QStringLiteral("userLogin"),
                 {{QStringLiteral("loginName"), soap::Value::makeText("demo")},
                  {QStringLiteral("loginPassword"), soap::Value::makeText("demo123")},
                  {QStringLiteral("type"), soap::Value::makeText("0")},
                  {QStringLiteral("version"), soap::Value::makeText("1")}});
    EXPECT_EQ(login, QStringLiteral("00"));
    // An unknown operation is a SOAP fault that names it, not a result code.
    EXPECT_EQ(resultOf(QStringLiteral("noSuchCall"), {}),
              QStringLiteral("fault:No such operation 'noSuchCall'"));
}

}  // namespace
}  // namespace tallisk
