// What the summary page counts before a run (fields emptied, values cut, tags gained): how
// long the count over the whole list takes with 2,000 and 32,767 files, and what starting
// it costs the window's thread. Run: build with -DORVANTIS_BENCH=ON, then
// QT_QPA_PLATFORM=offscreen ./bench/bench_guards; ORV_BENCH_FOLDER=DIR adds a count over
// the MP3 files below DIR (e.g. a corpus of make_corpus.py).
#include "app/GuardCounter.h"
#include "run/JobOptions.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include <unistd.h>

using namespace orv;

namespace {

// count hard links of one small tagged file, in album folders of 12.
struct Corpus {
    QTemporaryDir dir;
    FileList files;
    explicit Corpus(int count)
    {
        const QString source = QStringLiteral(ORVANTIS_FIXTURES "/both.mp3");
        for (int i = 0; i < count; ++i) {
            const int album = i / 12;
            const QString folder = dir.path() + QStringLiteral("/Artist %1/1999 - Album %2").arg(album / 4).arg(album);
            if (i % 12 == 0)
                QDir().mkpath(folder);
            const QString path = folder + QStringLiteral("/%1 Title %2.mp3").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(i);
            if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0)
                QFile::copy(source, path);
            files << path;
        }
    }
};

Corpus &corpus(int count)
{
    static std::map<int, std::unique_ptr<Corpus>> made;
    auto &c = made[count];
    if (!c)
        c = std::make_unique<Corpus>(count);
    return *c;
}

// The default job, and one that empties every ID3v2 title.
JobSummary job(bool emptiesTitles)
{
    JobOptions o;
    if (emptiesTitles)
        o.v2Title = QStringLiteral("%fclear");
    return BuildJobSettings(o);
}

// The count itself, on the calling thread.
void BM_CountGuards(benchmark::State &state)
{
    Corpus &c = corpus(int(state.range(0)));
    const JobSummary s = job(state.range(1) != 0);
    for (auto _ : state) {
        Progress none;
        JobGuards guards;
        if (!CountJobGuards(c.files, s.settings, s.patterns, none, guards))
            state.SkipWithError("not counted");
        benchmark::DoNotOptimize(guards.any());
    }
}

// The window's side: what start() holds its thread for, and the time until finished()
// arrives on its event loop.
void BM_CounterStart(benchmark::State &state)
{
    Corpus &c = corpus(int(state.range(0)));
    const JobSummary s = job(false);
    GuardCounter counter;
    for (auto _ : state) {
        counter.start(c.files, s.settings, s.patterns);
        state.PauseTiming();
        counter.stop();
        state.ResumeTiming();
    }
}

void BM_CounterUntilShown(benchmark::State &state)
{
    Corpus &c = corpus(int(state.range(0)));
    const JobSummary s = job(false);
    GuardCounter counter;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&counter, &GuardCounter::finished, &loop, &QEventLoop::quit);
        counter.start(c.files, s.settings, s.patterns);
        loop.exec();
        if (!counter.done())
            state.SkipWithError("not counted");
    }
}

void BM_CountGuardsFolder(benchmark::State &state)
{
    const QString folder = qEnvironmentVariable("ORV_BENCH_FOLDER");
    FileList files;
    ScanFolderTree(folder, StartupPatternList(), files, true);
    if (files.isEmpty()) {
        state.SkipWithError("no MP3 files below ORV_BENCH_FOLDER");
        return;
    }
    const JobSummary s = job(false);
    for (auto _ : state) {
        Progress none;
        JobGuards guards;
        if (!CountJobGuards(files, s.settings, s.patterns, none, guards))
            state.SkipWithError("not counted");
        benchmark::DoNotOptimize(guards.any());
    }
    state.counters["files"] = double(files.size());
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int count : {2000, 32767})
        b->Args({count, 0});
    b->Args({2000, 1});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CountGuards)->Apply(sizes);
BENCHMARK(BM_CounterStart)->Arg(2000)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CounterUntilShown)->Arg(2000)->Arg(32767)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!qEnvironmentVariableIsEmpty("ORV_BENCH_FOLDER"))
        benchmark::RegisterBenchmark("BM_CountGuardsFolder", BM_CountGuardsFolder)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
