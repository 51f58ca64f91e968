#!/usr/bin/env python3
"""The ui/ rules of check_layers.py, on small trees: each break is named, a clean tree passes."""
import subprocess
import sys
import tempfile
from pathlib import Path

CHECK = Path(__file__).with_name('check_layers.py')
LAYERS = ['base', 'platform', 'app', 'ui', 'desktop']


def run(files):
    with tempfile.TemporaryDirectory() as folder:
        src = Path(folder) / 'src'
        for name, text in files.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_text(text)
        done = subprocess.run([sys.executable, str(CHECK), str(src)] + LAYERS,
                              capture_output=True, text=True, check=False)
        return done.returncode, done.stdout


def main():
    clean = {
        'ui/main_window.h': '#include "ui/pages/page_host.h"\n',
        'ui/pages/page_host.h': '#pragma once\n',
        'ui/pages/link_page.cpp': '#include "ui/pages/page_host.h"\n#include "platform/input.h"\n',
        'desktop/system_devices.cpp': '#include "platform/x11/x11_desktop.h"\n',
    }
    code, out = run(clean)
    assert code == 0, out

    broken = dict(clean)
    broken['ui/pages/link_page.cpp'] = '#include "ui/main_window.h"\n'
    broken['ui/main_window.cpp'] = '#include "platform/posix/spawn.h"\n'
    broken['ui/pages/dialog.cpp'] = '#  include "platform/win32/win32_desktop.h"\n'
    code, out = run(broken)
    assert code == 1, out
    for expected in ('src/ui/pages/link_page.cpp:1: #include "ui/main_window.h"',
                     'src/ui/main_window.cpp:1: #include "platform/posix/spawn.h"',
                     'src/ui/pages/dialog.cpp:1: #  include "platform/win32/win32_desktop.h"'):
        assert expected in out, f'{expected!r} not named in:\n{out}'
    assert out.count('\n') == 3, out
    print('ui rules hold and catch their breaks')


if __name__ == '__main__':
    main()
