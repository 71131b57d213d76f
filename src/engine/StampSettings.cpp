/*
 * Gives each output format its file extension and resolves the stamp font's default face against
 * the fonts installed here. defaults() relies on this resolution for settings that can be drawn on
 * this machine.
 */
#include "StampSettings.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace markwell {

// Original, and any code not listed, falls out of the switch to an empty string.
QString outputExtension(OutputFormat format)
{
    switch (format) {
    case OutputFormat::Jpeg:
        return QStringLiteral(".jpg");
    case OutputFormat::Tiff:
        return QStringLiteral(".tif");
    case OutputFormat::Photoshop:
        return QStringLiteral(".psd");
    case OutputFormat::Tga:
        return QStringLiteral(".tga");
    case OutputFormat::Png:
        return QStringLiteral(".png");
    case OutputFormat::WebP:
        return QStringLiteral(".webp");
    case OutputFormat::Original:
        break;
    }
    return {};
}

QString defaultFontFace()
{
    // The face the StampFont defaults carry, tried before any other.
    const QString designFace = StampFont{}.face;
    // Without a GUI application there is no font database to ask; the drawing code
    // then substitutes a face of its own.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return designFace;

    const QStringList families = QFontDatabase::families();
    const QStringList candidates = {designFace,
                                    QStringLiteral("SimSun"),
                                    QStringLiteral("NSimSun"),
                                    QStringLiteral("WenQuanYi Micro Hei"),
                                    QStringLiteral("Noto Serif CJK SC"),
                                    QStringLiteral("Noto Sans CJK SC"),
                                    QStringLiteral("DejaVu Sans")};
    // The first candidate installed is taken, in list order and ignoring case.
    for (const QString &face : candidates) {
        if (families.contains(face, Qt::CaseInsensitive))
            return face;
    }
    // None of the candidates is installed, so the system's general font family is used.
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

StampSettings StampSettings::defaults()
{
    StampSettings settings;
    settings.markFont.face = defaultFontFace();
    return settings;
}

} // namespace markwell
