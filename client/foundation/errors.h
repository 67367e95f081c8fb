// The few low-level client functions that raise do so with this error; its
// text is UTF-8.
#pragma once

#include <QString>

#include <stdexcept>

namespace tallisk {

class EInOutError : public std::runtime_error {
  public:
    explicit EInOutError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

}  // namespace tallisk
