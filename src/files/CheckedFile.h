#pragma once

#include <QString>

#include <cstdio>
#include <memory>

namespace markwell {

struct CheckedFileStream; // the descriptor behind CheckedFile::stream()

// A result file that replaces its destination only once every byte of it is known to be
// on disk. It is written to a temporary file beside the destination; commit() flushes
// it, checks that no write failed (libraries such as DevIL ignore the return value of
// their writes, and the stream's error flag keeps the first failure), syncs it, gives it
// the destination's permissions and renames it over the destination. Whatever fails,
// the destination is left as it was and the temporary file is removed.
class CheckedFile
{
public:
    // `temporary`: where to write before the move (a caller that may have to clean up
    // after a killed writer chooses it); empty to choose a fresh hidden name beside the
    // destination.
    explicit CheckedFile(QString destination, QString temporary = {});
    ~CheckedFile(); // removes the temporary file unless committed
    CheckedFile(const CheckedFile &) = delete;
    CheckedFile &operator=(const CheckedFile &) = delete;

    // Creates the temporary file; it must not exist yet. Refuses a destination that is a
    // folder or read-only, and a destination the system cannot name or reach.
    bool open();
    // Takes over the temporary file named in the constructor, written whole and flushed
    // by a process that ended before its commit(), so that commit() can finish the work.
    // False, with the reason, when there is no such regular file.
    bool adopt();
    // The open temporary file, for reading and writing; null before open().
    std::FILE *stream() const { return m_stream; }
    // Cuts the temporary file to `size` bytes, after what the stream holds has gone to
    // it; for writers that rewrite a file shorter than it was.
    bool truncate(qint64 size);
    // Hands what the stream holds to the temporary file; false when that or any earlier
    // write failed. After it the temporary file is whole, and adopt() may take it over
    // if this process ends before commit().
    bool flush();
    // Moves the written file over the destination; false, with the reason, when any
    // write, the sync or the move failed.
    bool commit();

    // The system's reason for the last failure, such as "No space left on device".
    // Before commit() it also tells why a write to the stream failed.
    QString errorString() const;
    const QString &temporaryPath() const { return m_temporary; }

private:
    bool fail(int error);
    bool attachStream(std::unique_ptr<CheckedFileStream> state);
    void discard();

    QString m_destination;
    QString m_temporary;
    bool m_chooseTemporary;
    std::unique_ptr<CheckedFileStream> m_state;
    std::FILE *m_stream = nullptr;
    bool m_committed = false;
    int m_error = 0;
};

// A hidden name beside `destination` that no file has yet, with the destination's
// extension; empty when none could be found.
QString temporaryPathBeside(const QString &destination);

} // namespace markwell
