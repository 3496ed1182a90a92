// Tags damaged at random: bytes of well-formed ID3v2 tags flipped, inserted or deleted
// (the header's size included), then real runs over all of them, and undo. Whatever the
// damage, a job that changes nothing leaves every tag in place, a copy to ID3v1 never
// empties a value from a field that could not be read, no job changes an audio byte, and
// undo gives every file back exactly.
//
// ctest runs a few hundred files; ORVANTIS_MUTATIONS=N runs N (tests/stress/mutation_test.sh),
// ORVANTIS_MUTATION_SEED picks the sequence, ORVANTIS_MUTATION_KEEP=DIR keeps the damaged
// files there. The counts are printed.
#include "StressSupport.h"
#include "TagBytes.h"
#include "TestSupport.h"

#include "tags/Id3Tags.h"
#include "tags/TagAccess.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>

using namespace orv;
using namespace orv::test;

namespace {

int envInt(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// Tags as common writers leave them, each with an ID3v1 tag behind the audio.
QList<QByteArray> baseTags()
{
    const auto tag = [](int major) {
        const bool v22 = major == 2;
        const auto id = [v22](const char *three, const char *four) { return v22 ? three : four; };
        QList<QByteArray> frames{frame(major, id("TT2", "TIT2"), latin1("Some Title")),
                                 frame(major, id("TP1", "TPE1"), latin1("Some Artist")),
                                 frame(major, id("TAL", "TALB"), utf16(QStringLiteral("Some Album"), true)),
                                 frame(major, id("TYE", major == 4 ? "TDRC" : "TYER"), latin1("1999")),
                                 frame(major, id("TCO", "TCON"), latin1("(17)")),
                                 frame(major, id("TRK", "TRCK"), latin1("3/12")),
                                 frame(major, id("COM", "COMM"), QByteArray("\0eng\0A comment", 14))};
        if (!v22)
            frames << frame(major, "TXXX", latin1("MOOD\0Calm")) << frame(major, "PRIV", QByteArray("o\0\x01\x02", 4));
        return tagBytes({major, 0, {}, frames, 48});
    };
    return {tag(2), tag(3), tag(4)};
}

struct Counts {
    int files = 0, read = 0, unreadableFields = 0, refused = 0;
    int tagRemovedByNoOp = 0, noOpChanged = 0, v1Emptied = 0, v1EmptiedByAbsentField = 0, audioChanged = 0,
        undoNotExact = 0;
};

// Title, artist, album and year, as a list: a value may hold any character, so no
// separator can join them.
QStringList v1Fields(const QByteArray &file)
{
    Id3v1Tag t;
    if (file.size() < 128 || !t.parse(file.right(128)))
        return {};
    return {t.title(), t.artist(), t.album(), t.year()};
}

} // namespace

TEST(TagMutation, NoDamageIsMadeWorseByAJob)
{
    const int count = envInt("ORVANTIS_MUTATIONS", 240);
    std::mt19937 rng(static_cast<unsigned>(envInt("ORVANTIS_MUTATION_SEED", 20261217)));
    const QByteArray mpeg = readAll(fixturesDir() + QStringLiteral("/notag.mp3"));
    const QByteArray v1 = id3v1("V1 Title", "1998", 3, 8);
    const QList<QByteArray> bases = baseTags();

    TempDir dir;
    QStringList names;
    QList<QByteArray> originals;
    QStringList mutations; // how each file was damaged, to name it when it fails
    for (int i = 0; i < count; ++i) {
        QByteArray tag = bases.at(i % bases.size());
        const auto pick = [&rng](qsizetype from, qsizetype to) {
            return std::uniform_int_distribution<qsizetype>(from, to - 1)(rng);
        };
        const int kind = static_cast<int>(rng() % 3);
        const int length = 1 + static_cast<int>(rng() % 4);
        const qsizetype at = pick(3, tag.size() - length); // "ID3" stays
        QString mutation = QStringLiteral("ID3v2.%1 tag, byte %2: ").arg(int(tag.at(3))).arg(at);
        if (kind == 0) {
            mutation += QStringLiteral("0x%1 set to ").arg(uchar(tag.at(at)), 2, 16, QLatin1Char('0'));
            tag[at] = static_cast<char>(rng() & 0xFF);
            mutation += QStringLiteral("0x%1").arg(uchar(tag.at(at)), 2, 16, QLatin1Char('0'));
        } else if (kind == 1) {
            QByteArray bytes;
            for (int k = 0; k < length; ++k)
                bytes += static_cast<char>(rng() & 0xFF);
            tag.insert(at, bytes);
            mutation += QStringLiteral("inserted ") + QString::fromLatin1(bytes.toHex(' '));
        } else {
            mutation += QStringLiteral("removed ") + QString::fromLatin1(tag.mid(at, length).toHex(' '));
            tag.remove(at, length);
        }
        mutations << mutation;
        const QString name = QStringLiteral("m%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
        names << name;
        originals << tag + mpeg + v1;
    }

    // A copy of the damaged files for other readers to be compared with.
    if (const char *keep = std::getenv("ORVANTIS_MUTATION_KEEP"); keep && *keep) {
        QDir().mkpath(QString::fromLocal8Bit(keep));
        for (int i = 0; i < count; ++i) {
            QFile out(QString::fromLocal8Bit(keep) + QLatin1Char('/') + names[i]);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(originals[i]) == originals[i].size());
        }
    }

    Counts c;
    c.files = count;
    for (const QByteArray &file : originals) {
        const QString path = dir.write(QStringLiteral("probe.mp3"), file);
        TagRecord r;
        ClearTagRecord(r);
        if (ReadTagRecord(path, r)) {
            ++c.read;
            c.unreadableFields += r.v2Unreadable != 0;
        }
    }

    const struct {
        const char *name;
        QStringList args;
    } jobs[] = {{"no-op", {}},
                {"copy v2 to v1", {"--v1", "copy", "--v2", "skip"}},
                {"title", {"--v1", "skip", "--v2-title", "A New Title"}},
                {"every field", orv::stress::StandardJob()}};
    for (const auto &job : jobs) {
        const QString relative = QString::fromLatin1(job.name).replace(QLatin1Char(' '), QLatin1Char('_'));
        for (int i = 0; i < count; ++i)
            dir.write(relative + QLatin1Char('/') + names[i], originals[i]);
        const QString folder = dir.file(relative);
        const QString journal = folder + QStringLiteral(".jsonl");
        const CliResult run = runCli(QStringList{"run", "--yes", "--folder", folder, "--journal", journal} + job.args);
        ASSERT_NE(run.exitCode, 2) << run.err.toStdString();
        if (QLatin1String(job.name) == QLatin1String("copy v2 to v1"))
            c.refused = static_cast<int>(run.out.count(QStringLiteral("its ID3v2 tag could not be read")));
        for (int i = 0; i < count; ++i) {
            const QByteArray before = originals[i];
            const QByteArray after = readAll(folder + QLatin1Char('/') + names[i]);
            const bool noOp = QLatin1String(job.name) == QLatin1String("no-op");
            if (noOp) {
                c.noOpChanged += after != before;
                c.tagRemovedByNoOp += !after.startsWith("ID3");
            }
            if (QLatin1String(job.name) == QLatin1String("copy v2 to v1")) {
                const QStringList was = v1Fields(before), now = v1Fields(after);
                // An emptied value is a fault unless the damaged tag, as read, plainly lacks
                // that field (a frame's name changed into another valid one, say).
                TagRecord read;
                ClearTagRecord(read);
                ReadTagRecord(dir.write(QStringLiteral("probe.mp3"), before), read);
                const FixedText *source[] = {&read.v2title, &read.v2artist, &read.v2album, &read.v2year};
                const uint8_t bits[] = {TagRecord::V2UnreadableTitle, TagRecord::V2UnreadableArtist,
                                        TagRecord::V2UnreadableAlbum, TagRecord::V2UnreadableYear};
                const char *label[] = {"title", "artist", "album", "year"};
                for (int k = 0; k < std::min<int>(4, std::min(was.size(), now.size())); ++k) {
                    if (was[k].isEmpty() || !now[k].isEmpty())
                        continue;
                    if (source[k]->isBlank() && !(read.v2Unreadable & bits[k])) {
                        ++c.v1EmptiedByAbsentField;
                    } else {
                        ++c.v1Emptied;
                        ADD_FAILURE() << names[i].toStdString() << " (" << mutations[i].toStdString()
                                      << "): ID3v1 " << label[k] << " emptied by the copy";
                    }
                }
            }
            c.audioChanged += !after.chopped(std::min<qsizetype>(after.size(), 128)).endsWith(mpeg);
        }
        const CliResult undo = runCli({"undo", journal});
        for (int i = 0; i < count; ++i)
            c.undoNotExact += readAll(folder + QLatin1Char('/') + names[i]) != originals[i];
    }

    std::cout << "mutated files " << c.files << ", read " << c.read << ", with fields that could not be read "
              << c.unreadableFields << ", refused by the copy " << c.refused << "; tags removed by a no-op job "
              << c.tagRemovedByNoOp << ", files a no-op job changed " << c.noOpChanged << ", ID3v1 values emptied from a field that could not be read "
              << c.v1Emptied << " (from a field the damaged tag plainly lacks " << c.v1EmptiedByAbsentField << ")" << ", files whose audio changed " << c.audioChanged << ", undo not exact "
              << c.undoNotExact << std::endl;
    EXPECT_EQ(c.tagRemovedByNoOp, 0);
    EXPECT_EQ(c.noOpChanged, 0);
    EXPECT_EQ(c.audioChanged, 0);
    EXPECT_EQ(c.undoNotExact, 0);
    EXPECT_EQ(c.v1Emptied, 0);
}
