"""The docs of an unpacked SDK archive name nothing the panel developer
lacks: every path and file name they show (in code, inline or in blocks) is
in the archive (under the prefix, beside the docs or in the template, which
`mivo_host new` copies) or is made by a command they show (a build folder
given to `cmake -B`, a file given to an output option, the reproducers of
`check`); every command line runs a program the archive or the build
holds, and each mivo_host sub-command and option they name is one that
mivo_host's help lists. Names in upper case (NAME, DIR, SDK) and patterns
stand for what the reader fills in.
usage: docs_test.py SDK_DIR [HOST_COMMAND ...] (without a host command the
options are not checked)"""
import glob
import os
import re
import subprocess
import sys

sdk = sys.argv[1]
host = sys.argv[2:]
docs_dir = os.path.join(sdk, "share/doc/MivoPanel")
template = os.path.join(sdk, "share/mivo/examples/panel_template")
docs = sorted(glob.glob(os.path.join(docs_dir, "*.md")))

# Programs a command line may start with: the archive's and the tools a
# panel project is built with.
tools = {"cmake", "ctest", "cd", "mv", "mkdir", "tar", "curl", "gcov", "gcovr", "export", "clang-format", "wine"}
# Files the SDK's docs name for the other target's archive (each archive
# holds its own target's files alone) and the system's.
other_target = {"lib/cmake/MivoPanel/mingw-i686.cmake", "lib/cmake/MivoPanel/wine-run.sh"}
other_target_names = {os.path.basename(path) for path in other_target} | {"mivo_host.exe", "mivo_host"}
output_options = ("--report", "--junit", "--record", "--trace-file", "--trace-dir", "--reproducers", "--coverage",
                  "--output-junit")
# What a panel project's build folder and the tools' runs make, by name.
made_names = {"CMakeFiles", "sanitized", "coverage", "mivo_host-failures", "compile_commands.json", "packages"}
file_ending = re.compile(r"\.(scenario|router|mivo_ui|cpp|h|md|cmake|txt|json|xml|so|dll|exe|png|yml|sh|gz|zip|trace)$")


def code_of(text):
    """The inline code spans and the lines of fenced blocks, each with
    whether it is a block's line."""
    pieces = []
    fence = None
    for line in text.splitlines():
        if line.startswith("```"):
            fence = None if fence is not None else line[3:].strip()
            continue
        if fence is not None:
            pieces.append((line, True))
        else:
            pieces.extend((span, False) for span in re.findall(r"`([^`]+)`", line))
    return pieces


def placeholder(token):
    """A name the reader fills in (NAME, DIR, <version>), a pattern or an
    option."""
    return bool(re.search(r"[A-Z]{2,}|<|\*|\.\.\.|\$|%|^-", token))


def project_relative(path):
    """A path in the project `mivo_host new NAME` wrote, as the template's."""
    return re.sub(r"^(studio_panel|my_panel|demo_panel)/", "", path).replace("studio_panel", "my_panel")


texts = {doc: open(doc, encoding="utf-8").read() for doc in docs}
all_code = [(doc, piece, block) for doc, text in texts.items() for piece, block in code_of(text)]
# Folders and files the shown commands make.
made_dirs = {"mivo_host-failures"}
made_files = set()
for _, piece, _ in all_code:
    for folder in re.findall(r"-B\s+(\S+)", piece):
        made_dirs.add(project_relative(folder.strip("\"'")))
    for option in output_options:
        for value in re.findall(re.escape(option) + r"[= ](\S+)", piece):
            (made_dirs if option in ("--trace-dir", "--reproducers") else made_files).add(value.strip("\"'"))
    for project in re.findall(r"mivo_host(?:\.exe)? new (\w+)", piece):
        made_dirs.add(project)
archive_names = {name for _, _, files in os.walk(sdk) for name in files} | {
    name for _, folders, _ in os.walk(sdk) for name in folders}


def held(path):
    for root in (sdk, docs_dir, template, os.path.join(sdk, "bin")):
        for candidate in (path, path + ".exe", re.sub(r"\.exe$", "", path)):
            if os.path.exists(os.path.join(root, candidate)):
                return True
    return path in other_target


def made(path):
    if path in made_files or path.rstrip("/") in made_dirs:
        return True
    parts = path.split("/")
    for cut in range(len(parts) - 1, 0, -1):
        if "/".join(parts[:cut]) in made_dirs:
            rest = parts[cut:]
            return all(part in made_names or "my_panel" in part or part.endswith((".junit.xml", ".scenario", ".trace",
                                                                                   ".sanitizer.txt", ".gcda"))
                       or part == "" for part in rest)
    return False


def known_name(name):
    """A bare file name: the archive's, a file a command makes, or the
    panel's own (the module and what the build makes of its name)."""
    name = name.replace("studio_panel", "my_panel")
    return (name in archive_names or name in other_target_names or name in made_files or name.startswith("my_panel")
            or re.sub(r"\.(so|dll)$", ".so", name) in archive_names or re.match(r"lib\w+\.so(\.\d+)*$", name)
            or re.match(r"(random-\d+|explore-\d+|answer-leak|many-panels|session|unmet)(-\d+)*\.", name))


failures = []
for doc, piece, block in all_code:
    name = os.path.basename(doc)
    for token in re.findall(r"[A-Za-z0-9_./~+-]*[A-Za-z0-9_/]", piece):
        token = re.sub(r":\d+$", "", token)
        if placeholder(token) or token.startswith(("http", "//", "-")) or token in ("/", "./") or re.match(r"^\.\w+$", token):
            continue
        if "/" in token and not token.startswith("/"):
            first = token.split("/")[0]
            if not re.match(r"^[\w.~+-]+(/[\w.~+-]*)+$", token) or first.isdigit():
                continue
            if token.count("/") == 1 and not token.endswith("/") and not file_ending.search(token):
                continue  # a pair of words, `on/off`, or a panel's control, `1/Tally`
            relative = re.sub(r"^(sdk|sdk-win)/", "", token)
            if not (held(relative) or held(project_relative(token)) or made(project_relative(token))):
                failures.append(f"{name} names {token}, which the archive does not hold and no command shown makes")
        elif file_ending.search(token) and not token.startswith("/") and not known_name(token):
            failures.append(f"{name} names the file {token}, which the archive does not hold and no command shown makes")

# Command lines: in sh blocks every line, elsewhere those that start a
# program the docs mean to run.
help_texts = {}


def options_of(command):
    if command not in help_texts:
        words = [command, "--help"] if command else ["--help"]
        done = subprocess.run(host + words, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        help_texts[command] = done.stdout if done.returncode == 0 else None
    return help_texts[command]


for doc, piece, block in all_code:
    name = os.path.basename(doc)
    line = re.sub(r"\s+#.*$", "", piece.strip())
    line = re.sub(r"^\$ ", "", line)
    for command in re.split(r"\s*(?:&&|\|\||;|\|)\s*", line):
        words = command.split()
        while words and re.match(r"^\w+=", words[0]):
            words = words[1:]
        if not words:
            continue
        program = words[0]
        base = os.path.basename(program)
        is_host = re.match(r"^mivo_host(\.exe)?$", base)
        if not block and not is_host:
            continue
        if block and not (is_host or base in tools or base == "wine-run.sh" or program.startswith("sdk")):
            if base in ("make",) or program.startswith(("cmake/", "build/", "bench/", "host/")):
                failures.append(f"{name} shows the command `{command}`, which needs the checkout")
            continue
        if base == "wine-run.sh" and len(words) > 1:
            words = words[1:]
            is_host = re.match(r"^mivo_host(\.exe)?$", os.path.basename(words[0]))
        if not is_host or not host:
            continue
        sub = words[1] if len(words) > 1 and not words[1].startswith("-") else ""
        if sub and (placeholder(sub) or sub.startswith(("'", '"'))):
            continue
        text = options_of(sub)
        if text is None:
            failures.append(f"{name} shows `{command}`: mivo_host has no sub-command {sub}")
            continue
        for option in re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", command):
            if not re.search(r"(^|[\s,])" + re.escape(option) + r"([\s=]|$)", text, re.M):
                failures.append(f"{name} shows `{command}`: mivo_host {sub or ''} has no option {option}")

if not docs:
    failures.append(f"{docs_dir} holds no docs")
if failures:
    sys.exit("\n".join(sorted(set(failures))))
print(f"{len(docs)} docs: every path, file and command they show is the archive's or made by one they show")
