#!/usr/bin/env python3
"""Runs a link command with some system libraries taken from their archives.

    static_link.py ARCHIVE... -- LINKER COMMAND...

Used as the link launcher of a short-lived tool (see qv_link_statically in
Quorvina.cmake). Every shared library on the command line whose name matches
one of the archives (/usr/lib/.../libcairo.so, -lcairo, -l:libcairo.so.2)
is replaced by that archive, and the archives are named once more at the end
as a group: an archive brings none of the libraries it needs with it, so the
group lets each find what it needs in the others.
"""
import os
import re
import sys

SHARED = re.compile(r'^(?:-l:)?(?:.*/)?lib(?P<name>.+?)\.so(?:\.[0-9]+)*$')


def library_name(arg):
    """The library an argument names (cairo for .../libcairo.so), or None."""
    match = SHARED.match(arg)
    if match:
        return match.group('name')
    if arg.startswith('-l') and not arg.startswith('-l:'):
        return arg[2:]
    return None


def archive_name(path):
    base = os.path.basename(path)
    return base[3:-2] if base.startswith('lib') and base.endswith('.a') else None


def rewrite(archives, command):
    by_name = {archive_name(a): a for a in archives}
    out = []
    for arg in command:
        name = library_name(arg)
        out.append(by_name.get(name, arg) if name is not None else arg)
    return out + ['-Wl,--start-group'] + archives + ['-Wl,--end-group']


def main(argv):
    if '--' not in argv:
        sys.exit('usage: static_link.py ARCHIVE... -- LINKER COMMAND...')
    split = argv.index('--')
    archives, command = argv[:split], argv[split + 1:]
    if not command:
        sys.exit('static_link.py: no link command')
    command = rewrite(archives, command)
    os.execvp(command[0], command)


if __name__ == '__main__':
    main(sys.argv[1:])
