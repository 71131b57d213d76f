#include "WorkerService.h"

#include "CheckedFile.h"
#include "EncoderThreads.h"
#include "FileStamper.h"
#include "ImageCheck.h"
#include "Placement.h"
#include "PreviewSize.h"
#include "WorkerProtocol.h"

#include <IL/ilu.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace markwell {

namespace {

// What one worker may hold: the largest image the limits let through, a converted copy
// of it and the file being written, with room to spare. The address space counts, so
// a decoder that asks for more gets a failed allocation instead of the machine's memory.
constexpr rlim_t MemoryLimit = rlim_t(8) << 30;

void setUpProcess()
{
    // The worker ends with the program, however the program ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        std::_Exit(0);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves terabytes of address space for itself.
    const rlimit memory{MemoryLimit, MemoryLimit};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
}

// Moves written results into place on a thread of its own, one after another in the
// order they were written, so that waiting for the disk overlaps the next file's work.
class Committer
{
public:
    explicit Committer(std::function<void(const QByteArray &)> answer)
        : m_answer(std::move(answer))
        , m_thread([this] { run(); })
    {
    }
    ~Committer()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void commit(QByteArray id, std::unique_ptr<CheckedFile> file)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back({std::move(id), std::move(file)});
        }
        m_changed.notify_all();
    }

private:
    struct Job
    {
        QByteArray id;
        std::unique_ptr<CheckedFile> file;
    };

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            if (job.file->commit())
                m_answer("done " + job.id + " saved");
            else
                m_answer("done " + job.id + " notsaved " +
                         protocol::failure(FileFailure::system(job.file->errorString())));
        }
    }

    std::function<void(const QByteArray &)> m_answer;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once the rest is in place
};

class Service
{
public:
    explicit Service(int answers)
        : m_answers(answers)
        , m_committer([this](const QByteArray &line) { answer(line); })
    {
    }

    void handle(const QByteArray &line);

private:
    void answer(const QByteArray &line);
    void prepare(const QList<QByteArray> &fields);
    void stamp(const QList<QByteArray> &fields);
    void preview(const QList<QByteArray> &fields);
    // Checks the file and tells the program its claimed size, so that its watchdog can
    // allow for it.
    ImageCheck announce(const QByteArray &id, const QString &path);

    int m_answers;
    std::mutex m_answerMutex; // answers come from the committer too
    ImageLimits m_limits;
    std::unique_ptr<FileStamper> m_stamper;
    Committer m_committer; // last: its thread answers through the members above
};

void Service::answer(const QByteArray &line)
{
    const std::lock_guard<std::mutex> lock(m_answerMutex);
    const QByteArray bytes = line + '\n';
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_answers, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            std::_Exit(0); // the program is gone
        written += n;
    }
}

ImageCheck Service::announce(const QByteArray &id, const QString &path)
{
    ImageCheck check = checkImageFile(path, m_limits);
    if (!check.refusal && check.header.status == ImageHeader::Status::Known)
        answer("opened " + id + ' ' + QByteArray::number(check.header.width) + ' ' +
               QByteArray::number(check.header.height));
    return check;
}

void Service::prepare(const QList<QByteArray> &fields)
{
    std::optional<StampSettings> settings = protocol::settingsFrom(fields.value(1));
    m_limits.maxPixels = protocol::numberFrom(fields.value(3)).value_or(ImageLimits::DefaultMaxPixels);
    m_stamper.reset();
    if (!settings) {
        answer("failed " + protocol::failure(FileFailure{QStringLiteral("LogDamaged"), {}}));
        return;
    }
    settings->markImagePath = protocol::pathFrom(fields.value(2));
    if (settings->markType == MarkType::Picture) {
        if (const ImageCheck check = announce("0", settings->markImagePath); check.refusal) {
            answer("failed " + protocol::failure(check.refusal));
            return;
        }
    }
    std::optional<FileFailure> why;
    m_stamper = FileStamper::prepare(*settings, m_limits, &why);
    if (!m_stamper) {
        answer("failed " + protocol::failure(why.value_or(FileFailure{QStringLiteral("LogDamaged"), {}})));
        return;
    }
    answer("ready");
}

void Service::stamp(const QList<QByteArray> &fields)
{
    const QByteArray id = fields.value(1);
    const QString source = protocol::pathFrom(fields.value(2));
    const QString destination = protocol::pathFrom(fields.value(3));
    const QString temporary = protocol::pathFrom(fields.value(4));
    const std::optional<StampSettings> settings = protocol::settingsFrom(fields.value(5));
    const QSize markerSize(int(protocol::numberFrom(fields.value(6)).value_or(0)),
                           int(protocol::numberFrom(fields.value(7)).value_or(0)));
    const int counter = int(std::clamp<qint64>(protocol::numberFrom(fields.value(8)).value_or(1), 1, 1 << 30));
    const auto done = [this, &id](FileWorkResult::Outcome outcome, const std::optional<FileFailure> &why) {
        answer("done " + id + ' ' + protocol::outcome(outcome) + (why ? ' ' + protocol::failure(why) : QByteArray()));
    };
    if (!m_stamper || !settings) {
        done(FileWorkResult::Outcome::NotLoaded, FileFailure{QStringLiteral("LogDecoderCrashed"), {}});
        return;
    }
    const ImageCheck check = announce(id, source);
    if (check.refusal) {
        done(FileWorkResult::Outcome::NotLoaded, check.refusal);
        return;
    }
    std::optional<FileFailure> why;
    m_stamper->setCounter(counter);
    const std::optional<QSize> size = m_stamper->load(source, destination, &why, &check);
    if (!size) {
        done(FileWorkResult::Outcome::NotLoaded, why);
        return;
    }
    const QRect marker = markerRect(settings->markLeft, settings->markTop, markerSize);
    PositionFields lastGood = PositionFields::from(*settings);
    const QPoint position = placeStamp(*size, m_stamper->stampSizeFor(*settings), *settings, marker, lastGood);
    std::unique_ptr<CheckedFile> written;
    const FileStamper::Outcome outcome =
        m_stamper->stampAndSave(position, *settings, destination, &why, temporary, &written);
    for (const QString &token : m_stamper->missingTokens())
        answer("missing " + id + ' ' + protocol::text(token));
    switch (outcome) {
    case FileStamper::Outcome::Saved:
        if (!written) { // already in place
            done(FileWorkResult::Outcome::Saved, std::nullopt);
            break;
        }
        // The source is done with; the next file can begin while this one goes to disk.
        // Once flushed, the file is whole, and the program can move it into place if this
        // worker dies on the next file.
        if (written->flush())
            answer("written " + id);
        m_committer.commit(id, std::move(written));
        break;
    case FileStamper::Outcome::NotLoaded:
        done(FileWorkResult::Outcome::NotLoaded, why);
        break;
    case FileStamper::Outcome::NotSaved:
        done(FileWorkResult::Outcome::NotSaved, why);
        break;
    }
}

void Service::preview(const QList<QByteArray> &fields)
{
    const QString source = protocol::pathFrom(fields.value(1));
    const QString output = protocol::pathFrom(fields.value(2));
    std::optional<StampSettings> settings = protocol::settingsFrom(fields.value(3));
    const auto number = [&](int i) { return int(protocol::numberFrom(fields.value(i)).value_or(0)); };
    m_limits.maxPixels = protocol::numberFrom(fields.value(5)).value_or(ImageLimits::DefaultMaxPixels);
    const QRect marker = markerRect(number(6), number(7), QSize(number(8), number(9)));
    const QRect box = markerRect(number(10), number(11), QSize(number(12), number(13)));
    const QSize pane(number(14), number(15));
    const auto done = [this](bool rendered) { answer(rendered ? "done 0 saved" : "done 0 notloaded"); };
    if (!settings) {
        done(false);
        return;
    }
    settings->markImagePath = protocol::pathFrom(fields.value(4));
    if (settings->markType == MarkType::Picture && announce("0", settings->markImagePath).refusal) {
        done(false);
        return;
    }
    // The same stamping as a batch run, at the image's full size; only the result is
    // scaled for the pane.
    const std::unique_ptr<FileStamper> stamper = FileStamper::prepare(*settings, m_limits);
    const ImageCheck check = announce("0", source);
    if (!stamper || check.refusal) {
        done(false);
        return;
    }
    const std::optional<QSize> imageSize = stamper->load(source, output, nullptr, &check);
    if (!imageSize) {
        done(false);
        return;
    }
    const std::optional<QPoint> at =
        stampPosition(*imageSize, stamper->stampSizeFor(*settings), PositionFields::from(*settings), marker, box);
    const QSize scaled = previewSize(*imageSize, pane);
    if (!at || !stamper->stamp(*at, *settings) || scaled.isEmpty()) {
        done(false);
        return;
    }
    DevilImage &work = stamper->workImage();
    work.bind();
    iluScale(ILuint(scaled.width()), ILuint(scaled.height()), 1);
    done(saveImage(work, output));
}

void Service::handle(const QByteArray &line)
{
    const QList<QByteArray> fields = line.split(' ');
    const QByteArray &command = fields.value(0);
    try {
        if (command == "prepare")
            prepare(fields);
        else if (command == "stamp")
            stamp(fields);
        else if (command == "preview")
            preview(fields);
    } catch (const std::bad_alloc &) {
        // Past the memory limit in our own code: this file is lost, the worker is not.
        const QByteArray failure = protocol::failure(
            FileFailure{QStringLiteral("LogDecoderOutOfMemory"), {QString::number(qint64(MemoryLimit >> 20))}});
        if (command == "prepare")
            answer("failed " + failure);
        else
            answer("done " + (command == "stamp" ? fields.value(1) : QByteArray("0")) + " notloaded " + failure);
    }
}

} // namespace

int runWorkerService(int argc, char **argv)
{
    setUpProcess();
    // Answers go to a descriptor of their own; anything a library prints to standard
    // output goes to standard error instead of into the answers.
    const int answers = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

    bool fonts = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        fonts = fonts || argument == "--fonts";
        if (argument.startsWith("--threads="))
            setEncoderThreads(argument.mid(10).toInt());
    }
    std::unique_ptr<QCoreApplication> application;
    if (fonts) {
        // Fonts for text stamps, never a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }

    const auto libraryLock = lockImageLibrary();
    const ImageLibrarySession session;
    Service service(answers);
    QByteArray pending;
    char buffer[65536];
    for (;;) {
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            service.handle(line);
        }
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 0;
        pending.append(buffer, got);
    }
}

} // namespace markwell
