#pragma once

#include <QString>

#include <cstring>
#include <memory>

// The one error value that crosses an operation boundary; `message` is the sentence the
// user reads. `underlying`, when set, is the lower-level error this one wraps (a read that
// failed because the system call was refused).
struct Error {
    QString domain;
    int code = 0;
    QString message;
    std::shared_ptr<const Error> underlying = nullptr;

    static Error make(const QString& domain, int code, const QString& message) {
        return Error{domain, code, message, nullptr};
    }
    static Error wrapping(const QString& domain, int code, const QString& message, const Error& inner) {
        return Error{domain, code, message, std::make_shared<const Error>(inner)};
    }
};

// Error domains: "posix" carries an errno value; "file" the file-operation codes below.
namespace ErrorDomain {
inline const QString posix = QStringLiteral("posix");
inline const QString file = QStringLiteral("file");
}  // namespace ErrorDomain

// The "posix" error of an errno value, with the system's sentence as its message.
inline Error systemError(int code) {
    return Error::make(ErrorDomain::posix, code, QString::fromLocal8Bit(std::strerror(code)));
}

// Codes of the "file" domain.
namespace FileErrorCode {
constexpr int readUnknown = 256;
constexpr int readNoPermission = 257;
constexpr int readNoSuchFile = 260;
}  // namespace FileErrorCode
