// The live preview of the field pages: how long one refresh takes with 2,000 and 32,767
// files listed (only the first files are shown and read). Run: build with
// -DORVANTIS_BENCH=ON, then QT_QPA_PLATFORM=offscreen ./bench/bench_preview
#include "app/NamePatternPanel.h"
#include "run/JobPreview.h"
#include "run/Session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace orv;

namespace {

// count files, hard links of one small tagged file: in album folders of 12 ("Artist
// NN/1999 - Album NN/NN Title NN.mp3") or all in one folder.
struct Corpus {
    QTemporaryDir dir;
    FileList files;
    Corpus(int count, bool flat)
    {
        const QString source = QStringLiteral(ORVANTIS_FIXTURES "/both.mp3");
        for (int i = 0; i < count; ++i) {
            const int album = i / 12;
            const QString folder = flat ? dir.path() + QStringLiteral("/all")
                                        : dir.path() + QStringLiteral("/Artist %1/1999 - Album %2").arg(album / 4).arg(album);
            if (i % 12 == 0 || (flat && i == 0))
                QDir().mkpath(folder);
            const QString path = folder + QStringLiteral("/%1 Title %2.mp3").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(i);
            if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0)
                QFile::copy(source, path);
            files << path;
        }
    }
};

Corpus &corpus(int count, bool flat)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<Corpus>> made;
    auto &c = made[{count, flat}];
    if (!c)
        c = std::make_unique<Corpus>(count, flat);
    return *c;
}

JobOptions job()
{
    JobOptions o;
    o.v2Title = QStringLiteral("%{title}$tit");
    o.v1Track = QStringLiteral("%posfol");
    o.namePatterns = {QStringLiteral("%{artist}/%{year} - %{album}/%{track} %{title}")};
    return o;
}

// The core's part: the first 8 files' new records, their tags already read (a key press).
void BM_PreviewRows(benchmark::State &state)
{
    Corpus &c = corpus(int(state.range(0)), state.range(1) != 0);
    const JobSummary s = BuildJobSettings(job());
    JobPreview preview;
    for (auto _ : state)
        benchmark::DoNotOptimize(preview.rows(c.files, s.settings, s.patterns, NamePatternPanel::RowsShown));
}

// The same with nothing read yet: the page just shown.
void BM_PreviewRowsFirst(benchmark::State &state)
{
    Corpus &c = corpus(int(state.range(0)), state.range(1) != 0);
    const JobSummary s = BuildJobSettings(job());
    for (auto _ : state) {
        JobPreview preview;
        benchmark::DoNotOptimize(preview.rows(c.files, s.settings, s.patterns, NamePatternPanel::RowsShown));
    }
}

// What a key press costs in the window: the panel's whole refresh, table included.
void BM_PanelRefresh(benchmark::State &state)
{
    Corpus &c = corpus(int(state.range(0)), state.range(1) != 0);
    Session session;
    session.fileList = c.files;
    NamePatternPanel panel(2, session, [] { return job(); });
    panel.setPatterns(job().namePatterns);
    panel.refresh();
    for (auto _ : state)
        panel.refresh();
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int count : {2000, 32767})
        for (int flat : {0, 1})
            b->Args({count, flat});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PreviewRows)->Apply(sizes);
BENCHMARK(BM_PreviewRowsFirst)->Apply(sizes);
BENCHMARK(BM_PanelRefresh)->Apply(sizes);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
