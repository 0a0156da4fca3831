#pragma once
// The language files shipped with the program, copied into the user's own language folder when
// the program cannot keep them beside itself (an installed program, a read-only folder).
#include <QString>

// The folder the program's language files ship in: "<prefix>/share/pelundo/Languages" for an
// installed program, otherwise "Languages" beside the executable.
QString ShippedLanguageFolder();

// Copies into aUserFolder every shipped file (*.lang, *.Default) of aShippedFolder that is
// missing there or older than the shipped one, so an upgrade brings its texts while a file the
// user edited since stays. English.Default arrives read-only, as beside the program. Returns the
// names that could not be copied, each with why.
QStringList CopyShippedLanguages(const QString& aShippedFolder, const QString& aUserFolder);
