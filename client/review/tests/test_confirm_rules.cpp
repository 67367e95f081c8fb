#include "review/confirm_rules.h"

#include <gtest/gtest.h>

namespace tallisk {
namespace {

TEST(ConfirmRules, OpenAnswersAreAskedAboutUnlessADoubtHoldLeftThemAsRead) {
    const QString doubtHold = QStringLiteral("116-存在可疑填涂，需人工确定(2,Z3)");
    const QString tooManyOpen = QStringLiteral("112-答案*号数量过多，需人工确定");
    const struct {
        const char* name;
        QString state;
        const char* read;
        const char* now;
        QStringList asked;
    } cases[] = {
        {"nothing open", doubtHold, "1.A,2.B", "1.A,2.B", {}},
        {"doubt hold, blanks as read", doubtHold, "1.A,2.*,3.?", "1.A,2.*,3.?", {}},
        {"doubt hold, the operator blanked an answer",
         doubtHold,
         "1.A,2.*,3.C",
         "1.*,2.*,3.C",
         {"1"}},
        {"doubt hold, the operator marked the read blank as unsure",
         doubtHold,
         "1.A,2.*",
         "1.A,2.?",
         {"2"}},
        {"doubt hold, a row the reading did not have", doubtHold, "1.A", "1.A,2.*", {"2"}},
        {"doubt hold, an answer filled in", doubtHold, "1.*,2.*", "1.B,2.*", {}},
        {"doubt hold, case and an empty cell count as read", doubtHold, "1.a,2.", "1.A,2.*", {}},
        {"any other hold asks about every open answer",
         tooManyOpen,
         "1.*,2.B,3.*",
         "1.*,2.B,3.*",
         {"1", "3"}},
        {"an unsettled reading asks too",
         QStringLiteral("107-准考证有异常"),
         "1.A?",
         "1.A?",
         {"1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenAnswersToAsk(c.state, QString::fromUtf8(c.read), QString::fromUtf8(c.now)),
                  c.asked);
    }
}

}  // namespace
}  // namespace tallisk
