/*
 * Prints one verdict per image, in list order, from existence checks alone. It keeps a map from
 * each destination to the image planned to write it, so that a later image sees an earlier one's
 * result as an existing file.
 */
#include "DryRun.h"

#include "FileNames.h"
#include "RunChecks.h"

#include <QHash>

namespace markwell {

int describeRun(const StampSettings &settings, const QStringList &images,
                const std::function<QString(int index)> &destinationAt,
                const std::function<void(const QString &line)> &print)
{
    int failing = 0;
    QHash<QString, QString> planned; // destination → the image whose result it is
    for (int i = 0; i < images.size(); ++i) {
        const QString &image = images[i];
        if (!fileExists(image)) {
            print(QStringLiteral("missing ") + printableFileName(image));
            ++failing;
            continue;
        }
        const QString destination = destinationAt(i);
        QString action = QStringLiteral("write");
        const auto earlier = planned.constFind(destination);
        // Example: a/x.jpg then b/x.jpg, both going to out/stamped_x.jpg, give write and then
        // clash. The same image named twice is not a clash: it falls to the next branch as an
        // existing result.
        if (earlier != planned.constEnd() && !sameFile(*earlier, image)) {
            action = QStringLiteral("clash");
            ++failing;
        } else if (earlier != planned.constEnd() || fileExists(destination)) {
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
        // A skipped destination is not written, so a later image may still write it.
        if (action != u"skip")
            planned.insert(destination, image);
        print(action + u' ' + printableFileName(destination));
    }
    return failing;
}

} // namespace markwell
