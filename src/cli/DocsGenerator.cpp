// Writes markwell-batch's manual page or bash completion, made from the same option
// table as its --help, so that the build keeps them in step.
#include "HelpText.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    const QString what = argc == 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    QString text;
    if (what == u"man")
        text = markwell::manualPage(QStringLiteral(MARKWELL_VERSION));
    else if (what == u"completion")
        text = markwell::bashCompletion();
    else {
        std::fputs("usage: markwell-batch-docs man|completion OUTPUT\n", stderr);
        return 2;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) < 0) {
        std::fprintf(stderr, "markwell-batch-docs: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
