/*
 * Implements the Dialogs interface with Qt's stock modal dialogs: each method opens one dialog,
 * blocks until the user answers, and turns the answer into the interface's plain types. All
 * message boxes and questions show their text as plain text. The file and folder choosers return
 * an empty string or list when the user cancels, and the font and colour choosers return an empty
 * optional.
 */
#include "Dialogs.h"

#include "ImageOps.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>

namespace markwell {

namespace {

// Message texts come from language files: they are shown as written, never as markup.
void show(QWidget *parent, const QString &text, const QString &caption, MessageKind kind)
{
    // An Error kind gets the critical icon; every other kind gets the information icon.
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information, caption, text,
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void QtDialogs::showMessage(QWidget *parent, const QString &text, MessageKind kind)
{
    // With no caption given, the box is titled with the application's display name.
    show(parent, text, QApplication::applicationDisplayName(), kind);
}

void QtDialogs::showMessage(QWidget *parent, const QString &text, const QString &caption, MessageKind kind)
{
    show(parent, text, caption, kind);
}

bool QtDialogs::askYesNo(QWidget *parent, const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

ReplaceAnswer QtDialogs::askReplace(QWidget *parent, const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text,
                    QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll, parent);
    box.setTextFormat(Qt::PlainText);
    // No is the default button, so pressing Enter does not replace anything.
    box.setDefaultButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return ReplaceAnswer::Yes;
    case QMessageBox::YesToAll:
        return ReplaceAnswer::YesToAll;
    case QMessageBox::NoToAll:
        return ReplaceAnswer::NoToAll;
    // No, and any other way the box can end, counts as No.
    default:
        return ReplaceAnswer::No;
    }
}

QStringList QtDialogs::chooseFilesToOpen(QWidget *parent, const QStringList &filters)
{
    // Qt separates filters with ";;": {"A (*.a)", "B (*.b)"} becomes "A (*.a);;B (*.b)". The
    // caption and the start folder are left empty.
    return QFileDialog::getOpenFileNames(parent, QString(), QString(), filters.join(QStringLiteral(";;")));
}

QString QtDialogs::chooseFileToOpen(QWidget *parent, const QStringList &filters)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filters.join(QStringLiteral(";;")));
}

std::optional<FontChoice> QtDialogs::chooseFont(QWidget *parent, const FontChoice &initial)
{
    // Qt's font dialog edits face, size and style; the colour is chosen right after it,
    // so the pair edits everything the stamp font holds.
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial.font, parent);
    if (!ok)
        return std::nullopt;
    // The colour dialog opens only after a font has been accepted. Cancelling it also throws away
    // the font that was just chosen.
    const QColor color = QColorDialog::getColor(colorFromBgr(initial.color), parent);
    if (!color.isValid())
        return std::nullopt;
    // The chosen colour is stored back in the 0x00BBGGRR form that FontChoice keeps.
    return FontChoice{font, bgrFromColor(color)};
}

std::optional<QColor> QtDialogs::chooseColor(QWidget *parent, const QColor &initial, const QString &title)
{
    const QColor color = QColorDialog::getColor(initial, parent, title);
    if (!color.isValid())
        return std::nullopt;
    return color;
}

QString QtDialogs::chooseFolder(QWidget *parent, const QString &title)
{
    // The result is empty when the user cancels.
    return QFileDialog::getExistingDirectory(parent, title);
}

bool QtDialogs::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace markwell
