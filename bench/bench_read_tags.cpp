// ReadTagRecord over 2,000 small MP3 files with ID3v2.3 and ID3v1 tags, next to a bare
// TagLib loop that opens each file without audio properties and reads the same twelve
// fields. The corpus is made once by bench/make_corpus.py in a temporary folder (or in
// $ORVANTIS_READ_CORPUS when set, which is kept).
// Run: build with -DORVANTIS_BENCH=ON, then ./bench/bench_read_tags
#include "tags/TagAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <memory>
#include <string>
#include <vector>

using namespace orv;

namespace {

// Used twice: as the count make_corpus.py is asked for, and as the cap in corpus(). main() refuses
// to run when the list is any other size.
constexpr int kFiles = 2000;

QString makeCorpus(const QString &root)
{
    // The script is found next to this source file through __FILE__, so it does not depend on the
    // working directory.
    const QString script = QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/make_corpus.py");
    // The script's exit status is ignored; a failed or short build shows up only as main's
    // file-count check.
    QProcess::execute(QStringLiteral("python3"), {script, root, QStringLiteral("--small"), QString::number(kFiles),
                                                  QStringLiteral("--large"), QStringLiteral("0"),
                                                  QStringLiteral("--all-tagged")});
    return root;
}

const QStringList &corpus()
{
    // A temporary folder is made only when ORVANTIS_READ_CORPUS is unset. Being static, it lives
    // until exit and is then removed with its corpus; a folder named by the variable is kept.
    static const std::unique_ptr<QTemporaryDir> temp = [] {
        return qEnvironmentVariableIsSet("ORVANTIS_READ_CORPUS") ? nullptr : std::make_unique<QTemporaryDir>();
    }();
    // Declared after temp, so temp is already built when this lambda runs on the first call; later
    // calls return the same list.
    static const QStringList files = [] {
        const QString fixed = qEnvironmentVariable("ORVANTIS_READ_CORPUS");
        const QString root = fixed.isEmpty() ? temp->path() + QStringLiteral("/corpus") : fixed;
        // An existing folder is used as it is, without checking its contents; an incomplete one is
        // caught only by the count in main().
        if (!QFile::exists(root))
            makeCorpus(root);
        QStringList list;
        QDirIterator it(root, {QStringLiteral("*.mp3")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            list << it.next();
        // Sorting makes every run read the files in the same order. mid() then keeps the first
        // 2,000 when the folder holds more.
        list.sort();
        return list.mid(0, kFiles);
    }();
    return files;
}

void BM_BareTagLib(benchmark::State &state)
{
    // Paths are encoded once, outside the timed loop, so only TagLib's work is measured.
    std::vector<std::string> paths;
    for (const QString &p : corpus())
        paths.push_back(QFile::encodeName(p).toStdString());
    for (auto _ : state) {
        for (const std::string &p : paths) {
            // false skips reading audio properties, the same way ReadTagRecord is compared.
            TagLib::MPEG::File f(p.c_str(), false);
            if (f.hasID3v1Tag()) {
                const TagLib::ID3v1::Tag *t = f.ID3v1Tag();
                benchmark::DoNotOptimize(t->album());
                benchmark::DoNotOptimize(t->artist());
                benchmark::DoNotOptimize(t->title());
                benchmark::DoNotOptimize(t->year());
                benchmark::DoNotOptimize(t->genreNumber());
                benchmark::DoNotOptimize(t->track());
            }
            if (f.hasID3v2Tag()) {
                const auto &map = f.ID3v2Tag()->frameListMap();
                // Only the first frame of each of these six IDs is converted, which mirrors one
                // value per field.
                for (const char *id : {"TALB", "TPE1", "TIT2", "TDRC", "TCON", "TRCK"}) {
                    const auto it = map.find(id);
                    if (it != map.end() && !it->second.isEmpty())
                        benchmark::DoNotOptimize(it->second.front()->toString());
                }
            }
        }
    }
    // Items are iterations times files, so the reported rate is per file.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
    state.counters["files"] = static_cast<double>(paths.size());
}

void BM_ReadTagRecord(benchmark::State &state)
{
    const QStringList &paths = corpus();
    int read = 0;
    for (auto _ : state) {
        // Reset every iteration, so the check after the loop covers only the last pass.
        read = 0;
        for (const QString &p : paths) {
            TagRecord r;
            // Each file starts from a cleared record, so no field carries over from the file
            // before.
            ClearTagRecord(r);
            read += ReadTagRecord(p, r) ? 1 : 0;
            benchmark::DoNotOptimize(r);
        }
    }
    if (read != paths.size())
        state.SkipWithError("not every file was read");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
    state.counters["files"] = static_cast<double>(paths.size());
}

} // namespace

// The bare loop runs first: ReadTagRecord installs its ID3v1 text handler for the process,
// and the bare loop is meant to run with TagLib's own.
BENCHMARK(BM_BareTagLib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTagRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Calling corpus() here builds the corpus, including the Python run, before any benchmark's
    // timing starts.
    if (corpus().size() != kFiles) {
        fprintf(stderr, "corpus has %lld files, wanted %d\n", static_cast<long long>(corpus().size()), kFiles);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
