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

// Error domains: "posix" carries an errno value; "file" the file-operation codes below; "putBack"
// why an undo could not put an item back where no errno tells it (its codes below).
namespace ErrorDomain {
inline const QString posix = QStringLiteral("posix");
inline const QString file = QStringLiteral("file");
inline const QString putBack = QStringLiteral("putBack");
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

// Codes of the "putBack" domain. The item is still where the undo found it, for another try; an
// undo that leaves many for one of these reasons says it once for all of them.
namespace PutBackErrorCode {
// Nothing is at the path of the folder the item left: the folder was removed, or renamed away.
constexpr int folderLeftGone = 1;
// The Trash that holds the item cannot be reached: its volume is not mounted, or the Trash folder
// is not at its place on it (renamed aside).
constexpr int trashUnreachable = 2;
}  // namespace PutBackErrorCode

// Whether `error` is the "putBack" error of that code.
inline bool isPutBackError(const Error& error, int code) { return error.domain == ErrorDomain::putBack && error.code == code; }
