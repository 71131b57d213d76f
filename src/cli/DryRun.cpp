#include "DryRun.h"

#include "FileNames.h"
#include "OutputPath.h"
#include "RunChecks.h"

#include <QSet>

namespace markwell {

int describeRun(const StampSettings &settings, const QStringList &images,
                const std::function<void(const QString &line)> &print)
{
    int missing = 0;
    QSet<QString> planned;
    for (const QString &image : images) {
        if (!fileExists(image)) {
            print(QStringLiteral("missing ") + printableFileName(image));
            ++missing;
            continue;
        }
        const QString destination = outputPath(image, settings.destMode, settings.customFolder, settings.outputFormat);
        QString action = QStringLiteral("write");
        if (planned.contains(destination) || fileExists(destination)) {
            switch (settings.ifExists) {
            case IfExists::Overwrite:
                action = QStringLiteral("replace");
                break;
            case IfExists::Skip:
                action = QStringLiteral("skip");
                break;
            case IfExists::Ask:
                action = QStringLiteral("ask");
                break;
            }
        }
        planned.insert(destination);
        print(action + u' ' + printableFileName(destination));
    }
    return missing;
}

} // namespace markwell
