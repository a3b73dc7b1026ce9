#!/bin/sh
# The download brodenhaim-dos.zip as a DOS player unpacks it: exactly
# BRODEN.EXE (the build's), README.TXT, FILE_ID.DIZ and dosbox.conf;
# README.TXT and FILE_ID.DIZ in code page 437 with CR LF line ends,
# README.TXT under 80 columns and listing every ERRORLEVEL the program has
# (the kExit codes of platform/pc.h and those of platform/dos/exit_codes.h),
# FILE_ID.DIZ at most 10 lines of 45
# characters; dosbox.conf sets the processor type, the cycles and the
# aspect, and starts the game.
# Usage: tests/dos/package.sh BUILD_DIR
set -eu
build="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
exec python3 - "$build/brodenhaim-dos.zip" "$build/dos/BRODEN.EXE" "$root/platform/pc.h" \
    "$root/platform/dos/exit_codes.h" <<'PY'
import re, sys, zipfile

zip_path, exe_path, pc_path, dos_codes_path = sys.argv[1:]
failed = []

def check(name, what, ok):
    print('%s %s: %s' % ('ok' if ok else 'FAIL', name, what))
    if not ok:
        failed.append(name)

z = zipfile.ZipFile(zip_path)
names = sorted(z.namelist())
check('zip', 'the four files', names == sorted(['BRODEN.EXE', 'README.TXT', 'FILE_ID.DIZ', 'dosbox.conf']))
check('zip', 'the intact archive', z.testzip() is None)
check('BRODEN.EXE', 'the build\'s program', z.read('BRODEN.EXE') == open(exe_path, 'rb').read())

def dos_lines(name):
    data = z.read(name)
    # Code page 437 shows every byte; what must not be there is a control
    # character, a lone line end, or text meant for another code page.
    body = data.replace(b'\r\n', b'')
    check(name, 'CR LF line ends, each line ended', data.endswith(b'\r\n') and b'\r' not in body and b'\n' not in body)
    check(name, 'printable code page 437', all(b >= 0x20 and b != 0x7F for b in body))
    try:
        data.decode('ascii')
        foreign = False
    except UnicodeDecodeError:
        foreign = re.search(rb'[\xC2-\xF4][\x80-\xBF]', data) is not None
    check(name, 'no UTF-8 sequences', not foreign)
    return data.decode('cp437').split('\r\n')[:-1]

readme = dos_lines('README.TXT')
check('README.TXT', 'under 80 columns', max(len(l) for l in readme) < 80)
text = '\n'.join(readme)
for heading in ('WHAT IT IS', 'HOW TO PLAY', 'WHAT IT NEEDS', 'ERRORLEVELS'):
    check('README.TXT', 'a part headed ' + heading, re.search(r'^\s*' + heading + r'\s*$', text, re.M) is not None)
codes = sorted({int(v) for v in re.findall(r'constexpr uint8_t kExit\w+ = (\d+);', open(pc_path).read())} |
               {int(v) for v in re.findall(r'#define DOS_EXIT_\w+ (\d+)', open(dos_codes_path).read())})
listed = text.split('ERRORLEVELS', 1)[-1]
listed = sorted({int(m) for m in re.findall(r'^\s+(\d+)\s', listed, re.M)})
check('README.TXT', 'the ERRORLEVELs %s, no others' % codes, listed == codes)

diz = dos_lines('FILE_ID.DIZ')
check('FILE_ID.DIZ', 'at most 10 lines', 1 <= len(diz) <= 10)
check('FILE_ID.DIZ', 'at most 45 characters a line', max(len(l) for l in diz) <= 45)

conf = z.read('dosbox.conf').decode('ascii')
sections, section = {}, None
for line in conf.splitlines():
    line = line.strip()
    if not line or line.startswith('#'):
        continue
    if line.startswith('['):
        section = line.strip('[]').lower()
        sections[section] = []
    else:
        sections.setdefault(section, []).append(line)
settings = {(s, l.split('=', 1)[0].strip()): l.split('=', 1)[1].strip() for s, ls in sections.items() if s != 'autoexec' for l in ls if '=' in l}
check('dosbox.conf', 'cputype 386', settings.get(('cpu', 'cputype')) == '386')
check('dosbox.conf', 'fixed cycles', re.fullmatch(r'fixed \d+', settings.get(('cpu', 'cycles'), '')) is not None)
check('dosbox.conf', 'aspect correction', settings.get(('render', 'aspect')) == 'true')
check('dosbox.conf', 'starts BRODEN', [l.upper() for l in sections.get('autoexec', [])][-1:] == ['BRODEN'])
sys.exit(1 if failed else 0)
PY
