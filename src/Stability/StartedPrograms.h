#pragma once
#include "Stability/RunLogWriter.h"

#include <QString>
#include <QStringList>
#include <poll.h>
#include <vector>

// Programs started from here (inside PrintedOutput): each in a session of its own, its output on a
// pipe of its own read by the run log's reader a line at a time, and a keeper of its own that takes
// the pipe over once this process has ended, so that the program runs on to its end.
namespace StartedPrograms {

// Starts `program` with `arguments`; its process id, or -1 when it could not be started.
qint64 start(const QString& program, const QStringList& arguments);

// The started programs' pipes, held by the run log's reader thread.
class Pipes {
public:
    // Takes the pipes of the programs started since. With the lock held.
    void adoptLocked(RunLogWriter::Capture& c);
    // Each pipe to be polled, after what `polled` holds.
    void addTo(std::vector<pollfd>& polled) const;
    // Reads the pipes `polled` (from `first` on, in the order addTo put them) found ready, every
    // pipe with `all` (a flush: what was written before it is in them); a pipe whose writers have all
    // gone is closed, its keeper ended. The bytes read.
    ssize_t read(RunLogWriter::Capture& c, const std::vector<pollfd>& polled, std::size_t first, bool all, std::vector<char>& buffer);
    // The keepers read on (their life pipe has been closed): this process lets go of the pipes.
    void handOver();

private:
    std::vector<RunLogWriter::Source> m_programs;
};

} // namespace StartedPrograms
