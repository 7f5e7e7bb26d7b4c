#!/usr/bin/env python3
"""Deals the sources of each target into unity batches whose files share no
file-scope name.

Files of this tree keep their helpers at file scope: a `kLog` constant, a
`finiteOr()` helper, a `struct Case` in an unnamed namespace or `static`.
Two such files in one unity batch are one translation unit, and the second
definition is an error. This reads each source's names defined at file scope
(written from column 0, as the code is laid out here: constants, variables,
functions, types, aliases and macros) and puts a file only into a batch
holding none of its names; a file that fits nowhere opens a new batch. A
batch of one file is compiled as the file alone.

Input (argv[1]): lines "<target>\\t<batch size>\\t<source>...", tab-separated.
Output (argv[2]): lines "<target>\\t<group>\\t<source>" for every source in a
batch of two or more; other sources are left out.
"""

import re
import sys

NAME = r"([A-Za-z_]\w*)"
PATTERNS = [
    # struct Case {, class Fixture : public ..., enum class Kind {, union U {
    re.compile(r"^(?:template\s*<.*>\s*)?(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+"
               + NAME + r"\b(?!\s*;)"),
    # using Alias = ...; typedef ... Alias;
    re.compile(r"^using\s+" + NAME + r"\s*="),
    re.compile(r"^typedef\b.*?\b" + NAME + r"\s*;"),
    # constexpr const char* kLog = ...; static int counter; const Foo kBar{...};
    re.compile(r"^(?!(?:class|struct|union|enum|typedef|using|friend|return)\b)"
               r"(?:static\s+|inline\s+|thread_local\s+|constexpr\s+|const\s+|volatile\s+)*"
               r"(?:[\w:]+(?:<[^;()]*>)?[\s\*&]+)+(?:const\s+)?" + NAME + r"\s*(?:=|\[|\{|;)"),
    # bool finiteOr(...) / static std::string join(...) / Foo* make(...)
    re.compile(r"^(?!(?:class|struct|union|enum|typedef|using|friend|return)\b)"
               r"(?:template\s*<.*>\s*)?(?:static\s+|inline\s+|constexpr\s+|const\s+|extern\s+)*"
               r"(?:[\w:]+(?:<[^;()]*>)?[\s\*&]+)+" + NAME + r"\s*\("),
    # a function whose return type is on the line above: "join(const ..."
    re.compile(r"^" + NAME + r"\s*\((?!.*\)\s*;)"),
    # macros a later file would see
    re.compile(r"^\s*#\s*define\s+" + NAME),
]
# Words the patterns catch that name nothing of the file's own.
SKIP = {
    "return", "if", "for", "while", "switch", "else", "do", "case", "default", "delete", "new",
    "namespace", "main", "operator", "sizeof", "decltype", "static_assert", "alignas", "public",
    "private", "protected", "extern", "template", "typename", "const", "auto", "void", "struct",
    "class", "int", "bool", "char", "double", "float", "long", "short", "unsigned", "signed",
    "size_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t", "int32_t", "int64_t", "std",
}
GUARD = re.compile(r"_H_?$")


def file_scope_names(path):
    names = set()
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return names
    # Comments and strings out, so their words name nothing.
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r'R"(\w*)\(.*?\)\1"', '""', text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    for line in text.split("\n"):
        if not line or (line[0].isspace() and not line.lstrip().startswith("#")):
            continue
        if re.match(r"(namespace|using\s+namespace|extern\s+\"\"|\}|#\s*(include|if|ifn?def|endif|else|elif|undef|pragma))\b", line):
            continue
        for pattern in PATTERNS:
            m = pattern.match(line)
            if not m:
                continue
            name = m.group(1)
            if name in SKIP or GUARD.search(name):
                continue
            # A qualified definition (Foo::bar) belongs to its class.
            before = line[:m.start(1)]
            if before.rstrip().endswith("::"):
                continue
            # Macros invoked at file scope (TEST(...), QV_REGISTER(...)).
            if pattern is PATTERNS[5] and name.isupper():
                continue
            names.add(name)
    return names


def deal(sources, size):
    batches = []  # [files, names]
    for source in sources:
        names = file_scope_names(source)
        for batch in batches:
            if len(batch[0]) < size and not (batch[1] & names):
                batch[0].append(source)
                batch[1] |= names
                break
        else:
            batches.append([[source], set(names)])
    return [files for files, _ in batches if len(files) > 1]


def main():
    out = []
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 3:
                continue
            target, size, sources = parts[0], int(parts[1]), parts[2:]
            for index, files in enumerate(deal(sources, max(size, 1))):
                for source in files:
                    out.append(f"{target}\t{index}\t{source}")
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + ("\n" if out else ""))


if __name__ == "__main__":
    main()
