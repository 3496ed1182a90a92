// What keeping the undo journal durable costs a real run: the same run without a journal,
// with the journal as runs keep it (one fdatasync per batch of "before" records), and with
// one fdatasync per file (what it would cost without batches). Each iteration writes a new
// title into every file, so every file is really written.
//
//   python3 bench/make_corpus.py /tmp/orvantis-journal-corpus --small 2000 --large 0
//   ORVANTIS_CORPUS=/tmp/orvantis-journal-corpus ./bench/bench_journal
// The corpus must live on a real disk (not tmpfs), or the flushes cost nothing.
#include "filelist/FileList.h"
#include "run/JobOptions.h"
#include "run/ProcessRun.h"
#include "run/Session.h"
#include "run/UndoJournal.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace orv;

namespace {

QString corpusFolder()
{
    const QString env = qEnvironmentVariable("ORVANTIS_CORPUS");
    return env.isEmpty() ? QStringLiteral("/tmp/orvantis-journal-corpus") : env;
}

struct NoPrompts : Prompts {
    MessageAnswer message(const QString &, MessageIcon, MessageButtons) override { return MessageAnswer::No; }
};

// The journal flushed after every record instead of once per batch.
struct PerFileJournal : UndoJournalWriter {
    bool beforeWrite(int position, const QString &path, const TagRecord &old, const UndoWrite &undo) override
    {
        return UndoJournalWriter::beforeWrite(position, path, old, undo) && UndoJournalWriter::flushBefore();
    }
};

enum class Kind { None, Batched, PerFile };

void runWith(benchmark::State &state, Kind kind)
{
    Session s;
    ScanFolderTree(corpusFolder(), PatternList{QStringLiteral("*.mp3")}, s.fileList, true);
    if (s.fileList.isEmpty()) {
        state.SkipWithError("no corpus: see the comment at the top of bench_journal.cpp");
        return;
    }
    QTemporaryDir journals(corpusFolder() + QStringLiteral("/../orvantis-journals-XXXXXX"));
    int round = 0;
    for (auto _ : state) {
        JobOptions o;
        o.includeV1 = false;
        o.v2Title = QStringLiteral("%filname ") + QString::number(++round % 10);
        s.JobSettings = BuildJobSettings(o).settings;
        NoPrompts prompts;
        Progress progress;
        const QString path = journals.filePath(QStringLiteral("undo-%1.jsonl").arg(round));
        UndoJournalWriter batched;
        PerFileJournal perFile;
        WriteObserver *observer = nullptr;
        if (kind == Kind::Batched && batched.create(path))
            observer = &batched;
        if (kind == Kind::PerFile && perFile.create(path))
            observer = &perFile;
        ProcessRun(s, true, prompts, progress, observer);
    }
    state.counters["files"] = double(s.fileList.size());
}

void BM_RunWithoutJournal(benchmark::State &state) { runWith(state, Kind::None); }
void BM_RunWithJournal(benchmark::State &state) { runWith(state, Kind::Batched); }
void BM_RunWithJournalFlushedPerFile(benchmark::State &state) { runWith(state, Kind::PerFile); }

BENCHMARK(BM_RunWithoutJournal)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RunWithJournal)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RunWithJournalFlushedPerFile)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
