// What "确定" asks before it writes a reviewed sheet, apart from the number
// checks: which open answers ("*", "?", empty) the operator is asked to
// confirm. No widgets; the review window puts the question.
#pragma once

#include <QString>
#include <QStringList>

namespace tallisk {

// The question numbers, in answer order, of the open answers in `answersNow`
// that confirming must ask about. A sheet held only for its doubtful marks
// ("116-") passed the designed rules with the open answers it was read with,
// and the operator has seen its doubtful items: those answers, left as read
// (`answersAsRead`), are not asked about again. On any other held sheet every
// open answer is.
QStringList OpenAnswersToAsk(const QString& heldState, const QString& answersAsRead,
                             const QString& answersNow);

}  // namespace tallisk
