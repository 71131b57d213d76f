#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace markwell {

// The locale the user reads messages in, in the order the C library takes it: LC_ALL,
// then LC_MESSAGES, then LANG, the first that is set and not empty. Empty when none is.
QString messagesLocale(const QProcessEnvironment &environment);
QString systemMessagesLocale();

// The shipped language file for a locale name such as "de_DE.UTF-8" or "zh_CN": the
// file of its language, else the default English file. A file name within the
// languages folder.
QString languageFileNameForLocale(const QString &locale);

} // namespace markwell
