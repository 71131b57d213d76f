#include "Dialogs.h"
#include "FileNames.h"
#include "MarkwellApplication.h"
#include "QuitOnSignal.h"
#include "TForm1.h"

using namespace markwell;

int main(int argc, char *argv[])
{
    MarkwellApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("markwell"));
    QApplication::setApplicationDisplayName(QStringLiteral("Markwell"));

    QtDialogs dialogs;
    app.setDialogs(&dialogs);

    // Qt has taken its own options out of argv by now; every other parameter is a file for
    // the list, its name kept byte for byte.
    QStringList commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine << decodeFileName(QByteArray(argv[i]));
    TForm1 window(QCoreApplication::applicationDirPath(), dialogs, commandLine);
    window.show();
    quitOnTerminationSignals();
    return app.exec();
}
