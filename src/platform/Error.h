#pragma once

#include <QString>

// The one error value that crosses an operation boundary; `message` is the sentence the
// user reads.
struct Error {
    QString domain;
    int code = 0;
    QString message;

    static Error make(const QString& domain, int code, const QString& message) {
        return Error{domain, code, message};
    }
};
