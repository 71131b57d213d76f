// The program's side of the worker exchange, against stand-in workers that hang, crash
// or misbehave the way a decoder might on a hostile file.

#include "ImageWorker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace markwell;
using namespace std::chrono_literals;

namespace {

// A stand-in worker: answers a prepare as told, then does `onStamp` for every stamp
// request, with $tmp holding the temporary file the program named for it. Every
// request it reads is appended to requests.log.
QString standInScript(const QString &folder, const QString &onPrepare, const QString &onStamp)
{
    return QStringLiteral("#!/bin/bash\n"
                          "cd '%1'\n"
                          "while read -r command id source destination temporary rest; do\n"
                          "  echo \"$command\" >> requests.log\n"
                          "  case $command in\n"
                          "    prepare) %2 ;;\n"
                          "    stamp) printf -v tmp '%b' \"${temporary//%/\\\\x}\"; %3 ;;\n"
                          "  esac\n"
                          "done\n")
        .arg(folder, onPrepare, onStamp);
}

} // namespace

class TestImageWorker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void lostWorkers_data();
    void lostWorkers();
    void freshWorkerGetsTheStampFirst();
    void fileWrittenWholeOutlivesItsWorker();
    void waitingKeepsThePumpGoing();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString writeStandIn(const QString &onPrepare, const QString &onStamp);
    StampSettings settings() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestImageWorker::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestImageWorker::writeStandIn(const QString &onPrepare, const QString &onStamp)
{
    QFile script(path("worker.sh"));
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write(standInScript(m_dir->path(), onPrepare, onStamp).toUtf8());
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return script.fileName();
}

StampSettings TestImageWorker::settings() const
{
    StampSettings s;
    s.markImagePath = path("stamp.png");
    return s;
}

void TestImageWorker::lostWorkers_data()
{
    QTest::addColumn<QString>("onPrepare");
    QTest::addColumn<QString>("onStamp");
    QTest::addColumn<QString>("prepareFailure");
    QTest::addColumn<QString>("stampFailure");

    const QString ready = QStringLiteral("echo ready");
    QTest::addRow("never answers when preparing the stamp") << "exec sleep 60" << "" << "LogDecoderTimedOut" << "";
    QTest::addRow("crashes when preparing the stamp") << "kill -SEGV $$" << "" << "LogDecoderCrashed" << "";
    QTest::addRow("hangs while writing a file")
        << ready << "echo opened $id 10 10; echo half > \"$tmp\"; exec sleep 60" << "" << "LogDecoderTimedOut";
    QTest::addRow("crashes while writing a file")
        << ready << "echo half > \"$tmp\"; kill -SEGV $$" << "" << "LogDecoderCrashed";
    QTest::addRow("runs out of memory while writing a file")
        << ready << "echo half > \"$tmp\"; kill -KILL $$" << "" << "LogDecoderCrashed";
    QTest::addRow("exits while writing a file") << ready << "echo half > \"$tmp\"; exit 3" << "" << "LogDecoderCrashed";
}

void TestImageWorker::lostWorkers()
{
    QFETCH(QString, onPrepare);
    QFETCH(QString, onStamp);
    QFETCH(QString, prepareFailure);
    QFETCH(QString, stampFailure);

    ImageWorker worker(writeStandIn(onPrepare, onStamp));
    worker.setBaseTimeLimit(300ms);
    QElapsedTimer clock;
    clock.start();
    const std::optional<FileFailure> prepared = worker.prepare(settings(), {});
    if (!prepareFailure.isEmpty()) {
        QVERIFY(prepared);
        QCOMPARE(prepared->key, prepareFailure);
        QVERIFY(clock.elapsed() < 10000);
        return;
    }
    QVERIFY(!prepared);

    const FileWorkResult result = worker.stampFile(path("a.png"), path("stamped_a.png"), settings(), QSize(), {});
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(result.outcome, FileWorkResult::Outcome::NotLoaded);
    QVERIFY(result.failure);
    QCOMPARE(result.failure->key, stampFailure);
    if (stampFailure == u"LogDecoderTimedOut")
        QCOMPARE(result.failure->arguments, QStringList{"1"}); // 300 ms and a tiny image, in whole seconds
    // What the lost worker was writing is gone; nothing else was touched.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"requests.log", "worker.sh"}));
}

void TestImageWorker::freshWorkerGetsTheStampFirst()
{
    // The first process dies on its first file; the one that replaces it must be given
    // the run's stamp before the next file.
    const QString onStamp = QStringLiteral("if [ -e crashed ]; then echo done $id saved; "
                                           "else touch crashed; kill -SEGV $$; fi");
    ImageWorker worker(writeStandIn(QStringLiteral("echo ready"), onStamp));
    QVERIFY(!worker.prepare(settings(), {}));
    QCOMPARE(worker.stampFile(path("a.png"), path("out/a.png"), settings(), QSize(), {}).outcome,
             FileWorkResult::Outcome::NotLoaded);
    QCOMPARE(worker.stampFile(path("b.png"), path("out/b.png"), settings(), QSize(), {}).outcome,
             FileWorkResult::Outcome::Saved);
    QFile log(path("requests.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), QByteArray("prepare\nstamp\nprepare\nstamp\n"));
}

void TestImageWorker::fileWrittenWholeOutlivesItsWorker()
{
    // The first file is written whole and waits to be moved into place when the worker
    // dies on the second: only the second is lost.
    const QString onStamp = QStringLiteral("if [ -e first ]; then kill -SEGV $$; fi; touch first; "
                                           "echo whole > \"$tmp\"; echo written $id");
    ImageWorker worker(writeStandIn(QStringLiteral("echo ready"), onStamp));
    QVERIFY(!worker.prepare(settings(), {}));
    worker.beginFile(path("a.png"), path("stamped_a.png"), settings(), QSize(), 1, {});
    worker.beginFile(path("b.png"), path("stamped_b.png"), settings(), QSize(), 2, {});
    const std::optional<FileWorkResult> first = worker.takeResult(true, {});
    const std::optional<FileWorkResult> second = worker.takeResult(true, {});
    QVERIFY(first && second);
    QCOMPARE(first->outcome, FileWorkResult::Outcome::Saved);
    QVERIFY(!first->failure);
    QCOMPARE(second->outcome, FileWorkResult::Outcome::NotLoaded);
    QCOMPARE(second->failure->key, QStringLiteral("LogDecoderCrashed"));
    QFile result(path("stamped_a.png"));
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(result.readAll(), QByteArray("whole\n"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"first", "requests.log", "stamped_a.png", "worker.sh"}));
}

void TestImageWorker::waitingKeepsThePumpGoing()
{
    // While a file is worked on the caller's pump runs (the window keeps painting), and
    // a pump that gives up ends the wait at once.
    ImageWorker worker(writeStandIn(QStringLiteral("echo ready"), QStringLiteral("exec sleep 60")));
    QVERIFY(!worker.prepare(settings(), {}));
    int pumped = 0;
    QElapsedTimer clock;
    clock.start();
    const FileWorkResult result = worker.stampFile(path("a.png"), path("stamped_a.png"), settings(), QSize(), [&] {
        return ++pumped < 5;
    });
    QCOMPARE(pumped, 5);
    QCOMPARE(result.outcome, FileWorkResult::Outcome::NotLoaded);
    QVERIFY(clock.elapsed() < 10000);
}

QTEST_GUILESS_MAIN(TestImageWorker)
#include "tst_ImageWorker.moc"
