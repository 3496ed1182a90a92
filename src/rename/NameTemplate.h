#pragma once

// A file's new name from its tags after the job: a template such as
// "%{artist}/%{year} - %{album}/%{track} %{title}".
//
// Grammar: "/" separates parts (each part but the last is a folder); "%{NAME}" is the
// field NAME of the file's new tags (ID3v2's value, ID3v1's where ID3v2 has none;
// names as the field table has them, case ignored) and "%{ext}" the file's extension as
// it was (without the dot); every other character goes through the tag templates' own
// expansion (macros "%..." and modifiers "$..."), part by part, so a modifier changes the
// field values of its part too. A value never adds a folder or a code: its "/" is
// replaced like any character a name cannot hold, and codes inside it stay text.
//
// Each part is then made safe for every file system music is kept on (see NameRules);
// a folder part that comes out empty is left out, so an empty field never yields "//"
// or a nameless folder. The file keeps its extension: unless the last part already ends
// in ".EXT", ".EXT" is added.

#include "macros/MacroEnvironment.h"
#include "tags/TagRecord.h"

#include <QString>
#include <QStringList>

namespace orv {

struct NameRules {
    // What takes the place of a character a name cannot hold (/ \ : * ? " < > | and
    // control characters); empty drops it.
    QString replacement = QStringLiteral("_");
    // Names of ASCII only: letters lose their accents where they can (é → e, ß → ss), any
    // other character is replaced.
    bool ascii = false;
};

// Longest name of one part, in bytes of UTF-8 (Linux's NAME_MAX, and what FAT and NTFS
// take in UTF-16 units, which is never less).
inline constexpr int MaxPartBytes = 255;

// Why the replacement cannot be used (it is more than one character, or one a name
// cannot hold); empty when it can.
QString ReplacementRefusal(const QString &replacement);

// A parsed template. An unknown "%{NAME}" or an unclosed "%{" is refused with the reason.
class NameTemplate {
public:
    NameTemplate() = default;
    static NameTemplate parse(const QString &text, QString &error);
    bool isEmpty() const { return m_parts.isEmpty(); }
    const QString &text() const { return m_text; }

    // The new path relative to the file's root folder, "/" between parts; empty with
    // error when the name part comes out empty.
    QString expand(const TagRecord &newRecord, const QString &extension, const MacroEnvironment &env,
                   const NameRules &rules, QString *error = nullptr) const;

private:
    struct Piece {
        bool field = false; // field: index into TagFields(), or -1 for the extension
        int index = 0;
        QString text;       // literal text (with macros and modifiers)
    };
    QString m_text;
    QList<QList<Piece>> m_parts;
};

// One part made safe: characters replaced, blanks trimmed, no trailing dots, at most
// MaxPartBytes bytes (cut between characters; a last part keeps ".extension").
QString SafeNamePart(const QString &part, const NameRules &rules, const QString &extension = QString());

// The extension of a file name (without the dot); empty when there is none.
QString ExtensionOfName(const QString &fileName);

} // namespace orv
