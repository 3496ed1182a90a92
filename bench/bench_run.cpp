// The run against bare TagLib loops over the same files, the share of template expansion
// in a test run, and the report model's first screen of a 32767-file report.
//
// Needs a corpus of small tagged files:
//   python3 bench/make_corpus.py /tmp/orvantis-corpus --small 2000
//   ORVANTIS_CORPUS=/tmp/orvantis-corpus ./bench/bench_run
// (bench/run_bench_run.sh does both and the 32767-file memory measurement.)
#include "filelist/FileList.h"
#include "run/JobOptions.h"
#include "run/ProcessRun.h"
#include "run/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <benchmark/benchmark.h>

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

using namespace orv;

namespace {

QString corpusFolder()
{
    const QString env = qEnvironmentVariable("ORVANTIS_CORPUS");
    return env.isEmpty() ? QStringLiteral("/tmp/orvantis-corpus") : env;
}

// The corpus files in folder-walk order; loaded once, read-only afterwards.
const FileList &corpus()
{
    static const FileList files = [] {
        FileList list;
        ScanFolderTree(corpusFolder(), PatternList{QStringLiteral("*.mp3")}, list, true);
        return list;
    }();
    return files;
}

bool haveCorpus(benchmark::State &state)
{
    if (corpus().isEmpty()) {
        state.SkipWithError("no corpus: set ORVANTIS_CORPUS (see bench/make_corpus.py)");
        return false;
    }
    return true;
}

// The usual mass-tagging job, for both versions: title from the file name, artist and
// album from the folder name, track = position in the folder, the current year and a
// genre. Ten templates per file.
JobOptions macroJob()
{
    JobOptions o;
    o.v1Title = o.v2Title = QStringLiteral("%filname");
    o.v1Artist = o.v2Artist = QStringLiteral("%folsart");
    o.v1Album = o.v2Album = QStringLiteral("%folsalb");
    o.v1Track = o.v2Track = QStringLiteral("%posfol");
    o.v1Year = o.v2Year = QStringLiteral("%year");
    o.v1Genre = o.v2Genre = 2 + 17; // Rock
    return o;
}

// The same job without templates (the genre stays): everything but the expansion.
JobOptions blankJob()
{
    JobOptions o;
    o.v1Genre = o.v2Genre = 2 + 17;
    return o;
}

void runJob(benchmark::State &state, const JobOptions &options, bool realRun, int readers = 4)
{
    if (!haveCorpus(state))
        return;
    Session s;
    s.fileList = corpus();
    s.readAheadThreads = readers;
    s.JobSettings = BuildJobSettings(options).settings;
    SilentPrompts prompts;
    Progress progress;
    for (auto _ : state) {
        const bool ok = ProcessRun(s, realRun, prompts, progress);
        if (!ok)
            state.SkipWithError("the run saw an error");
        benchmark::DoNotOptimize(s.report.fileCount());
    }
    state.counters["files"] = double(s.fileList.size());
}

// The argument is the number of threads that read ahead (0: every file read in turn).
void BM_TestRun(benchmark::State &state)
{
    runJob(state, macroJob(), false, int(state.range(0)));
}
void BM_TestRunBlankTemplates(benchmark::State &state)
{
    runJob(state, blankJob(), false);
}
void BM_RealRun(benchmark::State &state)
{
    runJob(state, macroJob(), true);
}

// A bare one-process TagLib loop reading the fields the run reads.
void BM_BareTagLibRead(benchmark::State &state)
{
    if (!haveCorpus(state))
        return;
    std::vector<QByteArray> names;
    for (const QString &f : corpus())
        names.push_back(QFile::encodeName(f));
    for (auto _ : state) {
        for (const QByteArray &name : names) {
            TagLib::MPEG::File f(name.constData(), false);
            if (!f.isValid())
                continue;
            if (f.hasID3v1Tag()) {
                TagLib::ID3v1::Tag *t = f.ID3v1Tag();
                benchmark::DoNotOptimize(t->title().toCString(false));
                benchmark::DoNotOptimize(t->artist().toCString(false));
                benchmark::DoNotOptimize(t->album().toCString(false));
                benchmark::DoNotOptimize(t->year());
                benchmark::DoNotOptimize(t->track());
                benchmark::DoNotOptimize(t->genreNumber());
            }
            if (f.hasID3v2Tag()) {
                const TagLib::ID3v2::FrameListMap &map = f.ID3v2Tag()->frameListMap();
                for (const char *id : {"TIT2", "TPE1", "TALB", "TYER", "TCON", "TRCK"}) {
                    const auto it = map.find(id);
                    if (it != map.end() && !it->second.isEmpty())
                        benchmark::DoNotOptimize(it->second.front()->toString().toCString(true));
                }
            }
        }
    }
}

// A bare TagLib loop writing the same tags with one four-argument save per file.
void BM_BareTagLibWrite(benchmark::State &state)
{
    if (!haveCorpus(state))
        return;
    std::vector<std::pair<QByteArray, TagLib::String>> files;
    for (const QString &f : corpus())
        files.emplace_back(QFile::encodeName(f),
                           TagLib::String(QFileInfo(f).completeBaseName().toUtf8().constData(), TagLib::String::UTF8));
    for (auto _ : state) {
        for (const auto &[name, base] : files) {
            TagLib::MPEG::File f(name.constData(), false);
            if (!f.isValid())
                continue;
            TagLib::ID3v1::Tag *v1 = f.ID3v1Tag(true);
            v1->setTitle(base);
            v1->setArtist("Artist");
            v1->setAlbum("Album");
            v1->setTrack(1);
            v1->setYear(1999);
            TagLib::ID3v2::Tag *v2 = f.ID3v2Tag(true);
            v2->setTitle(base);
            v2->setArtist("Artist");
            v2->setAlbum("Album");
            v2->setTrack(1);
            v2->setYear(1999);
            f.save(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2, TagLib::File::StripNone,
                   TagLib::ID3v2::v3, TagLib::File::DoNotDuplicate);
        }
    }
}

// The first screen of a 32767-file report: top-level rows and one expanded file.
void BM_ReportFirstScreen(benchmark::State &state)
{
    TestReportModel report;
    RunContext ctx;
    TagRecord r;
    ClearTagRecord(r);
    r.v2title = QStringLiteral("Title");
    for (int i = 1; i <= MaxListEntries; ++i) {
        ctx.ListPosition = int16_t(i);
        ctx.CurrentFile = QStringLiteral("/music/Artist - Album/%1.mp3").arg(i);
        report.append(r, ctx);
    }
    for (auto _ : state) {
        for (int row = 0; row < 40; ++row)
            benchmark::DoNotOptimize(report.data(report.index(row, 0)).toString());
        const QModelIndex v2 = report.index(1, 0, report.index(0, 0));
        for (int row = 0; row < TestReportModel::FieldsPerVersion; ++row)
            benchmark::DoNotOptimize(report.data(report.index(row, 0, v2)).toString());
    }
}

// Filling the report model for 32767 files (what a run adds on top of reading).
void BM_ReportFill32767(benchmark::State &state)
{
    TagRecord r;
    ClearTagRecord(r);
    RunContext ctx;
    ctx.CurrentFile = QStringLiteral("/music/Artist - Album/x.mp3");
    for (auto _ : state) {
        TestReportModel report;
        for (int i = 1; i <= MaxListEntries; ++i) {
            ctx.ListPosition = int16_t(i);
            report.append(r, ctx);
        }
        benchmark::DoNotOptimize(report.rowCount());
    }
}

} // namespace

BENCHMARK(BM_BareTagLibRead)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_TestRun)->Arg(0)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_TestRunBlankTemplates)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_BareTagLibWrite)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_RealRun)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ReportFirstScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportFill32767)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
