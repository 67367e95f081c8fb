/*
 * Runs the queued steps in order, each started from a zero-delay timer so the window repaints
 * between them. Start resets the position and bumps generation_. Each step gets a one-shot `next`
 * tied to that generation. A step that throws ends the run through fail, which logs, bumps the
 * generation again and emits finished(false).
 */
#include "main/startup_sequence.h"

#include "foundation/log.h"

#include <QTimer>

#include <exception>

namespace tallisk::ui {

void TStepSequence::Add(const QString& text, std::function<void()> step) {
    // Wraps a plain step so it calls `next` as soon as it returns; if the step throws, `next` is
    // never reached and runNext's catch reports the failure.
    steps_.push_back({text, [step = std::move(step)](const Next& next) {
                          step();
                          next();
                      }});
}

void TStepSequence::AddAsync(const QString& text, Step step) {
    steps_.push_back({text, std::move(step)});
}

void TStepSequence::Start() {
    next_ = 0;
    stop_ = false;
    running_ = true;
    ++generation_;
    QTimer::singleShot(0, this, &TStepSequence::runNext);
}

void TStepSequence::Stop() {
    stop_ = true;
}

void TStepSequence::runNext() {
    if (!running_) {
        return;
    }
    if (stop_ || next_ >= steps_.size()) {
        running_ = false;
        emit finished(!stop_);
        return;
    }
    const Entry& entry = steps_[next_++];
    emit stepStarted(entry.text);
    const int generation = generation_;
    bool called = false;
    const Next next = [this, generation, called]() mutable {
        if (called || generation != generation_) {
            return;
        }
        called = true;
        // Through the event loop: the panel paints the next text first.
        QTimer::singleShot(0, this, &TStepSequence::runNext);
    };
    try {
        entry.step(next);
    } catch (const std::exception& error) {
        fail(QString::fromUtf8(error.what()));
    }
}

void TStepSequence::fail(const QString& message) {
    WriteLog(QStringLiteral("TfrmMain.TimerStartTimer"), message, LogError);
    running_ = false;
    ++generation_;
    emit finished(false);
}

}  // namespace tallisk::ui
