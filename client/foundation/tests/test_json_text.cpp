/*
 * Exercises the tolerant JSON reader and the JSON writers from json_text.h. A parameterised suite
 * puts each sample document through three checks. The whole text must read the same as Qt's
 * QJsonDocument does. Every shorter prefix must be reported incomplete with an offset and must
 * yield a growing part of the whole. A damaged byte must keep at least what the prefix before it
 * yields. IsPartOf and LeafCount do the measuring, and Show prints values in failure messages.
 * Plain tests fix the exact fault messages, the escaping of written strings and the member order
 * of the object writer.
 */
#include "foundation/json_text.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tallisk {
namespace {

// QJsonDocument holds only an object or an array, so a scalar is wrapped in a one-element array
// before printing; the value 3 prints as [3].
std::string Show(const QJsonValue& value) {
    if (value.isObject()) {
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
    }
    if (value.isArray()) {
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
    }
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// Whether `part` is what a reader may keep of `whole`: object members that
// `whole` has, each equal or (containers) itself such a part; array elements
// equal to the first elements of `whole`, since an array keeps complete
// elements only. Arrays' last element may be cut only inside an object member.
bool IsPartOf(const QJsonValue& part, const QJsonValue& whole) {
    // Every key of part must exist in whole. Scalar members must be equal. Container members
    // recurse, so a member whose nested value was read only in part still counts.
    if (part.isObject() && whole.isObject()) {
        const QJsonObject p = part.toObject();
        const QJsonObject w = whole.toObject();
        for (auto it = p.begin(); it != p.end(); ++it) {
            if (!w.contains(it.key())) {
                return false;
            }
            const QJsonValue full = w.value(it.key());
            const bool container = full.isObject() || full.isArray();
            // A scalar member that differs fails the whole check, so a number or string that was
            // read wrong is caught here even when all its keys are right.
            if (container ? !IsPartOf(it.value(), full) : it.value() != full) {
                return false;
            }
        }
        return true;
    }
    if (part.isArray() && whole.isArray()) {
        const QJsonArray p = part.toArray();
        const QJsonArray w = whole.toArray();
        // Elements are compared with != rather than IsPartOf, so a half-read element inside an
        // array fails. For example, part [1,[2]] against whole [1,[2,3]] gives false, but part [1]
        // gives true.
        if (p.size() > w.size()) {
            return false;
        }
        for (qsizetype i = 0; i < p.size(); ++i) {
            if (p[i] != w[i]) {
                return false;
            }
        }
        return true;
    }
    // Nothing read at all.
    return part.isNull() || part.isUndefined();
}

// Scalars anywhere in the value: what was read grows with the text.
int LeafCount(const QJsonValue& value) {
    // Counts scalars, with null counting zero. For example, {"a":[1,null],"b":"x"} gives 2. The
    // cut tests need this count never to fall as more text is kept.
    int n = 0;
    if (value.isObject()) {
        for (const QJsonValue& member : value.toObject()) {
            n += LeafCount(member);
        }
        return n;
    }
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray()) {
            n += LeafCount(element);
        }
        return n;
    }
    return value.isNull() || value.isUndefined() ? 0 : 1;
}

// One test parameter: the name used in the test name and the raw bytes given to the reader.
struct Document {
    const char* name;
    QByteArray text;
};

// The samples cover escapes, nested containers, whitespace with tabs and CR LF, surrogate-pair
// escapes, an array root and raw UTF-8 bytes, so each parameterised check runs over all these
// shapes.
const Document kDocuments[] = {
    {"records", R"({"DetectTaskData":[{"GUID":"G1","Handle":7,"DefExamName":"\u671f\u4e2d",)"
                R"("AddUploadTask":true},{"GUID":"G2","Handle":0,"MixScan":false}],)"
                R"("UploadTaskData":[{"ImagePathB":"C:\\scan\\b.jpg","DetectJson":"a\nb\"c\u0001",)"
                R"("UplResult":-1,"DefPicwidth":"1654"}]})"},
    {"nested", R"({"a":{"b":{"c":[1,[2,3],{"d":null}]},"e":[]},"f":-1.5e3,"g":{}})"},
    {"spaced", "{ \"k\" : [ true , false , null ] ,\n\t\"s\" : \"\\ud83d\\ude00 \\/\" \r\n}"},
    {"array root", R"([{"x":1},"two",3,[4,{"y":[5]}],{}])"},
    {"utf-8 text", "{\"n\":\"\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e\",\"m\":[\"\xe6\x95\xb0\"]}"},
};

// gtest calls this overload to print a parameter, so failures show the document's name instead of
// its bytes.
void PrintTo(const Document& document, std::ostream* out) {
    *out << document.name;
}

class JsonCut : public ::testing::TestWithParam<Document> {};

TEST_P(JsonCut, WholeDocumentReadsLikeQt) {
    const TJsonReading reading = ReadJsonTolerantly(GetParam().text);
    QJsonParseError error;
    const QJsonDocument expected = QJsonDocument::fromJson(GetParam().text, &error);
    // This asserts first that Qt accepts the sample, so a broken sample fails here and not as a
    // reader fault.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(reading.complete) << reading.error.toStdString();
    EXPECT_TRUE(reading.error.isEmpty());
    // Qt returns a document, so it is wrapped as a QJsonValue to compare with reading.value for
    // both object and array roots.
    const QJsonValue whole =
        expected.isObject() ? QJsonValue(expected.object()) : QJsonValue(expected.array());
    EXPECT_EQ(reading.value, whole) << Show(reading.value);
}

// Every cut of the document is incomplete, says where, and keeps a part of the
// whole that grows with the text kept.
TEST_P(JsonCut, EveryCutKeepsWhatParsedBeforeIt) {
    const QByteArray& text = GetParam().text;
    // The whole is taken from the reader itself; WholeDocumentReadsLikeQt ties that reading to
    // Qt's.
    const QJsonValue whole = ReadJsonTolerantly(text).value;
    int leavesBefore = 0;
    // Runs from the empty prefix up to one byte short of the text. The full text is left out
    // because it reads as complete.
    for (qsizetype length = 0; length < text.size(); ++length) {
        SCOPED_TRACE("cut after " + std::to_string(length) +
                     " bytes: " + text.left(length).toStdString());
        const TJsonReading reading = ReadJsonTolerantly(text.left(length));
        EXPECT_FALSE(reading.complete);
        EXPECT_TRUE(reading.error.contains(QLatin1String(" at offset ")))
            << reading.error.toStdString();
        EXPECT_TRUE(IsPartOf(reading.value, whole)) << Show(reading.value);
        const int leaves = LeafCount(reading.value);
        // leavesBefore carries the count from the previous, one byte shorter, prefix, so the check
        // fails if the reader loses scalars as the cut moves right.
        EXPECT_GE(leaves, leavesBefore) << Show(reading.value);
        leavesBefore = leaves;
    }
}

// A byte overwritten anywhere with one that breaks the syntax: the reader
// keeps at least what it keeps of the text cut there, and never crashes.
TEST_P(JsonCut, DamagedByteLosesNothingBeforeIt) {
    const QByteArray& text = GetParam().text;
    for (qsizetype at = 0; at < text.size(); ++at) {
        // kept is the yield of everything before the damaged byte, which is the least the damaged
        // text may yield.
        const int kept = LeafCount(ReadJsonTolerantly(text.left(at)).value);
        // A replacement does not break the syntax at every position. A ',' inside a string, for
        // example, leaves valid JSON, which is why completeness itself is not asserted.
        for (const char damage : {'\0', '#', '}', ']', '"', '\\', ','}) {
            QByteArray damaged = text;
            damaged[at] = damage;
            const TJsonReading reading = ReadJsonTolerantly(damaged);
            // Whatever the damage, complete is true exactly when error is empty.
            EXPECT_EQ(reading.complete, reading.error.isEmpty());
            EXPECT_GE(LeafCount(reading.value), kept)
                << "byte " << at << " as " << int(damage) << ": " << Show(reading.value);
        }
    }
}

// gtest parameter names may hold only letters, digits and underscores, so spaces and hyphens
// become underscores; "utf-8 text" becomes utf_8_text.
INSTANTIATE_TEST_SUITE_P(Documents, JsonCut, ::testing::ValuesIn(kDocuments),
                         [](const auto& paramInfo) {
                             std::string name = paramInfo.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The elements of an array survive a cut exactly when their closing brace lies
// before it; a cut element is dropped, not kept half.
TEST(JsonCutRecords, CompleteElementsBeforeTheCutSurvive) {
    const QList<QByteArray> elements = {R"({"ID":"d1","N":1})", R"({"ID":"\u738b","N":2})",
                                        R"({"ID":"d3","S":[1,2]})"};
    const QByteArray head = R"({"Tasks":)";
    const QByteArray text = head + JsonArrayOf(elements) + "}";
    QList<qsizetype> ends;  // offset just past each element
    // This assumes JsonArrayOf writes '[' then the elements separated by single commas. The head
    // is 9 bytes, so the first element starts at 10 and ends at 10+17=27.
    qsizetype at = head.size() + 1;
    for (const QByteArray& element : elements) {
        at += element.size();
        ends.append(at);
        ++at;  // the comma
    }
    for (qsizetype length = 0; length < text.size(); ++length) {
        const TJsonReading reading = ReadJsonTolerantly(text.left(length));
        // The count is of elements whose end is at or before the cut. A cut at length 27 keeps the
        // first element, since its closing brace is byte 26.
        const qsizetype expected =
            std::count_if(ends.begin(), ends.end(), [&](qsizetype end) { return end <= length; });
        const QJsonValue tasks = reading.value.toObject().value(QLatin1String("Tasks"));
        EXPECT_EQ(tasks.toArray().size(), expected) << "cut after " << length << " bytes";
        // Tasks exists as an array only once the '[' at offset 9 is kept, that is when length > 9.
        // At length 9 the name and colon alone yield no value.
        EXPECT_EQ(tasks.isArray(), length > head.size()) << "cut after " << length << " bytes";
    }
}

// The offset is where reading stopped. In "[-]" it is 2, the ']' where a digit was due. In the
// trailing-text case it is 8, the x after the skipped space. Empty input ends at 0.
TEST(JsonRead, FaultsAreNamedWithTheirOffset) {
    const struct {
        QByteArray text;
        const char* fault;
    } cases[] = {
        {"", "unexpected end at offset 0"},
        {"{\"a\":1} x", "unexpected text after the document at offset 8"},
        {"{\"a\" 1}", "':' expected at offset 5"},
        {"{\"a\":1;", "',' or '}' expected at offset 6"},
        {"[1 2]", "',' or ']' expected at offset 3"},
        {"{a:1}", "member name expected at offset 1"},
        {"[\"\\x\"]", "bad escape at offset 4"},
        {"[\"\\u12g4\"]", "bad \\u escape at offset 4"},
        {"[\"a\nb\"]", "control character in a string at offset 4"},
        {"[tru]", "unexpected character at offset 1"},
        {"[-]", "bad number at offset 2"},
    };
    for (const auto& c : cases) {
        const TJsonReading reading = ReadJsonTolerantly(c.text);
        EXPECT_FALSE(reading.complete) << c.text.toStdString();
        EXPECT_EQ(reading.error.toStdString(), c.fault) << c.text.toStdString();
    }
}

// Whatever the writer makes, Qt's own parser and the tolerant reader read back
// as the same text.
TEST(JsonWrite, StringsRoundTripAndStayAscii) {
    const struct {
        QString value;
        QByteArray written;
    } cases[] = {
        {QString(), R"("")"},
        {"plain 1.A,2.BD", R"("plain 1.A,2.BD")"},
        {R"(say "hi" C:\x)", R"("say \"hi\" C:\\x")"},
        {QStringLiteral("\b\f\n\r\t") + QChar(1) + QChar(0x1f), R"("\b\f\n\r\t\u0001\u001f")"},
        {QStringLiteral("\x7f~"), "\"\x7f~\""},
        {QStringLiteral("期中"), R"("\u671f\u4e2d")"},
        {QStringLiteral("é😀"), R"("\u00e9\ud83d\ude00")"},
    };
    for (const auto& c : cases) {
        QByteArray out;
        AppendJsonString(out, c.value);
        EXPECT_EQ(out.toStdString(), c.written.toStdString());
        // Every written byte lies from 0x20 to 0x7f, so DEL passes as it is and nothing else
        // outside printable ASCII appears.
        for (const char ch : out) {
            EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << out.toStdString();
            EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << out.toStdString();
        }
        // Wrapped in an array because fromJson takes only an object or array document, and both
        // readers must return the original string.
        const QByteArray array = "[" + out + "]";
        EXPECT_EQ(QJsonDocument::fromJson(array).array().at(0).toString(), c.value);
        EXPECT_EQ(ReadJsonTolerantly(array).value.toArray().at(0).toString(), c.value);
    }
}

// Members come out in call order, not sorted by key. AddUnsigned writes the largest 64-bit value
// exactly, and AddRaw inserts already-written JSON, here an array of two objects, unchanged.
TEST(JsonWrite, ObjectKeepsTheOrderOfTheCalls) {
    TJsonObjectWriter inner;
    inner.AddInteger("n", -7);
    TJsonObjectWriter w;
    w.AddText("z", QStringLiteral("数"));
    w.AddBool("a", false);
    w.AddUnsigned("h", 18446744073709551615ull);
    w.AddRaw("list", JsonArrayOf({inner.Finish(), "{}"}));
    w.AddBool("b", true);
    EXPECT_EQ(w.Finish().toStdString(),
              R"({"z":"\u6570","a":false,"h":18446744073709551615,"list":[{"n":-7},{}],)"
              R"("b":true})");
    // A writer with no members and an empty list still give valid JSON: {} and [].
    EXPECT_EQ(TJsonObjectWriter().Finish(), QByteArray("{}"));
    EXPECT_EQ(JsonArrayOf({}), QByteArray("[]"));
}

}  // namespace
}  // namespace tallisk
