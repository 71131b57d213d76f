/*
 * Runs the batch stamper: answers --help and --version, then builds the settings from the
 * defaults, a configuration file (the one named, else the startup one when it exists) and the
 * command line's changes, in that order. The Qt application is made only once the settings are
 * known, with fonts only when they need them. The language is loaded next, so the relative
 * position marker can be measured and --at placed. The run then shows or saves the configuration,
 * describes a dry run, or gathers the images and stamps them in one worker or in parallel, and the
 * exit status tells how it went.
 */
#include "BatchRun.h"
#include "CommandLineHost.h"
#include "CommandLineOptions.h"
#include "ConfigFile.h"
#include "ConfigLocation.h"
#include "DryRun.h"
#include "FileNames.h"
#include "HelpText.h"
#include "ImageInputs.h"
#include "ImageWorker.h"
#include "LogMessages.h"
#include "MarkerSize.h"
#include "ParallelBatch.h"
#include "RunChecks.h"
#include "SettingChanges.h"
#include "TLanguage.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace markwell;

namespace {

// The process's exit code: 0 when every file was stamped; 1 when some failed, were not images or
// the run was cancelled; 2 when the run did not start or did not reach its end (a bad option, an
// unreadable configuration, an input or folder problem).
enum ExitStatus { AllDone = 0, SomeFailed = 1, NotStarted = 2 };

// Messages go to stderr behind the program's name, converted to the locale's 8-bit encoding.
void printError(const QString &text)
{
    const QByteArray bytes = (QStringLiteral("markwell-batch: ") + text + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
}

// Turns a failed configuration read into a message naming the path; a bad magic and a corrupt file
// share one message, and Loaded gives an empty string because nothing is to be told.
QString describe(const ConfigFileResult &result, const QString &path)
{
    switch (result.status) {
    case ConfigFileStatus::Missing:
        return QStringLiteral("%1: no such configuration file").arg(path);
    case ConfigFileStatus::Unreadable:
        return QStringLiteral("%1: cannot read the configuration file: %2").arg(path, result.errorText);
    case ConfigFileStatus::BadMagic:
    case ConfigFileStatus::Corrupt:
        return QStringLiteral("%1: not a valid configuration file").arg(path);
    case ConfigFileStatus::Loaded:
        break;
    }
    return {};
}

// The folder of this program, which holds its languages.
QString programFolder()
{
    // Resolves /proc/self/exe to the folder of the real executable; the trailing slash lets
    // callers append names such as "languages/" directly.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + u'/';
}

// Fonts are needed to draw a text stamp and to measure the relative position marker;
// without them the program starts leaner and faster, with no GUI application at all.
bool needsFonts(const StampSettings &settings)
{
    return settings.markType == MarkType::Text || settings.positionType == PositionType::Relative;
}

// Qt's own notices about the session (a missing runtime folder on a server, say) are
// not the user's business in a batch; real problems reach the user as messages.
void quietQtNotices(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Fatal and critical notices still reach stderr; debug, info and warning notices are dropped.
    if (type == QtFatalMsg || type == QtCriticalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Writes the text as it is, with no newline added, for multi-line texts such as the help and the
// settings description.
void printText(const QString &text, std::FILE *stream)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

void printLine(const QString &line)
{
    printText(line + u'\n', stdout);
}

// The quiet handler is installed before the application exists, so notices printed while Qt starts
// are filtered too. Without fonts a QCoreApplication is enough; with them a QGuiApplication on the
// offscreen platform, unless QT_QPA_PLATFORM is already set in the environment.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv, bool fonts)
{
    qInstallMessageHandler(quietQtNotices);
    if (!fonts)
        return std::make_unique<QCoreApplication>(argc, argv);
    // Never a display: the batch runs on servers too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    // Arguments are file names more often than not: kept byte for byte.
    for (int i = 0; i < argc; ++i)
        arguments << decodeFileName(QByteArray(argv[i]));
    const CommandLineOptions options = parseCommandLine(arguments);
    // Help and version win over any error in the rest of the arguments, because they are checked
    // first.
    if (options.help) {
        printText(commandLineHelp(), stdout);
        return AllDone;
    }
    if (options.version) {
        std::fputs("markwell-batch " MARKWELL_VERSION "\n", stdout);
        return AllDone;
    }
    if (!options.error.isEmpty()) {
        printError(options.error + QStringLiteral(" (see --help)"));
        return NotStarted;
    }
    QCoreApplication::setApplicationName(QStringLiteral("markwell"));

    const QString appDir = programFolder();
    StampSettings settings = StampSettings::defaults();
    QString configPath = options.configPath;
    // With no --config, the startup configuration is read only when it exists, and otherwise the
    // defaults stand with no error; a file named with --config that is missing stops the run.
    if (configPath.isEmpty()) {
        const QString startup = configurationFolder(appDir) + StartupConfigName;
        if (QFileInfo::exists(startup))
            configPath = startup;
    }
    if (!configPath.isEmpty()) {
        const ConfigFileResult config = readConfigFile(configPath);
        if (!config.ok()) {
            printError(describe(config, configPath));
            return NotStarted;
        }
        settings = config.settings;
    }
    const QString languageFolder = appDir + QStringLiteral("languages/");
    // The command line's changes are made on top of the file's settings, so an option overrides
    // the saved value.
    ChangedSettings changed = applySettingChanges(settings, options.settingChanges, languageFolder);
    if (!changed.error.isEmpty()) {
        printError(changed.error + QStringLiteral(" (see --help)"));
        return NotStarted;
    }
    settings = changed.settings;
    // Made only after the settings are final, because whether fonts are needed depends on them;
    // argc is passed by reference, as Qt needs it to outlive the application.
    const auto app = makeApplication(argc, argv, needsFonts(settings));

    const QString english = languageFolder + QStringLiteral("english.ini");
    QString languageFile = settings.languageFile;
    // A language file that is missing, or was never set, falls back to English, and the file used
    // is written back into the settings so a shown or saved configuration names it.
    if (!QFileInfo::exists(languageFile))
        languageFile = english;
    // Texts a language file lacks come in English.
    TLanguage language;
    language.Load(languageFile, english);
    settings.languageFile = languageFile;

    // The relative position marker sizes itself to its caption in the language; only a
    // relative position reads it, and measuring it needs fonts.
    const QSize marker = settings.positionType == PositionType::Relative
                             ? markerSize(language.GetText(QStringLiteral("Stamp")))
                             : QSize();
    // Placed only now because the per cent is turned into a position through the marker's size,
    // known only once the caption has been measured in the language.
    if (changed.atPercent)
        placeMarker(settings, *changed.atPercent, marker);

    // Showing or saving the configuration ends the run with nothing stamped; both may be asked at
    // once, and a failed save returns NotStarted after the settings were shown.
    if (options.showConfig || !options.saveConfigPath.isEmpty()) {
        if (options.showConfig)
            printText(describeSettings(settings, marker), stdout);
        if (!options.saveConfigPath.isEmpty()) {
            // Only the saved copy gets an absolute custom folder; the run's own settings keep the
            // path as given.
            StampSettings saved = settings;
            if (saved.destMode == DestMode::Custom)
                saved.customFolder = QFileInfo(saved.customFolder).absoluteFilePath();
            QString error;
            if (!writeConfigFile(options.saveConfigPath, saved, &error)) {
                printError(QStringLiteral("cannot save the configuration %1: %2")
                               .arg(printableFileName(options.saveConfigPath), error));
                return NotStarted;
            }
        }
        return AllDone;
    }

    // The gatherer gets the named images, the --files-from list (NUL-separated when asked) and the
    // recursion choice, and the custom output folder when results go there.
    InputOptions inputOptions;
    inputOptions.filesFrom = options.filesFrom;
    inputOptions.nulSeparated = options.nulSeparated;
    inputOptions.recursive = options.recursive;
    if (settings.destMode == DestMode::Custom)
        inputOptions.outputFolder = settings.customFolder;
    const ImageInputs inputs = gatherImages(options.images, inputOptions);
    if (!inputs.error.isEmpty()) {
        printError(inputs.error);
        return NotStarted;
    }
    const QStringList &images = inputs.images;
    // The host answers where each image goes (destinationAt) and collects the log; it gets each
    // image's subfolder, and inputs.subfolders is read at the same index as images.
    CommandLineHost host(settings, images, inputs.subfolders, marker, options.quiet);

    // An output folder given on the command line is made when it is missing, as are the
    // subfolders that mirror the images' own.
    const bool makeOutputFolder = !options.outputDir.isEmpty() && !QFileInfo(options.outputDir).isDir();

    // A dry run writes nothing: it lists unknown files and the folder it would create, checks the
    // settings as the real run would, and describes each image's destination. While the output
    // folder does not exist yet, the check treats results as going beside the originals.
    if (options.dryRun) {
        for (const QString &file : inputs.notImages)
            printLine(QStringLiteral("unknown ") + printableFileName(file));
        StampSettings checked = settings;
        if (makeOutputFolder) {
            printLine(QStringLiteral("create ") + printableFileName(options.outputDir));
            checked.destMode = DestMode::Original;
        }
        if (const auto refusal = checkBeforeRun(checked, int(images.size()))) {
            printError(language.GetText(refusal->messageKey));
            return NotStarted;
        }
        const int failing = describeRun(
            settings, images, [&](int index) { return host.destinationAt(index, settings); }, printLine);
        // Unknown files count as failures here too, so a dry run over a folder holding other files
        // exits with 1.
        return failing == 0 && inputs.notImages.isEmpty() ? AllDone : SomeFailed;
    }

    // The named output folder is created before any image is stamped; failing to create it stops
    // the run with NotStarted.
    if (makeOutputFolder && !QDir().mkpath(options.outputDir)) {
        printError(QStringLiteral("cannot make the folder %1").arg(printableFileName(options.outputDir)));
        return NotStarted;
    }
    // For an existing custom folder, the mirrored folder of each image that came from a subfolder
    // is created ahead of the run.
    if (settings.destMode == DestMode::Custom && QFileInfo(settings.customFolder).isDir()) {
        for (int i = 0; i < images.size(); ++i) {
            if (!inputs.subfolders[i].isEmpty())
                QDir().mkpath(QFileInfo(host.destinationAt(i, settings)).path());
        }
    }

    // A folder's files of other types are told, not passed over in silence.
    for (const QString &file : inputs.notImages)
        host.AddToLog(fileMessage(language, file, QStringLiteral("LogCouldntBeLoaded"),
                                  FileFailure{QStringLiteral("LogUnknownFormat"), {}}));
    // Installed only now, after every step that can still return early.
    installInterruptHandler();
    // --jobs 0 means as many jobs as Qt's ideal thread count.
    const int jobs = options.jobs == 0 ? QThread::idealThreadCount() : options.jobs;
    const QString workerProgram = defaultWorkerProgram();
    ImageLimits limits;
    // --max-megapixels counts millions of pixels: 40 gives a limit of 40,000,000 pixels; 0 or less
    // leaves ImageLimits as it starts.
    if (options.maxMegapixels > 0)
        limits.maxPixels = options.maxMegapixels * 1'000'000;
    RunResult result;
    // Parallel work is used only with more than one job and more than one image; otherwise one
    // worker runs through BatchRun, and the host is attached to it before it proceeds.
    if (jobs > 1 && images.size() > 1) {
        ParallelBatch batch(host, language, settings, images, jobs, workerProgram, limits);
        result = batch.run();
    } else {
        ImageWorker worker(workerProgram, limits);
        BatchRun run(host, language, worker);
        host.attach(run);
        result = run.btnProceedClick();
    }
    // A run that did not finish gives NotStarted, even when some images were already stamped.
    if (result.outcome != RunResult::Outcome::Finished)
        return NotStarted;
    // Files skipped as the configuration or an answer said are done, not failed.
    return result.failed == 0 && inputs.notImages.isEmpty() && !result.cancelled ? AllDone : SomeFailed;
}
