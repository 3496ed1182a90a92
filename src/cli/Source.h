#pragma once

#include "cli/Commands.h"
#include "filelist/FileList.h"
#include "platform/Prompts.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace orv::cli {

// The wizard's messages on a terminal: each text, exactly as the wizard shows it, as one
// line on the given stream. Nobody can answer, so a question gets No (nothing is done
// that the user did not agree to); a plain message gets Ok.
class StreamPrompts : public Prompts {
public:
    explicit StreamPrompts(QTextStream &stream) : m_stream(stream) {}
    MessageAnswer message(const QString &text, MessageIcon icon, MessageButtons buttons) override;

private:
    QTextStream &m_stream;
};

// The SOURCE of a command: --folder DIR or --playlist FILE.m3u.
struct SourceOption {
    enum class Kind { None, Folder, Playlist };
    Kind kind = Kind::None;
    QString path;
};

// Takes the SOURCE option and its value out of args; the other arguments stay, in order.
// False with a usage message in error when there is none, more than one, or a value is
// missing.
bool TakeSourceOption(QStringList &args, SourceOption &source, QString &error);

// Fills list through the wizard's loaders (LoadFolder / LoadPlaylist with the start-up
// pattern list), relative paths taken from the current directory; their messages, the
// loaded count included, go to io.err. False when the list could not be loaded: the
// message is printed and the command exits with 2.
bool LoadSource(const SourceOption &source, FileList &list, Io &io);

// Files, folders and playlists named as plain arguments, loaded in turn and joined: a
// folder as the folder button loads it, a .m3u or .m3u8 file as a playlist, any other file
// as itself. False (message printed, exit with 2) when one of them cannot be loaded.
bool LoadPaths(const QStringList &paths, FileList &list, Io &io);

// Both steps: takes the SOURCE option out of args and loads it. False (message printed,
// exit with 2) on a usage error or when the list could not be loaded.
bool LoadSource(QStringList &args, FileList &list, Io &io);

} // namespace orv::cli
