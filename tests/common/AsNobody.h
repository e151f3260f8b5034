#pragma once

#include <sys/fsuid.h>
#include <sys/types.h>

// The user and group "nobody", who owns nothing a test makes.
constexpr uid_t nobodyUser = 65534;

// The calling thread alone examines files as an unprivileged user: Linux keeps the file-system
// ids per thread, and root's right to pass any permission goes with them until they come back.
// A user who is not root keeps its own ids, and a folder it may not search denies it anyway.
class ExaminingAsNobody {
public:
    ExaminingAsNobody() : group(::setfsgid(nobodyUser)), user(::setfsuid(nobodyUser)) {}
    ~ExaminingAsNobody() {
        ::setfsuid(user);
        ::setfsgid(group);
    }
    ExaminingAsNobody(const ExaminingAsNobody&) = delete;
    ExaminingAsNobody& operator=(const ExaminingAsNobody&) = delete;

private:
    int group;
    int user;
};
