#!/usr/bin/env python3
"""Checks what a program links, by its link line in the build's build.ninja.

Usage: check_links.py BUILD_NINJA CORE_ONLY READER. CORE_ONLY is a program that links only
ravonde_core: its line must name none of the spreadsheet libraries, which only the spreadsheet
reader process READER links (its line must name them all, or the lines were not read right).
"""
import re
import sys
from pathlib import Path

SPREADSHEET_LIBRARIES = ('freexl', 'zip', 'pugixml')


def link_libraries(ninja, program):
    """The libraries on the link line of the program whose output path ends in `program`."""
    lines = ninja.splitlines()
    for index, line in enumerate(lines):
        match = re.match(r'build (\S+): CXX_EXECUTABLE_LINKER__', line)
        if not match or not re.search(rf'(^|/){re.escape(program)}(\.exe)?$', match.group(1)):
            continue
        for variable in lines[index + 1:]:
            if not variable.startswith('  '):
                break
            name, _, value = variable.strip().partition(' = ')
            if name == 'LINK_LIBRARIES':
                return value.split()
        return []
    sys.exit(f'no link line of {program} in the build')


def library_name(item):
    """"freexl" for -lfreexl, libfreexl.so, libfreexl.so.1, libfreexl.a, freexl.lib."""
    if item.startswith('-l'):
        return item[2:]
    name = Path(item).name
    name = re.sub(r'\.(so|a|dll\.a|lib)(\.\d+)*$', '', name)
    return name[3:] if name.startswith('lib') else name


def main():
    ninja = Path(sys.argv[1]).read_text(errors='replace')
    core_only, reader = sys.argv[2], sys.argv[3]
    problems = []
    core = {library_name(item) for item in link_libraries(ninja, core_only)}
    for library in SPREADSHEET_LIBRARIES:
        if library in core:
            problems.append(f'ravonde_core links {library}: only the spreadsheet reader may')
    read = {library_name(item) for item in link_libraries(ninja, reader)}
    for library in SPREADSHEET_LIBRARIES:
        if library not in read:
            problems.append(f'{reader} does not link {library}: the link lines were misread')
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
