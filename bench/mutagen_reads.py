#!/usr/bin/python3
"""What mutagen reads of the damaged files the mutation test keeps, beside what we read.

    ORVANTIS_MUTATION_KEEP=/tmp/mut ORVANTIS_MUTATIONS=3000 tests/stress/mutation_test.sh
    bench/mutagen_reads.py /tmp/mut build/orvantis-cli

Counts, per reader, the files whose title, artist, album and year are read, and the
fields one reader reads that the other does not."""
import json, os, subprocess, sys

import mutagen.id3

folder, cli = sys.argv[1], sys.argv[2]
names = sorted(n for n in os.listdir(folder) if n.endswith('.mp3'))
ours = {}
out = subprocess.run([cli, 'test', '--json', '--v1', 'skip', '--folder', folder], capture_output=True, text=True).stdout
for line in out.split('\n'):
    if not line:
        continue
    o = json.loads(line)
    old = o.get('old', {})
    ours[os.path.basename(o['path'])] = {k: (old.get('v2' + k) or '').strip() for k in ('title', 'artist', 'album', 'year')}
frames = {'title': ('TIT2', 'TT2'), 'artist': ('TPE1', 'TP1'), 'album': ('TALB', 'TAL'), 'year': ('TYER', 'TDRC', 'TYE')}
theirs, failed = {}, 0
for n in names:
    try:
        tag = mutagen.id3.ID3(os.path.join(folder, n), translate=False, load_v1=False)
    except Exception:
        failed += 1
        theirs[n] = {}
        continue
    got = {}
    for field, ids in frames.items():
        for i in ids:
            if i in tag:
                got[field] = str(tag[i].text[0]) if getattr(tag[i], 'text', None) else ''
                break
    theirs[n] = got
fields = ('title', 'artist', 'album', 'year')
count = lambda reads: sum(1 for n in names for f in fields if reads.get(n, {}).get(f))
only_theirs = sum(1 for n in names for f in fields if theirs[n].get(f) and not ours.get(n, {}).get(f))
only_ours = sum(1 for n in names for f in fields if ours.get(n, {}).get(f) and not theirs[n].get(f))
print(f'files {len(names)}; fields read (of {4 * len(names)}): ours {count(ours)}, mutagen {count(theirs)}; '
      f'mutagen refused the tag of {failed} files; read by mutagen only {only_theirs}, by us only {only_ours}')
if os.environ.get('SHOW'):
    shown = 0
    for n in names:
        diff = [f for f in fields if theirs[n].get(f) and not ours.get(n, {}).get(f)]
        if diff and shown < int(os.environ['SHOW']):
            shown += 1
            print(n, diff, theirs[n], ours.get(n))
