#include "cli/Commands.h"

namespace orv::cli {

// Placeholder until the command is built.
int runJobCommand(const QStringList &, Io &io)
{
    io.err << "not available yet\n";
    return 2;
}

} // namespace orv::cli
