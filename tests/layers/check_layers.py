#!/usr/bin/env python3
"""Checks the includes between the folders of src/ against the layers.

Usage: check_layers.py SRC_DIR LAYER [LAYER ...], each LAYER a space-separated list of folders,
lowest first. Fails, naming the include, when a folder includes from a layer above its own, when
folders include each other in a circle, when a folder outside platform/ includes a header of
the operating system, when a folder outside http/ includes a header of libcurl, or when ui/
breaks one of its own rules (UI_RULES).
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Headers of the operating system: their calls belong in platform/.
SYSTEM_HEADER = re.compile(
    r'^(unistd|fcntl|dlfcn|syslog|spawn|signal|poll|dirent|termios|windows|winsock2?)\.h$'
    r'|^(sys|X11|linux)/')


def includes(src):
    """(from folder, to folder, file, line number, text) for every project include."""
    for path in sorted(src.rglob('*')):
        if path.suffix not in ('.h', '.cpp', '.in'):
            continue
        folder = path.relative_to(src).parts[0]
        for number, line in enumerate(path.read_text(errors='replace').splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            where = f'{path.relative_to(src.parent)}:{number}'
            if kind == '<':
                if SYSTEM_HEADER.search(name) and folder != 'platform':
                    yield folder, None, where, line.strip()
                continue
            if '/' in name:
                yield folder, name.split('/')[0], where, line.strip()


# Inside ui/: the pages ask their window only through ui/pages/page_host.h, and the devices of a
# system are picked where the program is assembled (desktop/), not in the widgets.
UI_RULES = (
    ('ui/pages/', re.compile(r'^ui/main_window\.h$'), 'a page reaches its window through PageHost'),
    ('ui/', re.compile(r'^platform/(x11|posix|win32)/'),
     'ui/ names no platform backend; desktop/ makes the devices'),
)


def ui_problems(src):
    """An include that breaks one of UI_RULES, for every such include."""
    for path in sorted((src / 'ui').rglob('*')):
        if path.suffix not in ('.h', '.cpp'):
            continue
        inside = path.relative_to(src).as_posix()
        for number, line in enumerate(path.read_text(errors='replace').splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            for folder, forbidden, why in UI_RULES:
                if inside.startswith(folder) and forbidden.search(match.group(2)):
                    yield f'{path.relative_to(src.parent)}:{number}: {line.strip()}: {why}'


def libcurl_outside_http(src):
    """libcurl is http/'s own: the rest of src/ sees only its request and error types."""
    for path in sorted(src.rglob('*')):
        if path.suffix in ('.h', '.cpp') and path.relative_to(src).parts[0] != 'http':
            for number, line in enumerate(path.read_text(errors='replace').splitlines(), 1):
                match = INCLUDE.match(line)
                if match and match.group(2).startswith('curl/'):
                    where = f'{path.relative_to(src.parent)}:{number}'
                    yield f'{where}: {line.strip()}: libcurl belongs in src/http/'


def find_cycle(edges):
    """A list of folders that include each other in a circle, or None."""
    state = {}

    def visit(node, trail):
        state[node] = 'open'
        for target in sorted(edges.get(node, ())):
            if state.get(target) == 'open':
                return trail[trail.index(target):] + [target]
            if target not in state:
                found = visit(target, trail + [target])
                if found:
                    return found
        state[node] = 'done'
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def main():
    src = Path(sys.argv[1]).resolve()
    rank = {}
    for index, layer in enumerate(sys.argv[2:]):
        for folder in layer.split():
            rank[folder] = index
    problems = []
    edges = {}
    first_include = {}
    for source, target, where, text in includes(src):
        if source not in rank:
            problems.append(f'{where}: folder src/{source} belongs to no layer')
            continue
        if target is None:
            problems.append(f'{where}: {text}: system calls belong in src/platform/')
            continue
        if target == source or target not in rank:
            continue
        if rank[target] > rank[source]:
            problems.append(f'{where}: {text}: {source}/ includes from a higher layer ({target}/)')
        edges.setdefault(source, set()).add(target)
        first_include.setdefault((source, target), f'{where}: {text}')
    problems.extend(libcurl_outside_http(src))
    cycle = find_cycle(edges)
    if cycle:
        closing = first_include[(cycle[-2], cycle[-1])]
        problems.append(f'{closing}: closes the include cycle {" -> ".join(cycle)}')
    problems.extend(ui_problems(src))
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f'layers hold: {sum(len(t) for t in edges.values())} arrows between '
          f'{len(rank)} folders, all pointing down')
    return 0


if __name__ == '__main__':
    sys.exit(main())
