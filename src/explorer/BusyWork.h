#pragma once

#include <QString>

#include <vector>

// The work that keeps a window busy: while any runs, the window will not close and the
// application will not quit, and each refusal names the work that runs.
enum class BusyWork { transfer, compression, linkCreation, permanentDeletion, moveToTrash, undo };

struct BusyRefusal {
    QString title;
    QString text;
};

// A window's refusal to close while `running` runs: "Transfer in progress" / "Wait for the
// current transfer to finish before closing this window.", "Compression in progress" / …
BusyRefusal closeRefusal(const std::vector<BusyWork>& running);

// The application's refusal to quit while `running` runs in its windows: "A file transfer is
// still running" / "Wait for it to finish before quitting.", "A compression is still running" / …
BusyRefusal quitRefusal(const std::vector<BusyWork>& running);
