#pragma once

#include "tags/TagFields.h"
#include "patterns/NamePattern.h"
#include "tags/TagRecord.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace orv {

struct ScriptRecord;

// Every choice the wizard's pages make, as plain values: the same set a script file
// stores, with the full control texts. The window reads its controls into this, the CLI
// builds it from options, scripts convert to and from it.
struct JobOptions {
    // Tag options page: "Include" check boxes and the three exclusive options per version.
    bool includeV1 = true;
    bool editV1 = true;   // optEDITID3V1 "Specify/Modify Data..."
    bool copyV1 = false;  // optCOPYTOID3V1 "Copy from ID3v2 Data..."
    bool removeV1 = false; // optDELID3V1 "Remove Tag..."
    bool includeV2 = true;
    bool editV2 = true;
    bool copyV2 = false;  // optCOPYTOID3V2 "Copy from ID3v1 Data..."
    bool removeV2 = false;
    // Edit pages: templates as typed (any length) and genre-list positions
    // (0 = empty entry, 1 = "%fclear", 2 + n = genre n).
    QString v1Track, v1Title, v1Artist, v1Album, v1Year;
    int v1Genre = 0;
    QString v2Track, v2Title, v2Artist, v2Album, v2Year;
    int v2Genre = 0;
    // ID3v2 fields a script record has no place for (LaterTemplate finds them by field).
    QString v2AlbumArtist, v2Disc, v2Comment, v2Composer, v2Compilation;
    // The version a stored ID3v2 tag gets: 0 keeps the file's own (2.3 for a new tag),
    // 3 or 4 converts it, keeping every frame.
    int v2Version = 0;
    // Summary page.
    bool testProcess = true;
    bool proceedWithoutTest = false;
    // Ready page: file-writing options.
    bool clearReadOnly = false;
    bool resetReadOnly = false;
    bool resetArchive = false;
    // Renames after the tags (a name template; empty: none), "rename" in the job file.
    QString renameTemplate;
    QString renameReplacement = QStringLiteral("_");
    bool renameAscii = false;
    // Name patterns, tried in order on each file's path (job files only; see NamePattern).
    QStringList namePatterns;
    // A written file keeps its modification time (for players that sort by it).
    bool keepModificationTime = false;
    // Settings added after the script record take their place below, each with its key in
    // JobOptionsToJson/JobOptionsFromJson and, when a script record cannot hold a value
    // other than the default, a line in ScriptRecordLosses (the ID3v2 version to write
    // goes here, as "id3v2": {"version": ...} in the job file).
};

// The template of a field for tag version 1 or 2; null where that version has none (the
// genre is a list position; ID3v1 has templates for five fields only).
QString JobOptions::*TemplateOf(TagField field, int version);
// The ID3v2 template of a field the script record has no place for; null for the six.
QString JobOptions::*LaterTemplate(TagField field);

// The text of a genre-list entry: "" for 0, "%fclear" for 1, the genre name for 2 + n;
// "" past the end of the list.
QString GenreEntryText(int position);

// The job as the run reads it, and the summary lines of the summary page.
struct JobSummary {
    TagRecord settings;
    QStringList lines;
    // The options' name patterns, compiled (a pattern that is not one matches no file).
    QList<NamePattern> patterns;
};
JobSummary BuildJobSettings(const JobOptions &options);

ScriptRecord ToScriptRecord(const JobOptions &options);
// The options a script gives, applied to the wizard's initial settings.
JobOptions FromScriptRecord(const ScriptRecord &record);
// Applies a script's settings onto options in the order the window sets its controls:
// selecting an option deselects the others of its group, clearing one clears only that
// one; templates lose their leading and trailing blanks. A genre position the genre list
// does not have ends the load at that field (later fields keep their values): false.
bool ApplyScriptRecord(const ScriptRecord &record, JobOptions &options);

} // namespace orv

namespace orv {

// ---- job files (*.ovj) and scripts of either kind ----

// The settings as a job file's JSON object (without its "format" and "version").
QJsonObject JobOptionsToJson(const JobOptions &options);
// The settings of a job file's object. All or nothing: on a value of the wrong type or
// out of range, options is left as it was and error names the key and what it must be.
// A key that is missing takes the value of a fresh job; a key this program does not know
// is ignored (a later program's addition that changes nothing here).
bool JobOptionsFromJson(const QJsonObject &job, JobOptions &options, QString &error);

// What a script record (*.ovs) would lose of these options, one line per template:
// characters outside Windows-1252, or more characters than its field holds. Empty when
// the record holds the job whole (blanks around a template are never part of it).
QStringList ScriptRecordLosses(const JobOptions &options);

// Reads a script of either kind, told apart by content (a job file starts with "{"):
// Loaded; Refused (nothing changed: missing, unreadable, another version, a broken job
// file); or, for a script record only, Partly: a genre position the list does not have
// ended the load at that field, as the window's controls would (see ApplyScriptRecord).
// detail says why; jobFile tells which kind the file was.
struct ScriptLoadResult {
    enum Outcome { Loaded, Refused, Partly } outcome = Refused;
    bool jobFile = false;
    QString detail;
};
ScriptLoadResult LoadJobScript(const QString &path, JobOptions &options);

// Why the format the path's extension names (".ovj" a job file, anything else a script
// record) cannot take these options: the full message naming what would be lost, or ""
// when it can. A save asks this before it asks about replacing a file.
QString ScriptSaveRefusal(const QString &path, const JobOptions &options);
// Writes the format the extension names. Refused (nothing written, detail is the
// refusal), Failed (detail the reason when known) or Saved.
struct ScriptSaveResult {
    enum Outcome { Saved, Refused, Failed } outcome = Failed;
    QString detail;
};
ScriptSaveResult SaveJobScript(const QString &path, const JobOptions &options);

} // namespace orv
