// Template expansion per field, to compare with the per-file cost of a run (a tag read
// is tens of microseconds). Run: build with -DORVANTIS_BENCH=ON, then ./bench/bench_expand
#include "macros/TemplateExpansion.h"

#include <QCoreApplication>
#include <QLocale>
#include <benchmark/benchmark.h>

using namespace orv;

namespace {

struct Env {
    RunContext context;
    MacroValues values;
    TagRecord old;

    Env()
    {
        context.CurrentFile = QStringLiteral("/home/user/Music/Rock/Band - Album [Label]/07 - Some Song.mp3");
        context.ListPosition = 7;
        context.FolderPosition = 7;
        context.ListCount = 2000;
        SplitFolderParts(context, values);
        values.FolderFileCount = 12;
        UpdateFileBaseName(context, values);
        values.FileSize = 4200000;
        SplitNames(values);
        old.v1title = QStringLiteral("Some Song");
        old.v2title = QStringLiteral("Some Song");
        old.v2artist = QStringLiteral("Band");
        old.v1Genre = 17;
    }
};

void run(benchmark::State &state, const QString &oldValue, const QString &templ)
{
    const Env e;
    const MacroEnvironment env{e.context, e.values, e.old, QDateTime::currentDateTime()};
    for (auto _ : state)
        benchmark::DoNotOptimize(ApplyTemplate(oldValue, templ, env));
}

// The five fields of a typical new-data job.
void BM_TypicalJob(benchmark::State &state)
{
    const Env e;
    const MacroEnvironment env{e.context, e.values, e.old, QDateTime()};
    const QString templates[] = {QStringLiteral("%posfol"), QStringLiteral("%filsalb$trm"),
                                 QStringLiteral("%folsart"), QStringLiteral("%folsalb$pro"),
                                 QStringLiteral("%year")};
    for (auto _ : state)
        for (const QString &t : templates)
            benchmark::DoNotOptimize(ApplyTemplate(QStringLiteral("old"), t, env));
}
BENCHMARK(BM_TypicalJob);

void BM_Literal(benchmark::State &state) { run(state, QStringLiteral("x"), QStringLiteral("Greatest Hits")); }
BENCHMARK(BM_Literal);

void BM_Mixed(benchmark::State &state)
{
    run(state, QStringLiteral("x"), QStringLiteral("%posm3u - %folsart - %filsalb [%sizea] $pro$trm"));
}
BENCHMARK(BM_Mixed);

void BM_Blank(benchmark::State &state) { run(state, QStringLiteral("keep"), QString()); }
BENCHMARK(BM_Blank);

// A whole new record from ten templates (both versions get new data), the same job as
// the test-run benchmark of bench_run, so the two can be compared per file.
void BM_BuildNewRecord(benchmark::State &state)
{
    const Env e;
    const MacroEnvironment env{e.context, e.values, e.old, QDateTime()};
    TagRecord job;
    job.V1MODIFY = job.V1TAGEXIST = job.V2MODIFY = job.V2TAGEXIST = true;
    job.v1title = job.v2title = QStringLiteral("%filname$pro");
    job.v1Artist = job.v2artist = QStringLiteral("%folsart");
    job.v1Album = job.v2album = QStringLiteral("%folsalb$trm");
    job.v1Track = job.v2track = QStringLiteral("%posfol");
    job.v1Year = job.v2year = QStringLiteral("%id3v1year");
    job.v1Genre = 0;
    for (auto _ : state) {
        TagRecord out;
        BuildNewRecord(e.old, out, job, env);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BuildNewRecord);

// The usual job (file name, folder artist and album, position in folder, current year,
// genre; both versions) as a run builds it: with the run's expansion cache.
void BM_BuildNewRecordInARun(benchmark::State &state)
{
    const Env e;
    ExpansionCache cache;
    const MacroEnvironment env{e.context, e.values, e.old, QDateTime(), &cache};
    TagRecord job;
    job.V1MODIFY = job.V1TAGEXIST = job.V2MODIFY = job.V2TAGEXIST = true;
    job.v1title = job.v2title = QStringLiteral("%filname");
    job.v1Artist = job.v2artist = QStringLiteral("%folsart");
    job.v1Album = job.v2album = QStringLiteral("%folsalb");
    job.v1Track = job.v2track = QStringLiteral("%posfol");
    job.v1Year = job.v2year = QStringLiteral("%year");
    job.v1Genre = 2 + 17;
    job.v2genre = QStringLiteral("Rock");
    for (auto _ : state) {
        TagRecord out;
        BuildNewRecord(e.old, out, job, env);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BuildNewRecordInARun);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
