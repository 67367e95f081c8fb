// A sequence of named steps run one after another on the window's thread,
// each announced first (the waiting panel shows its text). A step either
// finishes at once or, when its work runs elsewhere, calls `next` later; the
// event loop runs between steps, so the window repaints and stays usable.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace tallisk::ui {

class TStepSequence : public QObject {
    Q_OBJECT
  public:
    using Next = std::function<void()>;
    using Step = std::function<void(const Next& next)>;

    using QObject::QObject;

    // A step that is done when it returns.
    void Add(const QString& text, std::function<void()> step);
    // A step that calls `next` when done (it may do so later).
    void AddAsync(const QString& text, Step step);

    void Start();
    // Ends after the step in work; `finished` follows.
    void Stop();
    bool Running() const { return running_; }

  signals:
    void stepStarted(const QString& text);
    // `completed`: every step ran (false after an error or Stop).
    void finished(bool completed);

  private:
    void runNext();
    void fail(const QString& message);

    struct Entry {
        QString text;
        Step step;
    };
    std::vector<Entry> steps_;
    std::size_t next_ = 0;
    bool running_ = false;
    bool stop_ = false;
    int generation_ = 0;  // a late `next` from an ended run does nothing
};

}  // namespace tallisk::ui
